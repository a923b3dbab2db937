// The score notation of data/tune.txt and its compiler into a module.
//
// A statement starts at the beginning of a line; lines that start with blanks continue it;
// '#' starts a comment. Statements:
//   title "TEXT"                      the song title (20 characters at most)
//   tempo BPM | speed TICKS           set on the first row of the first ordered pattern
//   sample SLOT "NAME" [KIND k=v ...] a synthesised sample (see synth.h) in slot 1..31, or
//                                     with no KIND a slot that only carries its name;
//                                     volume=0..64 and finetune=-8..7 go to the header
//   alias NAME TOKEN                  NAME stands for one row token (drum hits)
//   def NAME TOKENS...                a phrase of rows that tracks and phrases can use
//   track NAME [@INST] TOKENS...      one channel of one pattern, exactly 64 rows
//   pattern N T1 T2 T3 T4             pattern N from four tracks ('-' for a silent one)
//   order N N ...                     the song's order list
// Row tokens:
//   .            an empty row
//   =            no note, the effect of the row above again (held arpeggio or vibrato)
//   C-2 C#2 ...  a note, C-1 .. B-3, followed by any of @INST (sample slot), vVOL (volume
//                0..64, written as effect C) and :EXY (effect, three hex digits)
//   -vVOL -:EXY  no note, only a volume or an effect
//   $NAME        a phrase; $NAME+N or $NAME-N transposes its notes by N semitones
//   (TOKENS)     a group; any token or group may end in *N to repeat it N times
#pragma once

#include <string>

#include "mod_file.h"

// Compiles the score; throws std::runtime_error naming the line of the first fault.
Module CompileScore(const std::string& text);
