// Key words of the PC's enhanced keyboard BIOS: a key with a character gives its scan code and
// that character, a key without one gives 0 and a scan code of its own for each shift state
// (F1 3B00h, Shift+F1 5400h, Ctrl+F1 5E00h, Alt+F1 6800h).
#include "hosts/common/bios_keys.h"

bool KeyBuffer::Push(uint16_t code) {
    if (count_ == Capacity) {
        return false;
    }
    ring_[(head_ + count_) % Capacity] = code;
    ++count_;
    return true;
}

bool KeyBuffer::Pop(uint16_t& code) {
    if (count_ == 0) {
        return false;
    }
    code = ring_[head_];
    head_ = (head_ + 1) % Capacity;
    --count_;
    return true;
}

namespace {

// F1..F12 in the four shift states: the scan code the BIOS gives with character 0.
constexpr uint8_t FunctionCodes[4][12] = {
    {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86},
    {0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88},
    {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8A},
    {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C},
};

// F1..F10 are 3Bh..44h, F11 and F12 came later as 57h and 58h.
int FunctionIndex(uint8_t scan) {
    if (scan >= 0x3B && scan <= 0x44) {
        return scan - 0x3B;
    }
    return scan == 0x57 ? 10 : scan == 0x58 ? 11 : -1;
}

// The editing keys (grey block, or the keypad without Num Lock), by their plain scan code:
// the code with Ctrl and with Alt.
struct EditingKey {
    uint8_t Scan, Control, Alt;
};
constexpr EditingKey EditingKeys[] = {
    {0x47, 0x77, 0x97}, // Home
    {0x48, 0x8D, 0x98}, // Up
    {0x49, 0x84, 0x99}, // PgUp
    {0x4B, 0x73, 0x9B}, // Left
    {0x4D, 0x74, 0x9D}, // Right
    {0x4F, 0x75, 0x9F}, // End
    {0x50, 0x91, 0xA0}, // Down
    {0x51, 0x76, 0xA1}, // PgDn
    {0x52, 0x92, 0xA2}, // Ins
    {0x53, 0x93, 0xA3}, // Del
};

const EditingKey* FindEditingKey(uint8_t scan) {
    for (const EditingKey& k : EditingKeys) {
        if (k.Scan == scan) {
            return &k;
        }
    }
    return nullptr;
}

// Ctrl with a key that is no letter: the ASCII control characters of the US positions.
struct ControlKey {
    uint8_t Scan;
    uint16_t Code;
};
constexpr ControlKey ControlKeys[] = {
    {0x03, 0x0300}, // Ctrl+2: NUL
    {0x07, 0x071E}, // Ctrl+6: RS
    {0x0C, 0x0C1F}, // Ctrl+-: US
    {0x1A, 0x1A1B}, // Ctrl+[: ESC
    {0x2B, 0x2B1C}, // Ctrl+\: FS
    {0x1B, 0x1B1D}, // Ctrl+]: GS
    {0x1C, 0x1C0A}, // Ctrl+Enter: LF
    {0x0E, 0x0E7F}, // Ctrl+Backspace: DEL
    {0x01, 0x011B}, // Ctrl+Esc
    {0x0F, 0x9400}, // Ctrl+Tab
    {0x39, 0x3920}, // Ctrl+Space
};

} // namespace

uint16_t FixedKeyWord(KeyBlock block, uint8_t scan, KeyShift shift) {
    const int s = static_cast<int>(shift);
    if (block == KeyBlock::Function) {
        int f = FunctionIndex(scan);
        return f < 0 ? 0 : KeyWord(FunctionCodes[s][f], 0);
    }
    if (block == KeyBlock::Editing || block == KeyBlock::KeypadDigit) {
        const EditingKey* k = FindEditingKey(scan);
        if (!k) {
            return 0;
        }
        return KeyWord(shift == KeyShift::Control ? k->Control
                       : shift == KeyShift::Alt   ? k->Alt
                                                  : k->Scan,
                       0);
    }
    const bool ctrl = shift == KeyShift::Control, alt = shift == KeyShift::Alt;
    if (scan == 0x1C && (block == KeyBlock::Main || block == KeyBlock::KeypadOther)) {
        return ctrl ? 0x1C0A : alt ? 0x1C00 : 0x1C0D; // Enter, either of them
    }
    if (block != KeyBlock::Main) {
        return 0;
    }
    switch (scan) {
    case 0x01: // Esc
        return alt ? 0x0100 : 0x011B;
    case 0x0E: // Backspace
        return ctrl ? 0x0E7F : alt ? 0x0E00 : 0x0E08;
    case 0x0F: // Tab
        return shift == KeyShift::Shifted ? 0x0F00 : ctrl ? 0x9400 : alt ? 0xA500 : 0x0F09;
    default:
        return 0;
    }
}

uint16_t ControlKeyWord(KeyBlock block, uint8_t scan, int letter) {
    if (letter >= 0 && letter < 26) {
        return KeyWord(scan, static_cast<uint8_t>(letter + 1));
    }
    if (block == KeyBlock::KeypadDigit) {
        return 0;
    }
    for (const ControlKey& k : ControlKeys) {
        if (k.Scan == scan) {
            return k.Code;
        }
    }
    return 0;
}

uint16_t AltKeyWord(KeyBlock block, uint8_t scan) {
    if (block == KeyBlock::Main && scan >= 0x02 && scan <= 0x0D) {
        return KeyWord(static_cast<uint8_t>(0x78 + scan - 0x02), 0); // 1..0, -, =: 78h..83h
    }
    if (block == KeyBlock::Main && scan == 0x39) {
        return 0x3920; // Alt+Space
    }
    if (block == KeyBlock::KeypadDigit || scan == 0) {
        return 0; // keypad digits with Alt compose a character code on a PC; not offered
    }
    return KeyWord(scan, 0);
}

char32_t NextCodePoint(const unsigned char*& p) {
    unsigned char b = *p++;
    if (b < 0x80) {
        return b;
    }
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0) {
        return 0xFFFD;
    }
    char32_t c = b & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        if ((*p & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        c = c << 6 | (*p++ & 0x3F);
    }
    return c;
}
