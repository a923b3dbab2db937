// Key events to BIOS key words. The words follow the PC's enhanced keyboard BIOS: a key with
// a character gives its scan code and that character, a key without one gives 0 and a scan
// code of its own for each shift state (F1 3B00h, Shift+F1 5400h, Ctrl+F1 5E00h, Alt+F1 6800h).
#include "platform/sdl/key_map.h"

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

constexpr uint16_t Word(uint8_t scan, uint8_t character) {
    return static_cast<uint16_t>(scan << 8 | character);
}

enum Shift { Plain, Shifted, Control, Alt };

// F1..F12 in the four shift states: the scan code the BIOS gives with character 0.
constexpr uint8_t FunctionCodes[4][12] = {
    {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86},
    {0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88},
    {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8A},
    {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C},
};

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

bool IsModifierKey(SDL_Scancode scan) {
    return (scan >= SDL_SCANCODE_LCTRL && scan <= SDL_SCANCODE_RGUI) ||
           scan == SDL_SCANCODE_CAPSLOCK || scan == SDL_SCANCODE_NUMLOCKCLEAR ||
           scan == SDL_SCANCODE_SCROLLLOCK || scan == SDL_SCANCODE_MODE ||
           scan == SDL_SCANCODE_APPLICATION;
}

bool IsKeypadNumber(SDL_Scancode scan) {
    return (scan >= SDL_SCANCODE_KP_1 && scan <= SDL_SCANCODE_KP_0) ||
           scan == SDL_SCANCODE_KP_PERIOD;
}

bool IsEditingScancode(SDL_Scancode scan) {
    return scan == SDL_SCANCODE_INSERT || scan == SDL_SCANCODE_HOME ||
           scan == SDL_SCANCODE_PAGEUP || scan == SDL_SCANCODE_DELETE || scan == SDL_SCANCODE_END ||
           scan == SDL_SCANCODE_PAGEDOWN || scan == SDL_SCANCODE_RIGHT ||
           scan == SDL_SCANCODE_LEFT || scan == SDL_SCANCODE_DOWN || scan == SDL_SCANCODE_UP;
}

// The word of a key without a character (or with a fixed one) in shift state S; 0 when the
// BIOS gives none for it.
uint16_t FixedWord(SDL_Scancode scan, uint8_t pc, Shift s) {
    if (scan >= SDL_SCANCODE_F1 && scan <= SDL_SCANCODE_F12) {
        return Word(FunctionCodes[s][scan - SDL_SCANCODE_F1], 0);
    }
    if (const EditingKey* k = FindEditingKey(pc);
        k && (IsEditingScancode(scan) || IsKeypadNumber(scan))) {
        return Word(s == Control ? k->Control : s == Alt ? k->Alt : k->Scan, 0);
    }
    switch (scan) {
    case SDL_SCANCODE_ESCAPE:
        return s == Alt ? 0x0100 : 0x011B;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        return s == Control ? 0x1C0A : s == Alt ? 0x1C00 : 0x1C0D;
    case SDL_SCANCODE_BACKSPACE:
        return s == Control ? 0x0E7F : s == Alt ? 0x0E00 : 0x0E08;
    case SDL_SCANCODE_TAB:
        return s == Shifted ? 0x0F00 : s == Control ? 0x9400 : s == Alt ? 0xA500 : 0x0F09;
    default:
        return 0;
    }
}

uint16_t ControlWord(SDL_Scancode scan, SDL_Keycode sym, uint8_t pc) {
    // The letter is the one the layout puts on the key (Ctrl+Z is Z wherever Z is); keys
    // of other scripts fall back to the letter of the position.
    int letter = -1;
    if (sym >= SDLK_a && sym <= SDLK_z) {
        letter = sym - SDLK_a;
    } else if (scan >= SDL_SCANCODE_A && scan <= SDL_SCANCODE_Z) {
        letter = scan - SDL_SCANCODE_A;
    }
    if (letter >= 0) {
        return Word(pc, static_cast<uint8_t>(letter + 1));
    }
    for (const ControlKey& k : ControlKeys) {
        if (k.Scan == pc && !IsKeypadNumber(scan)) {
            return k.Code;
        }
    }
    return 0;
}

