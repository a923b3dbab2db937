// An 80x25 text buffer for the tests of the hosts that read the screen back: blank cells,
// and rows written as the console writes them (light grey on black).
#pragma once

#include <cstdint>

#include "machine/vga.h"

struct TextScreen {
    uint16_t Cells[80 * 25];
    TextScreen() {
        for (uint16_t& c : Cells) {
            c = BlankTextCell;
        }
    }
    // Called by the tests; writes TEXT from the start of ROW and returns the screen.
    TextScreen& Row(int row, const char* text) {
        for (int i = 0; text[i]; ++i) {
            Cells[row * 80 + i] = static_cast<uint16_t>(0x0700 | static_cast<uint8_t>(text[i]));
        }
        return *this;
    }
};
