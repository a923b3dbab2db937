// The texts of the console dialogue and the rate menu.
#pragma once

#include <cstdint>

struct RateChoice {
    char Key;
    const char* MenuLine;
    uint16_t Rate; // Hz
};

extern const char TitleLine[];
extern const char QuestionLine[];
extern const char ClosingLine[];
extern const RateChoice RateTable[7];
extern const char ModuleName[]; // "tovra.mod", looked up in the current directory
