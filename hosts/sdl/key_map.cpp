// SDL key events to BIOS key words, by the rules of hosts/common/bios_keys.h.
#include "hosts/sdl/key_map.h"

#include "machine/cp437.h"

namespace {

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

// Where SDL's key SCAN sits on a PC keyboard.
KeyBlock BlockOf(SDL_Scancode scan) {
    if (scan >= SDL_SCANCODE_F1 && scan <= SDL_SCANCODE_F12) {
        return KeyBlock::Function;
    }
    if (IsEditingScancode(scan)) {
        return KeyBlock::Editing;
    }
    if (IsKeypadNumber(scan)) {
        return KeyBlock::KeypadDigit;
    }
    if (scan >= SDL_SCANCODE_KP_DIVIDE && scan <= SDL_SCANCODE_KP_PERIOD) {
        return KeyBlock::KeypadOther;
    }
    return KeyBlock::Main;
}

// The letter the layout puts on the key (Ctrl+Z is Z wherever Z is); keys of other scripts
// fall back to the letter of the position. -1 for a key that is no letter.
int ControlLetter(SDL_Scancode scan, SDL_Keycode sym) {
    if (sym >= SDLK_a && sym <= SDLK_z) {
        return sym - SDLK_a;
    }
    if (scan >= SDL_SCANCODE_A && scan <= SDL_SCANCODE_Z) {
        return scan - SDL_SCANCODE_A;
    }
    return -1;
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
    // Desktops often take PrtScr for themselves; Ctrl+F5 is the screenshot key they leave alone.
    if (scan == SDL_SCANCODE_PRINTSCREEN || scan == SDL_SCANCODE_SYSREQ ||
        (scan == SDL_SCANCODE_F5 && ctrl && !leftAlt && !rightAlt)) {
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
    const KeyShift fixedShift = anyAlt  ? KeyShift::Alt
                                : ctrl  ? KeyShift::Control
                                : shift ? KeyShift::Shifted
                                        : KeyShift::Plain;
    const KeyBlock block = BlockOf(scan);
    const bool numLock = mods & KMOD_NUM;
    if (IsKeypadNumber(scan) && numLock && !ctrl && !anyAlt) {
        // The digit comes as text; Shift with Num Lock gives the editing key instead.
        pending_.Fallback = FixedKeyWord(block, pc, KeyShift::Plain);
        return HostKey::None;
    }
    if (uint16_t fixed = FixedKeyWord(block, pc, fixedShift)) {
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
        pending_.Fallback = (mods & KMOD_MODE) ? 0 : AltKeyWord(block, pc);
        return HostKey::None;
    }
    if (leftAlt || ctrl) {
        if (uint16_t code = leftAlt ? AltKeyWord(block, pc)
                                    : ControlKeyWord(block, pc, ControlLetter(scan, sym))) {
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
            Emit(KeyWord(scan, c));
        }
        scan = 0; // further characters of one text (an input method's) have no key of their own
    }
}
