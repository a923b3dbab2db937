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

// Parameters of one instrument line of the score: KIND is the synthesis routine (kick,
// snare, hat, tone), PARAMS its settings by name (whole numbers, or a word for a choice). Throws
// std::runtime_error with a readable message for an unknown kind or parameter, or a value out of
// range.
SampleData Synthesise(const std::string& kind, const std::map<std::string, std::string>& params);

// Integer sine: PHASE is a full turn over 2^32, the result is sin * 32767, rounded.
int32_t SineQ15(uint32_t phase);