uint16_t AltWord(SDL_Scancode scan, uint8_t pc) {
    if (pc >= 0x02 && pc <= 0x0D && scan < SDL_SCANCODE_KP_DIVIDE) {
        return Word(static_cast<uint8_t>(0x78 + pc - 0x02), 0); // 1..0, -, =: 78h..83h
    }
    if (scan == SDL_SCANCODE_SPACE) {
        return 0x3920;
    }
    if (IsKeypadNumber(scan) || pc == 0) {
        return 0; // keypad digits with Alt compose a character code on a PC; not offered
    }
    return Word(pc, 0);
}

// Decodes one UTF-8 sequence at *P, advancing it; U+FFFD for a broken one.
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

} // namespace

void KeyTranslator::Resolve() {
    if (pending_.Active && !pending_.Complete && !pending_.GotText && pending_.Fallback) {
        Emit(pending_.Fallback);
    }
    pending_ = Pending{};
}

HostKey KeyTranslator::KeyDown(SDL_Scancode scan, SDL_Keycode sym, uint16_t mods) {
    Resolve();
    const bool ctrl = mods & KMOD_CTRL;
    const bool leftAlt = mods & KMOD_LALT;
    const bool rightAlt = mods & KMOD_RALT;
    const bool shift = mods & KMOD_SHIFT;

    if ((scan == SDL_SCANCODE_RETURN || scan == SDL_SCANCODE_KP_ENTER) && (leftAlt || rightAlt)) {
        return HostKey::ToggleFullscreen;
    }
    if (scan == SDL_SCANCODE_PRINTSCREEN || scan == SDL_SCANCODE_SYSREQ) {
        return HostKey::Screenshot;
    }
    if (IsModifierKey(scan)) {
        return HostKey::None;
    }
    if (scan == SDL_SCANCODE_PAUSE) {
        // Ctrl+Break; with break handling off it is the character 3. Pause alone halts a
        // PC until the next key and gives no word.
        if (ctrl) {
            Emit(0x0003);
        }
        pending_ = {true, scan, 0, true};
        return HostKey::None;
    }

    const uint8_t pc = PcScanCode(scan);
    pending_.Active = true;
    pending_.Scan = scan;
    pending_.PcScan = pc;

    const bool anyAlt = leftAlt || rightAlt;
    const Shift fixedShift = anyAlt ? Alt : ctrl ? Control : shift ? Shifted : Plain;
    const bool numLock = mods & KMOD_NUM;
    if (IsKeypadNumber(scan) && numLock && !ctrl && !anyAlt) {
        // The digit comes as text; Shift with Num Lock gives the editing key instead.
        pending_.Fallback = FixedWord(scan, pc, Plain);
        return HostKey::None;
    }
    if (uint16_t fixed = FixedWord(scan, pc, fixedShift)) {
        Emit(fixed);
        pending_.Complete = true;
        return HostKey::None;
    }
    if (IsEditingScancode(scan) || IsKeypadNumber(scan) ||
        (scan >= SDL_SCANCODE_F1 && scan <= SDL_SCANCODE_F12)) {
        pending_.Complete = true; // no word in this shift state (keypad 5 without Num Lock)
        return HostKey::None;
    }
    // AltGr types characters on many layouts, and reaches us as a lone right Alt, as
    // Ctrl+Alt or as the mode key. Wait for the text then, and give the Alt word if none
    // comes.
    if ((mods & KMOD_MODE) || (rightAlt && !leftAlt) || (ctrl && anyAlt)) {
        pending_.Fallback = (mods & KMOD_MODE) ? 0 : AltWord(scan, pc);
        return HostKey::None;
    }
    if (leftAlt || ctrl) {
        if (uint16_t code = leftAlt ? AltWord(scan, pc) : ControlWord(scan, sym, pc)) {
            Emit(code);
        }
        pending_.Complete = true;
        return HostKey::None;
    }
    return HostKey::None; // a printable key: its word comes with its text
}

void KeyTranslator::KeyUp(SDL_Scancode scan) {
    if (pending_.Active && pending_.Scan == scan) {
        Resolve();
    }
}

void KeyTranslator::TextInput(const char* utf8) {
    if (pending_.Active && pending_.Complete) {
        return; // the text of a key whose word is already given (Alt+A typing "a")
    }
    const bool paired = pending_.Active && !pending_.GotText;
    uint8_t scan = paired ? pending_.PcScan : 0;
    pending_.GotText = true;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        uint8_t c = Cp437FromUnicode(NextCodePoint(p));
        if (c) {
            Emit(Word(scan, c));
        }
        scan = 0; // further characters of one text (an input method's) have no key of their own
    }
}
