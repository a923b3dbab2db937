// Browser keydowns to BIOS key words. Unlike SDL's, one keydown carries both the physical key
// (code) and the character the user's layout made of it (key), dead keys and AltGr resolved,
// so every keystroke is complete at its keydown.
#include "hosts/web/web_keys.h"

#include "machine/cp437.h"

namespace {

// Keys that only change others, or that the system keeps: they give no word.
bool IsModifier(const std::string& code) {
    static const char* const modifiers[] = {
        "ShiftLeft",  "ShiftRight",  "ControlLeft", "ControlRight", "AltLeft",  "AltRight",
        "MetaLeft",   "MetaRight",   "OSLeft",      "OSRight",      "CapsLock", "NumLock",
        "ScrollLock", "ContextMenu", "Fn",          "FnLock"};
    for (const char* m : modifiers) {
        if (code == m) {
            return true;
        }
    }
    return false;
}

// The one character KEY stands for, or 0 when it names a key ("Enter", "Dead", "Unidentified").
char32_t SingleCharacter(const std::string& key) {
    if (key.empty()) {
        return 0;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(key.c_str());
    char32_t c = NextCodePoint(p);
    return *p == 0 ? c : 0;
}

int LetterOf(char32_t c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<int>(c - 'a');
    }
    if (c >= 'A' && c <= 'Z') {
        return static_cast<int>(c - 'A');
    }
    return -1;
}

// The letter of a key position ("KeyQ"), for Ctrl on layouts of other scripts.
int LetterOfCode(const std::string& code) {
    if (code.size() == 4 && code.compare(0, 3, "Key") == 0 && code[3] >= 'A' && code[3] <= 'Z') {
        return code[3] - 'A';
    }
    return -1;
}

DomKeyAction Give(uint16_t word) {
    return {HostKey::None, true, word};
}

} // namespace

DomKeyAction TranslateKeyDown(const DomKeyDown& e) {
    // The system's and the browser's own shortcuts (Cmd on a Mac, the Windows key): theirs.
    if (e.Meta || IsModifier(e.Code) || e.Key == "AltGraph") {
        return {};
    }
    if ((e.Code == "Enter" || e.Code == "NumpadEnter") && e.Alt && !e.AltGraph) {
        return {HostKey::ToggleFullscreen, true, 0};
    }
    // No program reads Print Screen; the browser's fullscreen and developer tools stay the
    // browser's.
    if (e.Code == "PrintScreen" || e.Code == "F11" || e.Code == "F12") {
        return {};
    }
    if (e.Code == "Pause" || e.Key == "Pause" || e.Key == "Cancel") {
        // Ctrl+Break; with break handling off it is the character 3. Pause alone halts a PC
        // until the next key and gives no word.
        return Give(e.Ctrl ? 0x0003 : 0);
    }

    const DomKeyPlace place = PlaceOfDomCode(e.Code);
    const char32_t character = SingleCharacter(e.Key);
    const bool alt = e.Alt && !e.AltGraph;
    const bool ctrl = e.Ctrl && !e.AltGraph;
    const KeyShift shift = alt       ? KeyShift::Alt
                           : ctrl    ? KeyShift::Control
                           : e.Shift ? KeyShift::Shifted
                                     : KeyShift::Plain;

    // With Num Lock the keypad digits type their character; without, they are editing keys.
    if (place.Block == KeyBlock::KeypadDigit && character && !ctrl && !alt) {
        return Give(KeyWord(place.Scan, Cp437FromUnicode(character)));
    }
    if (uint16_t fixed = FixedKeyWord(place.Block, place.Scan, shift)) {
        return Give(fixed);
    }
    if (place.Block == KeyBlock::Function || place.Block == KeyBlock::Editing ||
        place.Block == KeyBlock::KeypadDigit) {
        return Give(0); // no word in this shift state (keypad 5 without Num Lock)
    }
    if (alt) {
        return Give(AltKeyWord(place.Block, place.Scan));
    }
    if (ctrl) {
        int letter = LetterOf(character);
        return Give(
            ControlKeyWord(place.Block, place.Scan, letter >= 0 ? letter : LetterOfCode(e.Code)));
    }
    if (character) {
        // A character outside code page 437 has no word; the key is still the program's.
        uint8_t c = Cp437FromUnicode(character);
        return Give(c ? KeyWord(place.Scan, c) : 0);
    }
    return {}; // a dead key, an input method's key: the character comes with a later keydown
}
