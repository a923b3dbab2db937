// The rate a key answers: the page starts its sound inside the gesture that gives the program
// its rate, at that rate, so it reads the menu back from the text buffer as the user sees it.
#include <cstring>

#include "hosts/web/web_page.h"
#include "main/dialogue.h"

uint16_t RateOfAnswer(bool textMode, const uint16_t* text, uint16_t word) {
    if (!textMode || word == 0) {
        return 0;
    }
    for (const RateChoice& choice : RateTable) {
        const size_t n = std::strlen(choice.MenuLine);
        if (static_cast<uint8_t>(word) != static_cast<uint8_t>(choice.Key) || n == 0 || n > 80) {
            continue;
        }
        for (int row = 0; row < 25; ++row) {
            const uint16_t* cells = text + row * 80;
            size_t i = 0;
            while (i < n && (cells[i] & 0xFF) == static_cast<uint8_t>(choice.MenuLine[i])) {
                ++i;
            }
            if (i == n) {
                return choice.Rate;
            }
        }
    }
    return 0;
}
