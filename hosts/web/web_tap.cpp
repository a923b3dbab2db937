// Taps on a touch screen as keys, so the dialogue can be answered without a keyboard: the
// rate menu and the question are read back from the text buffer, as the user sees them.
#include <cstring>

#include "hosts/web/web_page.h"
#include "machine/bios_keys.h"
#include "main/dialogue.h"

namespace {

constexpr uint16_t SpaceWord = 0x3920;
constexpr uint16_t YesWord = 0x1579; // "y" on its key

// True when the cells of ROW begin with the characters of LINE.
bool RowBegins(const uint16_t* row, const char* line) {
    size_t n = std::strlen(line);
    if (n == 0 || n > 80) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if ((row[i] & 0xFF) != static_cast<uint8_t>(line[i])) {
            return false;
        }
    }
    return true;
}

// The word of digit key D ('1'..'9', '0' after '9' on the keyboard's top row).
uint16_t DigitWord(char d) {
    uint8_t scan = d == '0' ? 0x0B : static_cast<uint8_t>(0x02 + (d - '1'));
    return KeyWord(scan, static_cast<uint8_t>(d));
}

} // namespace

uint16_t TapWord(bool textMode, const uint16_t* text, int row) {
    if (!textMode || row < 0 || row >= 25) {
        return SpaceWord;
    }
    const uint16_t* cells = text + row * 80;
    for (const RateChoice& choice : RateTable) {
        if (RowBegins(cells, choice.MenuLine)) {
            return DigitWord(choice.Key);
        }
    }
    if (RowBegins(cells, QuestionLine)) {
        return YesWord;
    }
    return SpaceWord;
}
