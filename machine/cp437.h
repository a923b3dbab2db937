// Code page 437, the character set of the text mode, of the VGA's character generator and of
// the BIOS key words.
#pragma once

#include <cstdint>

// The Unicode character of each of the 256 codes, with the graphic symbols the character
// generator draws for the control codes 01h..1Fh and 7Fh.
extern const uint16_t Cp437Unicode[256];

// Called by the hosts' key translators; the code page 437 byte that a key typing the Unicode
// character C gives, or 0 when the page has none (control codes are never typed as symbols).
uint8_t Cp437FromUnicode(char32_t c);
