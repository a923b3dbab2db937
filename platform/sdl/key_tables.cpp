// Data of the keyboard: the physical keys as PC scan codes and the upper half of code page
// 437, the character set of the text mode and of the BIOS key words.
#include "platform/sdl/key_map.h"

// Returns the make code of scan code set 1 as a single byte, or 0 for a key not listed here. The
// three contiguous runs are computed first and the scattered keys go through the switch. The E0h
// prefix that a real keyboard sends for its extended keys is not reported, so twins such as the
// two Ctrl keys come out alike; a caller that must tell them apart has to look at the SDL scan
// code.
uint8_t PcScanCode(SDL_Scancode scan) {
    // Letters in the order of SDL's (USB) key numbering A..Z.
    static constexpr uint8_t Letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                            0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                            0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    // PC codes follow the rows of the board, not the alphabet, hence the table. Q is index 16 and
    // gives 10h, its right-hand neighbour W is index 22 and gives 11h.
    if (scan >= SDL_SCANCODE_A && scan <= SDL_SCANCODE_Z) {
        return Letters[scan - SDL_SCANCODE_A];
    }
    // SDL numbers the digit row 1..9 and then 0, so 0 is the upper bound here. The key 5 has
    // offset 4 and gives 06h.
    if (scan >= SDL_SCANCODE_1 && scan <= SDL_SCANCODE_0) {
        return static_cast<uint8_t>(0x02 + (scan - SDL_SCANCODE_1)); // 1..9, 0: 02h..0Bh
    }
    // F10 ends this run at 3Bh + 9 = 44h. F11 and F12 do not continue it on the PC, so they have
    // cases of their own below.
    if (scan >= SDL_SCANCODE_F1 && scan <= SDL_SCANCODE_F10) {
        return static_cast<uint8_t>(0x3B + (scan - SDL_SCANCODE_F1));
    }
    switch (scan) {
    case SDL_SCANCODE_RETURN:
        return 0x1C;
    case SDL_SCANCODE_ESCAPE:
        return 0x01;
    case SDL_SCANCODE_BACKSPACE:
        return 0x0E;
    case SDL_SCANCODE_TAB:
        return 0x0F;
    case SDL_SCANCODE_SPACE:
        return 0x39;
    case SDL_SCANCODE_MINUS:
        return 0x0C;
    case SDL_SCANCODE_EQUALS:
        return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET:
        return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET:
        return 0x1B;
    case SDL_SCANCODE_BACKSLASH:
        return 0x2B;
    case SDL_SCANCODE_NONUSHASH:
        return 0x2B; // the same key position on ISO boards
    case SDL_SCANCODE_SEMICOLON:
        return 0x27;
    case SDL_SCANCODE_APOSTROPHE:
        return 0x28;
    case SDL_SCANCODE_GRAVE:
        return 0x29;
    case SDL_SCANCODE_COMMA:
        return 0x33;
    case SDL_SCANCODE_PERIOD:
        return 0x34;
    case SDL_SCANCODE_SLASH:
        return 0x35;
    case SDL_SCANCODE_NONUSBACKSLASH:
        return 0x56; // the extra key beside left Shift
    case SDL_SCANCODE_CAPSLOCK:
        return 0x3A;
    case SDL_SCANCODE_F11:
        return 0x57;
    case SDL_SCANCODE_F12:
        return 0x58;
    case SDL_SCANCODE_SCROLLLOCK:
        return 0x46;
    // Shares 37h with the keypad's asterisk; on the wire only the prefix separates them.
    case SDL_SCANCODE_PRINTSCREEN:
        return 0x37;
    // The navigation keys carry the codes of the keypad keys with the same function: Insert is 52h
    // like keypad 0, Home is 47h like keypad 7.
    case SDL_SCANCODE_INSERT:
        return 0x52;
    case SDL_SCANCODE_HOME:
        return 0x47;
    case SDL_SCANCODE_PAGEUP:
        return 0x49;
    case SDL_SCANCODE_DELETE:
        return 0x53;
    case SDL_SCANCODE_END:
        return 0x4F;
    case SDL_SCANCODE_PAGEDOWN:
        return 0x51;
    case SDL_SCANCODE_RIGHT:
        return 0x4D;
    case SDL_SCANCODE_LEFT:
        return 0x4B;
    case SDL_SCANCODE_DOWN:
        return 0x50;
    case SDL_SCANCODE_UP:
        return 0x48;
    case SDL_SCANCODE_NUMLOCKCLEAR:
        return 0x45;
    case SDL_SCANCODE_KP_DIVIDE:
        return 0x35;
    case SDL_SCANCODE_KP_MULTIPLY:
        return 0x37;
    case SDL_SCANCODE_KP_MINUS:
        return 0x4A;
    case SDL_SCANCODE_KP_PLUS:
        return 0x4E;
    case SDL_SCANCODE_KP_ENTER:
        return 0x1C;
    // The code names the position alone, so Num Lock plays no part here: keypad 1 gives 4Fh
    // whether it means a digit or End.
    case SDL_SCANCODE_KP_1:
        return 0x4F;
    case SDL_SCANCODE_KP_2:
        return 0x50;
    case SDL_SCANCODE_KP_3:
        return 0x51;
    case SDL_SCANCODE_KP_4:
        return 0x4B;
    case SDL_SCANCODE_KP_5:
        return 0x4C;
    case SDL_SCANCODE_KP_6:
        return 0x4D;
    case SDL_SCANCODE_KP_7:
        return 0x47;
    case SDL_SCANCODE_KP_8:
        return 0x48;
    case SDL_SCANCODE_KP_9:
        return 0x49;
    case SDL_SCANCODE_KP_0:
        return 0x52;
    case SDL_SCANCODE_KP_PERIOD:
        return 0x53;
    case SDL_SCANCODE_LCTRL:
        return 0x1D;
    case SDL_SCANCODE_LSHIFT:
        return 0x2A;
    case SDL_SCANCODE_LALT:
        return 0x38;
    case SDL_SCANCODE_RSHIFT:
        return 0x36;
    case SDL_SCANCODE_RCTRL:
        return 0x1D;
    case SDL_SCANCODE_RALT:
        return 0x38;
    // No key above yields 0, so a caller can take it as "no PC equivalent".
    default:
        return 0;
    }
}

// Code page 437, bytes 80h..FFh, as Unicode.
static constexpr char16_t Cp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5, // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0, // F8
};

// Gives the code page 437 byte of a Unicode character, or 0 when the page has none. Only exact
// code points match: the sharp s U+00DF gives E1h, while the Greek beta U+03B2, which looks much
// like it, gives 0.
uint8_t Cp437FromUnicode(char32_t c) {
    // Printable ASCII is the same in both sets. Control characters and 7Fh fail this test, are not
    // in the table either, and so end as 0.
    if (c >= 0x20 && c < 0x7F) {
        return static_cast<uint8_t>(c);
    }
    // The table is indexed by byte, so the reverse lookup is a search: U+00E9 stands at index 2
    // and gives 82h. C is compared at its full width, so a code point above FFFFh cannot match by
    // its low 16 bits.
    for (int i = 0; i < 128; ++i) {
        if (Cp437High[i] == c) {
            return static_cast<uint8_t>(0x80 + i);
        }
    }
    return 0;
}
