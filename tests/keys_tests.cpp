// The browser's keydowns give the same BIOS words as the window's keys: the layout's character
// with the key's scan code, control characters, 0 then a scan code for keys without a
// character; host keys never reach the program, the browser keeps its own shortcuts, and a
// tap answers the dialogue.
#include <gtest/gtest.h>

#include <string>

#include "hosts/web/web_keys.h"
#include "hosts/web/web_screen.h"
#include "tests/support/text_screen.h"

namespace {

enum Mods { None = 0, Ctrl = 1, Alt = 2, Shift = 4, Meta = 8, AltGr = 16 };

DomKeyDown Key(const char* code, const char* key, int mods = None) {
    DomKeyDown e;
    e.Code = code;
    e.Key = key;
    e.Ctrl = mods & Ctrl;
    e.Alt = mods & Alt;
    e.Shift = mods & Shift;
    e.Meta = mods & Meta;
    e.AltGraph = mods & AltGr;
    return e;
}

struct KeyCase {
    const char* Name;
    DomKeyDown Event;
    uint16_t Word; // 0: none
    bool Taken;
    HostKey Host = HostKey::None;
};

const KeyCase Cases[] = {
    // Printable keys: the physical key's scan code with the layout's character.
    {"letter", Key("KeyN", "n"), 0x316E, true},
    {"shifted letter", Key("KeyY", "Y", Shift), 0x1559, true},
    {"German Y key sits where Z is", Key("KeyZ", "y"), 0x2C79, true},
    {"digit", Key("Digit5", "5"), 0x0635, true},
    {"space", Key("Space", " "), 0x3920, true},
    {"layout character of code page 437", Key("Semicolon", "ö"), 0x2794, true},
    {"composed character after a dead key", Key("KeyE", "é"), 0x1282, true},
    {"AltGr character", Key("KeyQ", "@", Ctrl | Alt | AltGr), 0x1040, true},
    {"character outside code page 437 gives nothing", Key("KeyE", "€", AltGr), 0, true},
    {"dead key waits for its letter", Key("Equal", "Dead"), 0, false},
    {"input method key", Key("KeyA", "Process"), 0, false},
    // Keys with a fixed character.
    {"Enter", Key("Enter", "Enter"), 0x1C0D, true},
    {"keypad Enter", Key("NumpadEnter", "Enter"), 0x1C0D, true},
    {"Esc", Key("Escape", "Escape"), 0x011B, true},
    {"Backspace", Key("Backspace", "Backspace"), 0x0E08, true},
    {"Tab", Key("Tab", "Tab"), 0x0F09, true},
    {"Shift+Tab", Key("Tab", "Tab", Shift), 0x0F00, true},
    // Ctrl: control characters, by the letter the layout puts on the key.
    {"Ctrl+C", Key("KeyC", "c", Ctrl), 0x2E03, true},
    {"Ctrl+Shift+Z", Key("KeyZ", "Z", Ctrl | Shift), 0x2C1A, true},
    {"Ctrl+Z on a German board", Key("KeyY", "z", Ctrl), 0x151A, true},
    {"Ctrl on a Cyrillic layout: the letter of the position", Key("KeyC", "с", Ctrl), 0x2E03, true},
    {"Ctrl+[", Key("BracketLeft", "[", Ctrl), 0x1A1B, true},
    {"Ctrl+2", Key("Digit2", "2", Ctrl), 0x0300, true},
    {"Ctrl+Enter", Key("Enter", "Enter", Ctrl), 0x1C0A, true},
    {"Ctrl+Break", Key("Pause", "Cancel", Ctrl), 0x0003, true},
    {"Pause alone", Key("Pause", "Pause"), 0, true},
    {"Ctrl wins over Shift", Key("KeyQ", "Q", Ctrl | Shift), 0x1011, true},
    // Alt: 0 and the key's scan code.
    {"Alt+X", Key("KeyX", "x", Alt), 0x2D00, true},
    {"Alt+1", Key("Digit1", "1", Alt), 0x7800, true},
    {"Alt+Esc", Key("Escape", "Escape", Alt), 0x0100, true},
    // Keys without a character, in each shift state.
    {"F1", Key("F1", "F1"), 0x3B00, true},
    {"Shift+F1", Key("F1", "F1", Shift), 0x5400, true},
    {"Ctrl+F10", Key("F10", "F10", Ctrl), 0x6700, true},
    {"Alt+F2", Key("F2", "F2", Alt), 0x6900, true},
    {"Up", Key("ArrowUp", "ArrowUp"), 0x4800, true},
    {"Ctrl+Left", Key("ArrowLeft", "ArrowLeft", Ctrl), 0x7300, true},
    {"PgDn", Key("PageDown", "PageDown"), 0x5100, true},
    {"Del", Key("Delete", "Delete"), 0x5300, true},
    {"keypad digit with Num Lock", Key("Numpad7", "7"), 0x4737, true},
    {"keypad digit without Num Lock", Key("Numpad7", "Home"), 0x4700, true},
    {"keypad 5 without Num Lock: nothing", Key("Numpad5", "Clear"), 0, true},
    {"keypad minus", Key("NumpadSubtract", "-"), 0x4A2D, true},
    // Host keys and the browser's own.
    {"Alt+Enter toggles fullscreen", Key("Enter", "Enter", Alt), 0, true,
     HostKey::ToggleFullscreen},
    {"Alt+keypad Enter too", Key("NumpadEnter", "Enter", Alt), 0, true, HostKey::ToggleFullscreen},
    {"a modifier alone", Key("ShiftLeft", "Shift", Shift), 0, false},
    {"AltGr alone", Key("AltRight", "AltGraph", AltGr), 0, false},
    {"Cmd+R reloads", Key("KeyR", "r", Meta), 0, false},
    {"F11: the browser's fullscreen", Key("F11", "F11"), 0, false},
    {"F12: the developer tools", Key("F12", "F12"), 0, false},
    {"Print Screen", Key("PrintScreen", "PrintScreen"), 0, false},
    {"a key a PC lacks", Key("AudioVolumeUp", "AudioVolumeUp"), 0, false},
};

TEST(WebKeys, KeydownsGiveTheWindowsWords) {
    for (const KeyCase& c : Cases) {
        DomKeyAction a = TranslateKeyDown(c.Event);
        EXPECT_EQ(a.Word, c.Word) << c.Name << ": got " << std::hex << a.Word;
        EXPECT_EQ(a.Taken, c.Taken) << c.Name;
        EXPECT_EQ(a.Host, c.Host) << c.Name;
    }
}

TEST(WebKeys, EveryCodeOfTheTableHasItsBlock) {
    struct Place {
        const char* Code;
        uint8_t Scan;
        KeyBlock Block;
    };
    const Place places[] = {
        {"KeyA", 0x1E, KeyBlock::Main},
        {"IntlBackslash", 0x56, KeyBlock::Main},
        {"F12", 0x58, KeyBlock::Function},
        {"Insert", 0x52, KeyBlock::Editing},
        {"NumpadDecimal", 0x53, KeyBlock::KeypadDigit},
        {"NumpadDivide", 0x35, KeyBlock::KeypadOther},
        {"Lang1", 0, KeyBlock::Main},
    };
    for (const Place& p : places) {
        DomKeyPlace got = PlaceOfDomCode(p.Code);
        EXPECT_EQ(got.Scan, p.Scan) << p.Code;
        EXPECT_EQ(got.Block, p.Block) << p.Code;
    }
}

} // namespace
