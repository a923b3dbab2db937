// The browser's keydowns give the same BIOS words as the window's keys: the layout's character
// with the key's scan code, control characters, 0 then a scan code for keys without a
// character; host keys never reach the program, the browser keeps its own shortcuts, and a
// tap answers the dialogue.
#include <gtest/gtest.h>

#include <string>

#include <SDL_keycode.h>

#include <deque>
#include <vector>

#include "hosts/sdl/key_map.h"
#include "hosts/web/web_keys.h"
#include "hosts/web/web_screen.h"
#include "machine/cp437.h"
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

// The window's, until they join the page's in one table.
namespace window {
namespace {

struct KeyEvent {
    enum Kind { Down, Up, Text } What;
    SDL_Scancode Scan = SDL_SCANCODE_UNKNOWN;
    SDL_Keycode Sym = SDLK_UNKNOWN;
    uint16_t Mods = 0;
    const char* Utf8 = "";
};

KeyEvent Down(SDL_Scancode scan, SDL_Keycode sym, uint16_t mods = 0) {
    return {KeyEvent::Down, scan, sym, mods, ""};
}
KeyEvent Up(SDL_Scancode scan) {
    return {KeyEvent::Up, scan, SDLK_UNKNOWN, 0, ""};
}
KeyEvent Text(const char* utf8) {
    return {KeyEvent::Text, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, 0, utf8};
}
// A key press as the platform sends it: down, the layout's text (if any), up.
std::vector<KeyEvent> Press(SDL_Scancode scan, SDL_Keycode sym, uint16_t mods = 0,
                            const char* text = nullptr) {
    std::vector<KeyEvent> events{Down(scan, sym, mods)};
    if (text) {
        events.push_back(Text(text));
    }
    events.push_back(Up(scan));
    return events;
}

struct Feed {
    std::vector<uint16_t> Words;
    std::vector<HostKey> Actions;
};

Feed Translate(const std::vector<KeyEvent>& events) {
    KeyBuffer buffer;
    KeyTranslator translator(buffer);
    Feed feed;
    for (const KeyEvent& e : events) {
        switch (e.What) {
        case KeyEvent::Down:
            feed.Actions.push_back(translator.KeyDown(e.Scan, e.Sym, e.Mods));
            break;
        case KeyEvent::Up:
            translator.KeyUp(e.Scan);
            break;
        case KeyEvent::Text:
            translator.TextInput(e.Utf8);
            break;
        }
    }
    uint16_t w;
    while (buffer.Pop(w)) {
        feed.Words.push_back(w);
    }
    return feed;
}

struct KeyCase {
    const char* Name;
    std::vector<KeyEvent> Events;
    std::vector<uint16_t> Words;
};

std::vector<KeyEvent> Join(std::initializer_list<std::vector<KeyEvent>> parts) {
    std::vector<KeyEvent> all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

const std::vector<KeyCase> KeyCases = {
    // Printable keys: the physical key's scan code with the layout's character.
    {"letter", Press(SDL_SCANCODE_N, SDLK_n, 0, "n"), {0x316E}},
    {"shifted letter", Press(SDL_SCANCODE_Y, SDLK_y, KMOD_LSHIFT, "Y"), {0x1559}},
    {"German Y key sits where Z is", Press(SDL_SCANCODE_Z, SDLK_y, 0, "y"), {0x2C79}},
    {"digit", Press(SDL_SCANCODE_5, SDLK_5, 0, "5"), {0x0635}},
    {"space", Press(SDL_SCANCODE_SPACE, SDLK_SPACE, 0, " "), {0x3920}},
    {"layout character of code page 437", Press(SDL_SCANCODE_SEMICOLON, 0xF6, 0, "ö"), {0x2794}},
    {"character outside code page 437 gives nothing", Press(SDL_SCANCODE_E, SDLK_e, 0, "€"), {}},
    {"key repeat gives a word per repeat",
     {Down(SDL_SCANCODE_A, SDLK_a), Text("a"), Down(SDL_SCANCODE_A, SDLK_a), Text("a"),
      Up(SDL_SCANCODE_A)},
     {0x1E61, 0x1E61}},
    {"dead key then letter: one composed character",
     Join({Press(SDL_SCANCODE_EQUALS, 0xB4), Press(SDL_SCANCODE_E, SDLK_e, 0, "é")}),
     {0x1282}},
    {"text without a key (input method)", {Text("ä")}, {0x0084}},
    {"a text of two characters: only the first has the key",
     Press(SDL_SCANCODE_A, SDLK_a, 0, "ab"),
     {0x1E61, 0x0062}},
    // Keys with a fixed character.
    {"Enter", Press(SDL_SCANCODE_RETURN, SDLK_RETURN), {0x1C0D}},
    {"keypad Enter", Press(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER), {0x1C0D}},
    {"Esc", Press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), {0x011B}},
    {"Backspace", Press(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), {0x0E08}},
    {"Tab", Press(SDL_SCANCODE_TAB, SDLK_TAB, 0, "\t"), {0x0F09}},
    {"Shift+Tab", Press(SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT), {0x0F00}},
    // Ctrl: control characters, by the letter the layout puts on the key.
    {"Ctrl+C", Press(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), {0x2E03}},
    {"Ctrl+A", Press(SDL_SCANCODE_A, SDLK_a, KMOD_RCTRL), {0x1E01}},
    {"Ctrl+Shift+Z", Press(SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL | KMOD_LSHIFT), {0x2C1A}},
    {"Ctrl+Z on a German layout", Press(SDL_SCANCODE_Y, SDLK_z, KMOD_LCTRL), {0x151A}},
    {"Ctrl+[ is ESC", Press(SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KMOD_LCTRL), {0x1A1B}},
    {"Ctrl+Enter", Press(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL), {0x1C0A}},
    {"Ctrl+digit gives nothing", Press(SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL), {}},
    {"Ctrl+Break is character 3", Press(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL), {0x0003}},
    {"Pause alone gives nothing", Press(SDL_SCANCODE_PAUSE, SDLK_PAUSE), {}},
    // Keys without a character: 0 and a scan code per shift state.
    {"F1", Press(SDL_SCANCODE_F1, SDLK_F1), {0x3B00}},
    {"F10", Press(SDL_SCANCODE_F10, SDLK_F10), {0x4400}},
    {"F11", Press(SDL_SCANCODE_F11, SDLK_F11), {0x8500}},
    {"F12", Press(SDL_SCANCODE_F12, SDLK_F12), {0x8600}},
    {"Shift+F1", Press(SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT), {0x5400}},
    {"Ctrl+F2", Press(SDL_SCANCODE_F2, SDLK_F2, KMOD_LCTRL), {0x5F00}},
    // Ctrl+F5 is the screenshot key; F5 alone and with Alt stay the program's.
    {"F5", Press(SDL_SCANCODE_F5, SDLK_F5), {0x3F00}},
    {"Alt+F5", Press(SDL_SCANCODE_F5, SDLK_F5, KMOD_LALT), {0x6C00}},
    {"Alt+F10", Press(SDL_SCANCODE_F10, SDLK_F10, KMOD_LALT), {0x7100}},
    {"Shift+F12", Press(SDL_SCANCODE_F12, SDLK_F12, KMOD_RSHIFT), {0x8800}},
    {"Up", Press(SDL_SCANCODE_UP, SDLK_UP), {0x4800}},
    {"Down", Press(SDL_SCANCODE_DOWN, SDLK_DOWN), {0x5000}},
    {"Left", Press(SDL_SCANCODE_LEFT, SDLK_LEFT), {0x4B00}},
    {"Right", Press(SDL_SCANCODE_RIGHT, SDLK_RIGHT), {0x4D00}},
    {"Home", Press(SDL_SCANCODE_HOME, SDLK_HOME), {0x4700}},
    {"End", Press(SDL_SCANCODE_END, SDLK_END), {0x4F00}},
    {"PgUp", Press(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP), {0x4900}},
    {"PgDn", Press(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN), {0x5100}},
    {"Ins", Press(SDL_SCANCODE_INSERT, SDLK_INSERT), {0x5200}},
    {"Del, whose key code looks printable", Press(SDL_SCANCODE_DELETE, SDLK_DELETE), {0x5300}},
    {"Ctrl+Left", Press(SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL), {0x7300}},
    {"Ctrl+PgUp", Press(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_LCTRL), {0x8400}},
    // Alt: 0 and the key's scan code; the text X11 sends with it is no second key.
    {"Alt+X", Press(SDL_SCANCODE_X, SDLK_x, KMOD_LALT, "x"), {0x2D00}},
    {"Alt+1", Press(SDL_SCANCODE_1, SDLK_1, KMOD_LALT, "1"), {0x7800}},
    {"Alt+=", Press(SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LALT), {0x8300}},
    {"AltGr types the layout's character", Press(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT, "@"), {0x1040}},
    {"right Alt without text is Alt", Press(SDL_SCANCODE_X, SDLK_x, KMOD_RALT), {0x2D00}},
    {"AltGr as the mode key", Press(SDL_SCANCODE_E, SDLK_e, KMOD_MODE, "€"), {}},
    // The keypad follows Num Lock.
    {"keypad 7 with Num Lock", Press(SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, "7"), {0x4737}},
    {"keypad 7 without Num Lock", Press(SDL_SCANCODE_KP_7, SDLK_KP_7), {0x4700}},
    {"Shift+keypad 8 with Num Lock",
     Press(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM | KMOD_LSHIFT),
     {0x4800}},
    {"keypad 5 without Num Lock gives nothing", Press(SDL_SCANCODE_KP_5, SDLK_KP_5), {}},
    {"keypad minus", Press(SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, 0, "-"), {0x4A2D}},
    {"Ctrl+keypad Home", Press(SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_LCTRL | KMOD_NUM), {0x7700}},
    // Modifiers alone are no keystroke.
    {"Shift, Ctrl, Alt, Caps Lock alone",
     Join({Press(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), Press(SDL_SCANCODE_RCTRL, SDLK_RCTRL),
           Press(SDL_SCANCODE_LALT, SDLK_LALT), Press(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK)}),
     {}},
    {"a word per key, in order",
     Join({Press(SDL_SCANCODE_N, SDLK_n, 0, "n"), Press(SDL_SCANCODE_F1, SDLK_F1),
           Press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)}),
     {0x316E, 0x3B00, 0x011B}},
};

TEST(WindowKeys, EventsBecomeBiosWords) {
    for (const KeyCase& c : KeyCases) {
        SCOPED_TRACE(c.Name);
        Feed feed = Translate(c.Events);
        EXPECT_EQ(feed.Words, c.Words);
        for (HostKey a : feed.Actions) {
            EXPECT_EQ(a, HostKey::None);
        }
    }
}

TEST(WindowKeys, HostKeysNeverReachTheProgram) {
    struct HostCase {
        const char* Name;
        std::vector<KeyEvent> Events;
        HostKey Action;
    };
    const HostCase cases[] = {
        {"Alt+Enter", Press(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT),
         HostKey::ToggleFullscreen},
        {"right Alt+Enter", Press(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT),
         HostKey::ToggleFullscreen},
        {"Alt+keypad Enter", Press(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_LALT),
         HostKey::ToggleFullscreen},
        {"PrtScr", Press(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN), HostKey::Screenshot},
        {"Alt+PrtScr (SysRq)", Press(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_LALT),
         HostKey::Screenshot},
        {"Ctrl+F5", Press(SDL_SCANCODE_F5, SDLK_F5, KMOD_LCTRL), HostKey::Screenshot},
        {"right Ctrl+F5", Press(SDL_SCANCODE_F5, SDLK_F5, KMOD_RCTRL), HostKey::Screenshot},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Feed feed = Translate(c.Events);
        EXPECT_TRUE(feed.Words.empty());
        ASSERT_EQ(feed.Actions.size(), 1u);
        EXPECT_EQ(feed.Actions[0], c.Action);
    }
}

TEST(WindowKeys, BufferKeepsFifteenInOrderAndDropsTheRest) {
    KeyBuffer buffer;
    for (uint16_t i = 1; i <= 20; ++i) {
        EXPECT_EQ(buffer.Push(i), i <= 15) << i;
    }
    EXPECT_EQ(buffer.Size(), 15);
    uint16_t w;
    for (uint16_t i = 1; i <= 15; ++i) {
        ASSERT_TRUE(buffer.Pop(w));
        EXPECT_EQ(w, i);
    }
    EXPECT_FALSE(buffer.Pop(w));
}

TEST(WindowKeys, BufferStaysInOrderAcrossTheEndOfTheRing) {
    // Against a plain queue of at most 15: pushes and reads interleaved, many times round.
    KeyBuffer buffer;
    std::deque<uint16_t> model;
    uint32_t state = 12345;
    for (uint16_t i = 0; i < 2000; ++i) {
        state = state * 1103515245 + 12345;
        if ((state >> 16) % 3 != 0) {
            bool room = model.size() < 15;
            EXPECT_EQ(buffer.Push(i), room);
            if (room) {
                model.push_back(i);
            }
        } else {
            uint16_t w = 0;
            ASSERT_EQ(buffer.Pop(w), !model.empty());
            if (!model.empty()) {
                EXPECT_EQ(w, model.front());
                model.pop_front();
            }
        }
        ASSERT_EQ(buffer.Size(), static_cast<int>(model.size()));
    }
}

TEST(WindowKeys, TypedAheadKeysBeyondFifteenAreDropped) {
    std::vector<KeyEvent> events;
    const SDL_Scancode digits[] = {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4,
                                   SDL_SCANCODE_5};
    const char* texts[] = {"1", "2", "3", "4", "5"};
    for (int i = 0; i < 20; ++i) {
        auto press = Press(digits[i % 5], SDLK_1 + i % 5, 0, texts[i % 5]);
        events.insert(events.end(), press.begin(), press.end());
    }
    Feed feed = Translate(events);
    ASSERT_EQ(feed.Words.size(), 15u);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(feed.Words[i] & 0xFF, '1' + i % 5) << i;
        EXPECT_EQ(feed.Words[i] >> 8, 0x02 + i % 5) << i;
    }
}

TEST(WindowKeys, CodePage437) {
    struct Cp {
        char32_t Unicode;
        uint8_t Byte;
    };
    const Cp cases[] = {{U'A', 0x41}, {U'~', 0x7E}, {U'é', 0x82}, {U'ß', 0xE1},  {U'Ü', 0x9A},
                        {U'£', 0x9C}, {U'█', 0xDB}, {U'€', 0x00}, {U'\r', 0x00}, {0x7F, 0x00}};
    for (const Cp& c : cases) {
        EXPECT_EQ(Cp437FromUnicode(c.Unicode), c.Byte) << static_cast<uint32_t>(c.Unicode);
    }
}

} // namespace

} // namespace window
