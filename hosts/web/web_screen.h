// What the page shows beside the picture, read back from what the program shows: the answer a
// tap gives, which of its key reads the program is at, and the text of the screen for
// assistive technology. Plain C++ over the text buffer and the stored page text, so the rules
// are tested natively.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Called by web_tap (web_host.cpp); the word a tap gives: in text mode, on a row of the rate menu
// its digit, on the question row "y", anywhere else none (0), so a stray tap never answers the
// question; in a graphics mode Space. ROW is the tapped text row (-1 outside the picture), TEXT the
// 80x25 text buffer.
uint16_t TapWord(bool textMode, const uint16_t* text, int row);

// The key read the program waits at, as the page offers controls for it.
enum class KeyStep : uint8_t {
    Other,    // nothing the page knows an answer for
    Question, // the question: "y" for music, any other key for none
    Rate,     // the rate menu: one digit of the menu lines shown
    Page,     // a text page: Esc ends the show, any other key turns the page
};

struct RateAnswer {
    uint16_t Word; // the digit's key word
    uint16_t Rate; // Hz
};

struct ScreenText {
    KeyStep Step = KeyStep::Other;
    std::vector<std::string> Lines; // the rows that hold text, UTF-8, without trailing blanks
    std::vector<RateAnswer> Rates;  // the rate menu's lines shown, top to bottom
};

// Called by web_steps.cpp at a key read in text mode and at the program's end; the step and
// lines of the 80x25 buffer TEXT.
ScreenText ReadTextScreen(const uint16_t* text);

// The characters of glyphs 1 to 41 of the program's font, in stored order; glyph 42 is blank.
extern const char GlyphCharacters[];

// Called by web_steps.cpp at a key read on page PAGE (0..5); the lines of that page in the stored
// page text GLYPHS (SIZE bytes, glyph numbers), blank lines left out. Numbers without a glyph
// read as blanks; a text too short for the page gives no lines. FONT (FONT_SIZE bytes), the
// block's stored glyphs, names each glyph by its pixels (a made block stores the glyphs its
// pages use); a glyph the font does not know, or a missing font, reads as in GlyphCharacters.
std::vector<std::string> PageTextLines(const uint8_t* glyphs, size_t size, int page,
                                       const uint8_t* font = nullptr, size_t fontSize = 0);
