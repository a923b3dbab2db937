// The program sequence: what the program does from its start to its end.
#pragma once

// Called by RunProgram; the whole program, from the console dialogue to the closing line.
// Ends through Halt (machine/runtime.h), never by returning.
void ProgramSequence();
