// The four-channel ProTracker module as the generator builds it, and its byte layout.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "synth.h"

constexpr int Channels = 4;
constexpr int Rows = 64;
constexpr int SampleSlots = 31;
constexpr int NoteCount = 36; // C-1 .. B-3, the three octaves ProTracker plays

// One cell of a pattern. Note is 0 (C-1) .. 35 (B-3), or -1 for none; Instrument 0 keeps
// the channel's sample; Effect and Param are the effect column (0 and 0 for none).
struct Cell {
    int Note = -1;
    int Instrument = 0;
    int Effect = 0;
    int Param = 0;
};

using Pattern = std::array<std::array<Cell, Channels>, Rows>; // [row][channel]

struct SampleSlot {
    std::string Name;  // up to 22 characters
    SampleData Sample; // empty for a slot that carries only its name
    int Volume = 64;   // 0..64
    int Finetune = 0;  // -8..7
};

struct Module {
    std::string Title; // up to 20 characters
    std::array<SampleSlot, SampleSlots> Samples;
    std::vector<int> Orders; // 1..128 pattern numbers
    std::vector<Pattern> Patterns;
};

// The Amiga period of NOTE at finetune 0.
int NotePeriod(int note);

// The module file: header, order list, "M.K.", patterns 0 .. highest ordered, sample data.
// Throws std::runtime_error if a field does not fit its place in the format.
std::vector<uint8_t> EncodeModule(const Module& module);
