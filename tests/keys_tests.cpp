// The keyboard of both hosts: the window's SDL events and the page's keydowns give the same
// BIOS words (scan code << 8 | character): the layout's character with the key's scan code,
// control characters, 0 then a scan code for keys without a character. Host keys never reach
// the program, and the browser keeps its own shortcuts. Behind both: the BIOS's type-ahead
// buffer and code page 437.
#include <gtest/gtest.h>

#include <SDL_keycode.h>

#include <deque>
#include <string>
#include <vector>

#include "hosts/sdl/key_map.h"
#include "hosts/web/web_keys.h"
#include "machine/cp437.h"

namespace {

// --- The window: a key press comes as a key-down, the layout's text (if any) and a key-up.

struct SdlEvent {
    enum Kind { Down, Up, Text } What;
    SDL_Scancode Scan = SDL_SCANCODE_UNKNOWN;
    SDL_Keycode Sym = SDLK_UNKNOWN;
    uint16_t Mods = 0;
    const char* Utf8 = "";
};
using SdlEvents = std::vector<SdlEvent>;

SdlEvent Down(SDL_Scancode scan, SDL_Keycode sym, uint16_t mods = 0) {
    return {SdlEvent::Down, scan, sym, mods, ""};
}
SdlEvent Up(SDL_Scancode scan) {
    return {SdlEvent::Up, scan, SDLK_UNKNOWN, 0, ""};
}
SdlEvent Text(const char* utf8) {
    return {SdlEvent::Text, SDL_SCANCODE_UNKNOWN, SDLK_UNKNOWN, 0, utf8};
}
// A key press as the platform sends it: down, the layout's text (if any), up.
SdlEvents Press(SDL_Scancode scan, SDL_Keycode sym, uint16_t mods = 0, const char* text = nullptr) {
    SdlEvents events{Down(scan, sym, mods)};
    if (text) {
        events.push_back(Text(text));
    }
    events.push_back(Up(scan));
    return events;
}
SdlEvents Join(std::initializer_list<SdlEvents> parts) {
    SdlEvents all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// What the window made of EVENTS: the words in its buffer, and each key-down's host action.
struct WindowFeed {
    std::vector<uint16_t> Words;
    std::vector<HostKey> Actions;
};

WindowFeed Translate(const SdlEvents& events) {
    KeyBuffer buffer;
    KeyTranslator translator(buffer);
    WindowFeed feed;
    for (const SdlEvent& e : events) {
        switch (e.What) {
        case SdlEvent::Down:
            feed.Actions.push_back(translator.KeyDown(e.Scan, e.Sym, e.Mods));
            break;
        case SdlEvent::Up:
            translator.KeyUp(e.Scan);
            break;
        case SdlEvent::Text:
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

// --- The page: one keydown carries the physical key and the layout's character.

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
using DomKeys = std::vector<DomKeyDown>;

// --- One table for both.

// A host that gets no such events (the window has no "Process" key, the page no text without
// a keydown).
const SdlEvents NoWindowKey;
const DomKeys NoPageKey;

// How the page treats the row's keydowns: it takes them (keeps the browser from acting on
// them), or it leaves them to the browser and gives nothing, the row's words and host key then
// being the window's alone.
enum class Page { Takes, LeavesToBrowser };
// The hosts whose own key the row is: they act on it and give the program no word.
enum class HostKeyOf { Both, Window };

struct KeyRow {
    const char* Name;
    SdlEvents Window;
    DomKeys Keydowns;
    std::vector<uint16_t> Words; // the BIOS words, from each host the key reaches the program on
    HostKey Host = HostKey::None;
    HostKeyOf HostOf = HostKeyOf::Both;
    Page ForPage = Page::Takes;
};

const std::vector<KeyRow> KeyRows = {
    // Printable keys: the physical key's scan code with the layout's character.
    {"letter", Press(SDL_SCANCODE_N, SDLK_n, 0, "n"), {Key("KeyN", "n")}, {0x316E}},
    {"shifted letter",
     Press(SDL_SCANCODE_Y, SDLK_y, KMOD_LSHIFT, "Y"),
     {Key("KeyY", "Y", Shift)},
     {0x1559}},
    {"German Y key sits where Z is",
     Press(SDL_SCANCODE_Z, SDLK_y, 0, "y"),
     {Key("KeyZ", "y")},
     {0x2C79}},
    {"digit", Press(SDL_SCANCODE_5, SDLK_5, 0, "5"), {Key("Digit5", "5")}, {0x0635}},
    {"space", Press(SDL_SCANCODE_SPACE, SDLK_SPACE, 0, " "), {Key("Space", " ")}, {0x3920}},
    {"layout character of code page 437",
     Press(SDL_SCANCODE_SEMICOLON, 0xF6, 0, "ö"),
     {Key("Semicolon", "ö")},
     {0x2794}},
    {"character outside code page 437 gives nothing",
     Press(SDL_SCANCODE_E, SDLK_e, 0, "€"),
     {Key("KeyE", "€")},
     {}},
    {"AltGr character outside code page 437 (the window's mode key)",
     Press(SDL_SCANCODE_E, SDLK_e, KMOD_MODE, "€"),
     {Key("KeyE", "€", AltGr)},
     {}},
    {"AltGr types the layout's character",
     Press(SDL_SCANCODE_Q, SDLK_q, KMOD_RALT, "@"),
     {Key("KeyQ", "@", Ctrl | Alt | AltGr)},
     {0x1040}},
    {"key repeat gives a word per repeat",
     {Down(SDL_SCANCODE_A, SDLK_a), Text("a"), Down(SDL_SCANCODE_A, SDLK_a), Text("a"),
      Up(SDL_SCANCODE_A)},
     {Key("KeyA", "a"), Key("KeyA", "a")},
     {0x1E61, 0x1E61}},
    {"dead key waits for its letter",
     Press(SDL_SCANCODE_EQUALS, 0xB4),
     {Key("Equal", "Dead")},
     {},
     HostKey::None,
     HostKeyOf::Both,
     Page::LeavesToBrowser},
    {"dead key then letter: one composed character",
     Join({Press(SDL_SCANCODE_EQUALS, 0xB4), Press(SDL_SCANCODE_E, SDLK_e, 0, "é")}),
     {Key("KeyE", "é")},
     {0x1282}},
    {"text without a key (input method)", {Text("ä")}, NoPageKey, {0x0084}},
    {"an input method's key",
     NoWindowKey,
     {Key("KeyA", "Process")},
     {},
     HostKey::None,
     HostKeyOf::Both,
     Page::LeavesToBrowser},
    {"a text of two characters: only the first has the key",
     Press(SDL_SCANCODE_A, SDLK_a, 0, "ab"),
     NoPageKey,
     {0x1E61, 0x0062}},
    // Keys with a fixed character.
    {"Enter", Press(SDL_SCANCODE_RETURN, SDLK_RETURN), {Key("Enter", "Enter")}, {0x1C0D}},
    {"keypad Enter",
     Press(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER),
     {Key("NumpadEnter", "Enter")},
     {0x1C0D}},
    {"Esc", Press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE), {Key("Escape", "Escape")}, {0x011B}},
    {"Backspace",
     Press(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE),
     {Key("Backspace", "Backspace")},
     {0x0E08}},
    {"Tab", Press(SDL_SCANCODE_TAB, SDLK_TAB, 0, "\t"), {Key("Tab", "Tab")}, {0x0F09}},
    {"Shift+Tab",
     Press(SDL_SCANCODE_TAB, SDLK_TAB, KMOD_LSHIFT),
     {Key("Tab", "Tab", Shift)},
     {0x0F00}},
    // Ctrl: control characters, by the letter the layout puts on the key.
    {"Ctrl+C", Press(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), {Key("KeyC", "c", Ctrl)}, {0x2E03}},
    {"right Ctrl+A", Press(SDL_SCANCODE_A, SDLK_a, KMOD_RCTRL), {Key("KeyA", "a", Ctrl)}, {0x1E01}},
    {"Ctrl+Shift+Z",
     Press(SDL_SCANCODE_Z, SDLK_z, KMOD_LCTRL | KMOD_LSHIFT),
     {Key("KeyZ", "Z", Ctrl | Shift)},
     {0x2C1A}},
    {"Ctrl wins over Shift",
     Press(SDL_SCANCODE_Q, SDLK_q, KMOD_LCTRL | KMOD_LSHIFT),
     {Key("KeyQ", "Q", Ctrl | Shift)},
     {0x1011}},
    {"Ctrl+Z on a German layout",
     Press(SDL_SCANCODE_Y, SDLK_z, KMOD_LCTRL),
     {Key("KeyY", "z", Ctrl)},
     {0x151A}},
    {"Ctrl on a Cyrillic layout: the letter of the position",
     Press(SDL_SCANCODE_C, 0x441, KMOD_LCTRL),
     {Key("KeyC", "с", Ctrl)},
     {0x2E03}},
    {"Ctrl+[ is ESC",
     Press(SDL_SCANCODE_LEFTBRACKET, SDLK_LEFTBRACKET, KMOD_LCTRL),
     {Key("BracketLeft", "[", Ctrl)},
     {0x1A1B}},
    {"Ctrl+Enter",
     Press(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL),
     {Key("Enter", "Enter", Ctrl)},
     {0x1C0A}},
    {"Ctrl+1 gives nothing",
     Press(SDL_SCANCODE_1, SDLK_1, KMOD_LCTRL),
     {Key("Digit1", "1", Ctrl)},
     {}},
    {"Ctrl+2 is the character 0",
     Press(SDL_SCANCODE_2, SDLK_2, KMOD_LCTRL),
     {Key("Digit2", "2", Ctrl)},
     {0x0300}},
    {"Ctrl+Break is character 3",
     Press(SDL_SCANCODE_PAUSE, SDLK_PAUSE, KMOD_LCTRL),
     {Key("Pause", "Cancel", Ctrl)},
     {0x0003}},
    {"Pause alone gives nothing",
     Press(SDL_SCANCODE_PAUSE, SDLK_PAUSE),
     {Key("Pause", "Pause")},
     {}},
    // Alt: 0 and the key's scan code; the text X11 sends with it is no second key.
    {"Alt+X", Press(SDL_SCANCODE_X, SDLK_x, KMOD_LALT, "x"), {Key("KeyX", "x", Alt)}, {0x2D00}},
    {"right Alt without text is Alt",
     Press(SDL_SCANCODE_X, SDLK_x, KMOD_RALT),
     NoPageKey,
     {0x2D00}},
    {"Alt+1", Press(SDL_SCANCODE_1, SDLK_1, KMOD_LALT, "1"), {Key("Digit1", "1", Alt)}, {0x7800}},
    {"Alt+=",
     Press(SDL_SCANCODE_EQUALS, SDLK_EQUALS, KMOD_LALT),
     {Key("Equal", "=", Alt)},
     {0x8300}},
    {"Alt+Esc",
     Press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_LALT),
     {Key("Escape", "Escape", Alt)},
     {0x0100}},
    // Keys without a character: 0 and a scan code per shift state.
    {"F1", Press(SDL_SCANCODE_F1, SDLK_F1), {Key("F1", "F1")}, {0x3B00}},
    {"F10", Press(SDL_SCANCODE_F10, SDLK_F10), {Key("F10", "F10")}, {0x4400}},
    {"F11: the browser's fullscreen",
     Press(SDL_SCANCODE_F11, SDLK_F11),
     {Key("F11", "F11")},
     {0x8500},
     HostKey::None,
     HostKeyOf::Both,
     Page::LeavesToBrowser},
    {"F12: the browser's developer tools",
     Press(SDL_SCANCODE_F12, SDLK_F12),
     {Key("F12", "F12")},
     {0x8600},
     HostKey::None,
     HostKeyOf::Both,
     Page::LeavesToBrowser},
    {"Shift+F1", Press(SDL_SCANCODE_F1, SDLK_F1, KMOD_LSHIFT), {Key("F1", "F1", Shift)}, {0x5400}},
    {"Ctrl+F2", Press(SDL_SCANCODE_F2, SDLK_F2, KMOD_LCTRL), {Key("F2", "F2", Ctrl)}, {0x5F00}},
    {"Ctrl+F10",
     Press(SDL_SCANCODE_F10, SDLK_F10, KMOD_LCTRL),
     {Key("F10", "F10", Ctrl)},
     {0x6700}},
    {"Alt+F2", Press(SDL_SCANCODE_F2, SDLK_F2, KMOD_LALT), {Key("F2", "F2", Alt)}, {0x6900}},
    {"F5", Press(SDL_SCANCODE_F5, SDLK_F5), {Key("F5", "F5")}, {0x3F00}},
    {"Alt+F5", Press(SDL_SCANCODE_F5, SDLK_F5, KMOD_LALT), {Key("F5", "F5", Alt)}, {0x6C00}},
    {"Alt+F10", Press(SDL_SCANCODE_F10, SDLK_F10, KMOD_LALT), {Key("F10", "F10", Alt)}, {0x7100}},
    {"Shift+F12",
     Press(SDL_SCANCODE_F12, SDLK_F12, KMOD_RSHIFT),
     {Key("F12", "F12", Shift)},
     {0x8800},
     HostKey::None,
     HostKeyOf::Both,
     Page::LeavesToBrowser},
    {"Up", Press(SDL_SCANCODE_UP, SDLK_UP), {Key("ArrowUp", "ArrowUp")}, {0x4800}},
    {"Down", Press(SDL_SCANCODE_DOWN, SDLK_DOWN), {Key("ArrowDown", "ArrowDown")}, {0x5000}},
    {"Left", Press(SDL_SCANCODE_LEFT, SDLK_LEFT), {Key("ArrowLeft", "ArrowLeft")}, {0x4B00}},
    {"Right", Press(SDL_SCANCODE_RIGHT, SDLK_RIGHT), {Key("ArrowRight", "ArrowRight")}, {0x4D00}},
    {"Home", Press(SDL_SCANCODE_HOME, SDLK_HOME), {Key("Home", "Home")}, {0x4700}},
    {"End", Press(SDL_SCANCODE_END, SDLK_END), {Key("End", "End")}, {0x4F00}},
    {"PgUp", Press(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP), {Key("PageUp", "PageUp")}, {0x4900}},
    {"PgDn", Press(SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN), {Key("PageDown", "PageDown")}, {0x5100}},
    {"Ins", Press(SDL_SCANCODE_INSERT, SDLK_INSERT), {Key("Insert", "Insert")}, {0x5200}},
    {"Del, whose SDL key code looks printable",
     Press(SDL_SCANCODE_DELETE, SDLK_DELETE),
     {Key("Delete", "Delete")},
     {0x5300}},
    {"Ctrl+Left",
     Press(SDL_SCANCODE_LEFT, SDLK_LEFT, KMOD_LCTRL),
     {Key("ArrowLeft", "ArrowLeft", Ctrl)},
     {0x7300}},
    {"Ctrl+PgUp",
     Press(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_LCTRL),
     {Key("PageUp", "PageUp", Ctrl)},
     {0x8400}},
    // The keypad follows Num Lock.
    {"keypad 7 with Num Lock",
     Press(SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_NUM, "7"),
     {Key("Numpad7", "7")},
     {0x4737}},
    {"keypad 7 without Num Lock",
     Press(SDL_SCANCODE_KP_7, SDLK_KP_7),
     {Key("Numpad7", "Home")},
     {0x4700}},
    {"Shift+keypad 8 with Num Lock",
     Press(SDL_SCANCODE_KP_8, SDLK_KP_8, KMOD_NUM | KMOD_LSHIFT),
     {Key("Numpad8", "ArrowUp", Shift)},
     {0x4800}},
    {"keypad 5 without Num Lock gives nothing",
     Press(SDL_SCANCODE_KP_5, SDLK_KP_5),
     {Key("Numpad5", "Clear")},
     {}},
    {"keypad minus",
     Press(SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, 0, "-"),
     {Key("NumpadSubtract", "-")},
     {0x4A2D}},
    {"Ctrl+keypad Home",
     Press(SDL_SCANCODE_KP_7, SDLK_KP_7, KMOD_LCTRL | KMOD_NUM),
     {Key("Numpad7", "Home", Ctrl)},
     {0x7700}},
    // Modifiers alone are no keystroke.
    {"Shift, Ctrl, Alt, Caps Lock alone",
     Join({Press(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT), Press(SDL_SCANCODE_RCTRL, SDLK_RCTRL),
           Press(SDL_SCANCODE_LALT, SDLK_LALT), Press(SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK)}),
     {Key("ShiftLeft", "Shift", Shift), Key("ControlRight", "Control", Ctrl),
      Key("AltLeft", "Alt", Alt), Key("CapsLock", "CapsLock")},
     {},
     HostKey::None,
     HostKeyOf::Both,
     Page::LeavesToBrowser},
    {"AltGr alone",
     Press(SDL_SCANCODE_RALT, SDLK_RALT, KMOD_RALT),
     {Key("AltRight", "AltGraph", AltGr)},
     {},
     HostKey::None,
     HostKeyOf::Both,
     Page::LeavesToBrowser},
    {"a word per key, in order",
     Join({Press(SDL_SCANCODE_N, SDLK_n, 0, "n"), Press(SDL_SCANCODE_F1, SDLK_F1),
           Press(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE)}),
     {Key("KeyN", "n"), Key("F1", "F1"), Key("Escape", "Escape")},
     {0x316E, 0x3B00, 0x011B}},
    // Host keys, and the browser's own.
    {"Alt+Enter toggles fullscreen",
     Press(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LALT),
     {Key("Enter", "Enter", Alt)},
     {},
     HostKey::ToggleFullscreen},
    {"right Alt+Enter too",
     Press(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_RALT),
     NoPageKey,
     {},
     HostKey::ToggleFullscreen},
    {"Alt+keypad Enter too",
     Press(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, KMOD_LALT),
     {Key("NumpadEnter", "Enter", Alt)},
     {},
     HostKey::ToggleFullscreen},
    {"PrtScr: the window's screenshot",
     Press(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN),
     {Key("PrintScreen", "PrintScreen")},
     {},
     HostKey::Screenshot,
     HostKeyOf::Window,
     Page::LeavesToBrowser},
    {"Alt+PrtScr (SysRq)",
     Press(SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN, KMOD_LALT),
     {Key("PrintScreen", "PrintScreen", Alt)},
     {},
     HostKey::Screenshot,
     HostKeyOf::Window,
     Page::LeavesToBrowser},
    // Desktops often take PrtScr for themselves; Ctrl+F5 is the screenshot key they leave
    // alone, which the page has no use for and gives the program.
    {"Ctrl+F5",
     Press(SDL_SCANCODE_F5, SDLK_F5, KMOD_LCTRL),
     {Key("F5", "F5", Ctrl)},
     {0x6200},
     HostKey::Screenshot,
     HostKeyOf::Window},
    {"right Ctrl+F5",
     Press(SDL_SCANCODE_F5, SDLK_F5, KMOD_RCTRL),
     NoPageKey,
     {},
     HostKey::Screenshot,
     HostKeyOf::Window},
    {"Cmd+R reloads the page",
     NoWindowKey,
     {Key("KeyR", "r", Meta)},
     {},
     HostKey::None,
     HostKeyOf::Both,
     Page::LeavesToBrowser},
    {"a key a PC lacks",
     Press(SDL_SCANCODE_VOLUMEUP, SDLK_VOLUMEUP),
     {Key("AudioVolumeUp", "AudioVolumeUp")},
     {},
     HostKey::None,
     HostKeyOf::Both,
     Page::LeavesToBrowser},
};

// Each row's words, or its host key, from one host.
void ExpectFromHost(const KeyRow& row, bool hostKey, const std::vector<uint16_t>& words,
                    const std::vector<HostKey>& actions) {
    EXPECT_EQ(words, hostKey ? std::vector<uint16_t>{} : row.Words);
    EXPECT_EQ(actions, hostKey ? std::vector<HostKey>{row.Host} : std::vector<HostKey>{});
}

TEST(Keys, BothHostsGiveTheTablesWords) {
    for (const KeyRow& row : KeyRows) {
        SCOPED_TRACE(row.Name);
        const bool hostKey = row.Host != HostKey::None;
        if (!row.Window.empty()) { // not NoWindowKey
            SCOPED_TRACE("the window");
            const WindowFeed feed = Translate(row.Window);
            std::vector<HostKey> actions;
            for (HostKey a : feed.Actions) {
                if (a != HostKey::None) {
                    actions.push_back(a);
                }
            }
            ExpectFromHost(row, hostKey, feed.Words, actions);
        }
        if (!row.Keydowns.empty()) { // not NoPageKey
            SCOPED_TRACE("the page");
            const bool takes = row.ForPage == Page::Takes;
            std::vector<uint16_t> words;
            std::vector<HostKey> actions;
            for (const DomKeyDown& e : row.Keydowns) {
                const DomKeyAction a = TranslateKeyDown(e);
                EXPECT_EQ(a.Taken, takes) << e.Code;
                if (a.Word) {
                    words.push_back(a.Word);
                }
                if (a.Host != HostKey::None) {
                    actions.push_back(a.Host);
                }
            }
            if (takes) {
                ExpectFromHost(row, hostKey && row.HostOf == HostKeyOf::Both, words, actions);
            } else {
                EXPECT_TRUE(words.empty());
                EXPECT_TRUE(actions.empty());
            }
        }
    }
}

TEST(PageKeys, EveryCodeOfTheTableHasItsBlock) {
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

TEST(KeyBuffer, KeepsFifteenInOrderAndDropsTheRest) {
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

TEST(KeyBuffer, StaysInOrderAcrossTheEndOfTheRing) {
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
    SdlEvents events;
    const SDL_Scancode digits[] = {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4,
                                   SDL_SCANCODE_5};
    const char* texts[] = {"1", "2", "3", "4", "5"};
    for (int i = 0; i < 20; ++i) {
        auto press = Press(digits[i % 5], SDLK_1 + i % 5, 0, texts[i % 5]);
        events.insert(events.end(), press.begin(), press.end());
    }
    WindowFeed feed = Translate(events);
    ASSERT_EQ(feed.Words.size(), 15u);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(feed.Words[i] & 0xFF, '1' + i % 5) << i;
        EXPECT_EQ(feed.Words[i] >> 8, 0x02 + i % 5) << i;
    }
}

TEST(Keys, CodePage437) {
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
