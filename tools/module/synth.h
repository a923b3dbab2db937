// Sample synthesis for the module: drums and looped tones, in integer arithmetic only, so
// that the same score gives the same bytes on every machine and compiler.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A synthesised sample as the module stores it: 8-bit signed data, an even length, and a
// loop given in bytes (a one-shot has loop start 0 and loop length 2, the one-word repeat
// that ProTracker plays for a sample without a loop).
struct SampleData {
    std::vector<int8_t> Data;
    uint32_t LoopStart = 0;
    uint32_t LoopLength = 2;
};

// Parameters of one instrument line of the score: KIND is the synthesis routine, PARAMS
// its settings by name (times in ms, levels in percent). Drums are made for playing at C-3:
//   kick   length start end (Hz, the pitch sweep) sweep click punch crash crashlength level
//   snare  length tone (Hz) tonelevel tonedecay noiselevel lowcut highcut (Hz) level
//   hat    length metal lowcut (Hz) curve (power of the fall) level
//   tone   cycle (samples a cycle of the root) octave (1..3, the octave it is mostly played
//          in, for its times) wave (saw square pulse triangle sine) width (pulse duty)
//          voices (1..3) spread (cycles over the loop, the detune) or loopcycles (1 voice)
//          chord (frequency ratios, 10:12:15) harmonics bright dark (low-pass cutoff as a
//          harmonic number, 0 for none) sweep attack decay sustain level
// Throws std::runtime_error with a readable message for an unknown kind or parameter, or a
// value out of range.
SampleData Synthesise(const std::string& kind, const std::map<std::string, std::string>& params);

// Integer sine: PHASE is a full turn over 2^32, the result is sin * 32767, rounded.
int32_t SineQ15(uint32_t phase);
