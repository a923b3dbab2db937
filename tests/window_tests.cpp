// The window host's own logic, without a window: SDL key events to BIOS key words, the
// type-ahead buffer, screenshot names and where the 4:3 picture goes in a window; and the
// window program as started where it cannot open one: its options and its word on a missing
// display.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "hosts/common/frame_scale.h"
#include "hosts/sdl/key_map.h"
#include "hosts/sdl/screenshot_name.h"
#include "hosts/sdl/stop_text.h"
#include "machine/cp437.h"
#include "machine/monitor.h"

namespace {

// Tests the window host's parts by calling them directly, then the built program as a child
// process. Scripted KeyEvents, put together by Press and Join, are replayed by Translate through a
// KeyTranslator into a KeyBuffer, and the words and host actions that come out are compared with
// tables. Stop texts, code page 437, screenshot names and picture fitting are checked by plain
// calls. The last tests use StartProgram, which forks, runs the program in TOVRA_BUILD_DIR without
// the caller's display settings and collects its output and exit status, so the program must have
// been built first.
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
    // The text event comes between down and up because the translator joins the two: the scan code
    // is known from the key down, the character from the text. Without text, as for F1 or a dead
    // key, just down and up are sent.
    if (text) {
        events.push_back(Text(text));
    }
    events.push_back(Up(scan));
    return events;
}

// Actions gets one entry per key down, HostKey::None included, so its size counts key downs and
// not host keys.
struct Feed {
    std::vector<uint16_t> Words;
    std::vector<HostKey> Actions;
};

// Uses a new buffer and translator per call, so no held key or pending text leaks from one case
// into the next. The buffer is read after the last event, so a list that produces more words than
// the buffer holds loses the later ones.
Feed Translate(const std::vector<KeyEvent>& events) {
    KeyBuffer buffer;
    // The translator writes into this buffer, so the buffer is declared first and outlives it.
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
    // Pop sets w when it returns true, and returns false once the buffer is empty.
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

// Puts several presses into one list so that they share a translator. The dead key case depends on
// this: the first press gives no word, and the text of the second, "é", is joined with the scan
// code of E to make 0x1282.
std::vector<KeyEvent> Join(std::initializer_list<std::vector<KeyEvent>> parts) {
    std::vector<KeyEvent> all;
    for (const auto& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// An empty word list means that the events give nothing. Right Alt has two meanings, told apart by
// what follows the key down: with text "@" the Q key gives 0x1040, while X without text gives
// 0x2D00 like left Alt. Shift with Num Lock cancels the digit, so keypad 8 gives 0x4800 and not a
// character. Ctrl goes by the key code and not the position: on a German layout SDLK_z sits at
// scan code 0x15 and gives character 26, 0x151A.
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
        // A key that belongs to the program must not trigger something in the host as well.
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
        // A host key has to do both: give no word to the program and report its action once. F5
        // and Alt+F5 are in KeyCases with words of their own, so Ctrl is what turns F5 into a host
        // key.
        EXPECT_TRUE(feed.Words.empty());
        // Stops the test before Actions[0] is read from an empty list.
        ASSERT_EQ(feed.Actions.size(), 1u);
        EXPECT_EQ(feed.Actions[0], c.Action);
    }
}

TEST(WindowStop, AMissingFileSaysWhereItWasLookedForAndHowToRun) {
    // An empty file name means that nothing is missing, and the result is empty too.
    EXPECT_EQ(MissingFileLine("", "/home/u"), "");
    EXPECT_EQ(MissingFileLine("tovrainv.exe", "/home/u/src"),
              "tovrainv: tovrainv.exe was looked for in /home/u/src and is not there; run the "
              "program where it was built: cd build && ./tovrainv.exe");
}

TEST(WindowStop, LinesBreakAtSpacesWithinTheScreen) {
    struct Case {
        const char* Name;
        std::string Text;
        size_t Columns;
        std::vector<std::string> Lines;
    };
    // As wide as the screen exactly: the newline after it must not leave an extra empty line.
    const std::string eighty(80, 'x');
    // A newline ends a line and does not begin another, so "a\n\nb\n" is three lines. With 5
    // columns "aaa bbb ccc" is cut back to the space after "aaa", as "aaa b" would split a word.
    // "abcdefgh" has no space to go back to and is cut after "abcde"; the remaining "fgh ij" is 6
    // wide, so "ij" moves to a line of its own.
    const Case cases[] = {
        {"a stop message",
         "Runtime error 002 at DF04:002A.\n",
         80,
         {"Runtime error 002 at DF04:002A."}},
        {"an empty line kept", "a\n\nb\n", 80, {"a", "", "b"}},
        {"no line break at the end", "a", 80, {"a"}},
        {"a line that fills the screen", eighty + "\n", 80, {eighty}},
        {"broken at the last space", "aaa bbb ccc", 5, {"aaa", "bbb", "ccc"}},
        {"spaces at a break dropped", "aaa   bbb", 5, {"aaa", "bbb"}},
        {"a word longer than a line cut", "abcdefgh ij", 5, {"abcde", "fgh", "ij"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ScreenLines(c.Text, c.Columns), c.Lines);
    }
    // The message is longer than 80 characters as one string, so this checks the real text through
    // the real breaking.
    for (const std::string& line : ScreenLines(MissingFileLine("tovra.mod", "/a/b/c"))) {
        EXPECT_LE(line.size(), 80u) << line;
    }
}

// A full buffer refuses the new key and keeps the old ones: 1 to 15 are accepted, 16 to 20 make
// Push return false, and reading gives 1 to 15 in order. A read from an empty buffer returns
// false.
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
    // A fixed start value makes the mix of pushes and reads the same on each run, so a failure can
    // be repeated.
    uint32_t state = 12345;
    for (uint16_t i = 0; i < 2000; ++i) {
        state = state * 1103515245 + 12345;
        // Uses the upper bits because the low bits of this kind of generator repeat in short
        // cycles. Two outcomes in three are pushes, so the buffer tends to fill up and the refusal
        // at 15 is exercised as well.
        if ((state >> 16) % 3 != 0) {
            bool room = model.size() < 15;
            // A refused push still uses up its i, so the stored values have gaps but stay
            // distinct, and a lost or swapped entry shows up as a wrong value.
            EXPECT_EQ(buffer.Push(i), room);
            if (room) {
                model.push_back(i);
            }
        } else {
            uint16_t w = 0;
            // Stops at the first disagreement, since buffer and model would be out of step from
            // there on.
            ASSERT_EQ(buffer.Pop(w), !model.empty());
            if (!model.empty()) {
                EXPECT_EQ(w, model.front());
                model.pop_front();
            }
        }
        ASSERT_EQ(buffer.Size(), static_cast<int>(model.size()));
    }
}

// Sends 20 presses with no read in between, the digits 1 to 5 four times over. The first 15 words
// must survive: number 0 is 0x0231 for "1" and number 14 is 0x0635 for "5".
TEST(WindowKeys, TypedAheadKeysBeyondFifteenAreDropped) {
    std::vector<KeyEvent> events;
    const SDL_Scancode digits[] = {SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3, SDL_SCANCODE_4,
                                   SDL_SCANCODE_5};
    const char* texts[] = {"1", "2", "3", "4", "5"};
    for (int i = 0; i < 20; ++i) {
        // The key codes of the digits are consecutive, so SDLK_1 + i % 5 matches digits[i % 5].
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

// A result of 0 means that there is no character for the code point. The carriage return and 0x7F
// give 0 as well, so control characters that arrive as text do not count as characters.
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

// Gives each test a directory of its own. The process id and the test name are part of its name,
// so tests running at the same time do not see each other's files.
class ScreenshotNames : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tovra-shots-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left behind.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // One test takes the write permission away, and entries cannot be deleted from a directory
        // without it, so it is given back before the removal.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir_);
    }
    void Touch(const std::string& name, const std::string& content) {
        // The temporary stream is closed at the end of the statement, so the content is on file
        // when Touch returns.
        std::ofstream(dir_ / name) << content;
    }
    std::filesystem::path dir_;
};

// Starts with numbers 1 and 3 in use and asks for three names. Number 1 is skipped and 2 is given,
// 3 is skipped and 4 is given, then 5. The contents of the two old files are read back to show
// that trying their numbers did not touch them.
TEST_F(ScreenshotNames, CountUpAndNeverOverwrite) {
    Touch("tovrainv-0001.png", "old one");
    Touch("tovrainv-0003.png", "old three");
    int next = 1;
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        names.push_back(
            std::filesystem::path(ReserveScreenshotName(dir_.string(), next)).filename());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"tovrainv-0002.png", "tovrainv-0004.png",
                                               "tovrainv-0005.png"}));
    std::ifstream one(dir_ / "tovrainv-0001.png"), three(dir_ / "tovrainv-0003.png");
    std::string a, b;
    std::getline(one, a);
    std::getline(three, b);
    EXPECT_EQ(a, "old one");
    EXPECT_EQ(b, "old three");
    // The test never writes this file, so asking for a name also creates it. That is what keeps
    // the name from being given out twice.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "tovrainv-0005.png"));
}

TEST_F(ScreenshotNames, UnwritableDirectoryGivesNoName) {
    if (::geteuid() == 0) {
        // root writes anywhere; a missing directory fails the same way
        int next = 1;
        EXPECT_EQ(ReserveScreenshotName((dir_ / "missing").string(), next), "");
        return;
    }
    // Reading and searching stay allowed, so creating a file is the one thing that fails.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_exec);
    int next = 1;
    EXPECT_EQ(ReserveScreenshotName(dir_.string(), next), "");
}

TEST(WindowFit, FourThreeLetterboxed) {
    struct FitCase {
        int W, H;
        FitRect Want;
    };
    // The larger 4:3 rectangle that fits is centred, with fractions cut off. For 1000x500 the
    // width is 500 * 4 / 3 = 666 and the left edge (1000 - 666) / 2 = 167. For 800x1000 the width
    // is the limit: height 800 * 3 / 4 = 600, top edge (1000 - 600) / 2 = 200. A window without
    // width gives an empty rectangle.
    const FitCase cases[] = {
        {960, 720, {0, 0, 960, 720}},     {1920, 1080, {240, 0, 1440, 1080}},
        {1000, 500, {167, 0, 666, 500}},  {800, 1000, {0, 200, 800, 600}},
        {1600, 1200, {0, 0, 1600, 1200}}, {641, 480, {0, 0, 640, 480}},
        {0, 480, {0, 0, 0, 0}},
    };
    for (const FitCase& c : cases) {
        FitRect r = FitFourThree(c.W, c.H);
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        EXPECT_EQ(r.X, c.Want.X);
        EXPECT_EQ(r.Y, c.Want.Y);
        EXPECT_EQ(r.W, c.Want.W);
        EXPECT_EQ(r.H, c.Want.H);
        // Rounding must go down, or the picture would stick out of the window by a pixel.
        EXPECT_LE(r.X + r.W, c.W);
        EXPECT_LE(r.Y + r.H, c.H);
    }
}

TEST(WindowFit, PrescaleLeavesLessThanTwiceToTheFilter) {
    struct ScaleCase {
        int Source, Target, Factor;
    };
    // The factor is the whole part of target / source, but at least 1. 400 to 1080 gives 2, which
    // leaves 1080 / 800 = 1.35 to the filter; 720 to 1439 still gives 1, and 1440 is the first
    // size to give 2. A target smaller than the source, 320 to 200, stays at 1.
    const ScaleCase cases[] = {{320, 960, 3},  {400, 720, 1},  {720, 960, 1},  {400, 1200, 3},
                               {320, 1600, 5}, {720, 1439, 1}, {720, 1440, 2}, {320, 200, 1},
                               {320, 320, 1},  {400, 1080, 2}};
    for (const ScaleCase& c : cases) {
        EXPECT_EQ(PrescaleFactor(c.Source, c.Target), c.Factor) << c.Source << " to " << c.Target;
    }
}

// --- the program started from a shell ----------------------------------------------------

extern "C" char** environ;

// The defaults describe a run that never took place. Status also stays -1 when a signal ends the
// program by itself; Stopped is false then, which tells the two apart.
struct Started {
    int Status = -1;      // the exit status; -1 when it was stopped
    bool Stopped = false; // still running when stopped (the bound passed, or UNTIL showed)
    std::string Out, Err;
    double Seconds = 0;
};

// Runs tovrainv.exe in the build directory with ARGS, in this process's environment without
// any display and with SET (NAME=VALUE) added, for at most BOUND seconds, or until its
// standard output holds UNTIL.
Started StartProgram(const std::vector<std::string>& args, const std::vector<std::string>& set,
                     double bound, const std::string& until = "") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        const std::string name = v.substr(0, v.find('='));
        // A desktop session running the tests would otherwise lend its display to the program. The
        // whole name is compared, so variables that merely begin alike are kept. SET is added
        // afterwards and can put one of these back.
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER" &&
            name != "XDG_RUNTIME_DIR") {
            env.push_back(v);
        }
    }
    env.insert(env.end(), set.begin(), set.end());
    // These hold pointers into the strings of env and argsCopy, so both vectors must be complete
    // before the pointers are taken: growing them later could move the strings.
    std::vector<char*> envp, argv;
    for (std::string& v : env) {
        envp.push_back(v.data());
    }
    // execve finds the end of both lists by a null pointer.
    envp.push_back(nullptr);
    // Relative to the build directory, so it is found because the child changes directory before
    // execve.
    std::string program = "./tovrainv.exe";
    argv.push_back(program.data());
    std::vector<std::string> argsCopy = args;
    for (std::string& a : argsCopy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    Started run;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        ADD_FAILURE() << "no pipe";
        return run;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    // The child sends its output into the pipes and then closes its spare copies of them, so that
    // the program holds no further ends.
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        if (chdir(TOVRA_BUILD_DIR) == 0) {
            execve(argv[0], argv.data(), envp.data());
        }
        // Reached when the directory or the program is missing. _exit leaves at once, without
        // running the test process's exit handlers or flushing its copied output buffers a second
        // time. The caller sees this as status 127.
        _exit(127);
    }
    // The parent has to give up its write ends. While one stays open, read never reports the end
    // of the output and the loop below would run until the bound.
    close(out[1]);
    close(err[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&run.Out, &run.Err};
    int open = 2;
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Ends when both streams are closed, when the bound has passed or when UNTIL has shown up. The
    // search goes over all the output so far, so a text split between two reads is found too.
    while (open > 0 && elapsed() < bound &&
           (until.empty() || run.Out.find(until) == std::string::npos)) {
        // Waits at most 50 ms, so the bound is looked at regularly even when the program is
        // silent. A wait broken by a signal is simply tried again.
        if (poll(fds, 2, 50) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP without POLLIN. Reading on either still fetches
            // what is left, and the read that gives 0 marks the end.
            if (fds[i].revents & (POLLIN | POLLHUP)) {
                char buffer[4096];
                ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    into[i]->append(buffer, static_cast<size_t>(n));
                } else {
                    // poll skips entries with a negative descriptor, so the closed stream does not
                    // wake it again. The descriptor itself is still held in out or err and is
                    // closed at the end.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    int status = 0;
    // With WNOHANG a result of 0 means that the child has not ended yet. If it has, this call has
    // already fetched its status and must not be repeated.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        // With both streams closed the program is normally just about to exit, so it is waited for
        // and not killed, and its own exit status is kept.
        if (open > 0) { // output still open: it still runs
            run.Stopped = true;
            kill(pid, SIGKILL);
        }
        // Also needed after the kill, so that no zombie process remains.
        waitpid(pid, &status, 0);
    }
    run.Seconds = elapsed();
    if (!run.Stopped && WIFEXITED(status)) {
        run.Status = WEXITSTATUS(status);
    }
    close(out[0]);
    close(err[0]);
    return run;
}

TEST(WindowProgram, OptionsInformOrRefuseAndNeverStartTheShow) {
    struct OptionCase {
        std::vector<std::string> Args;
        int Status;
        std::vector<std::string> Out, Err; // texts each must hold; none at all: must be empty
    };
    const std::vector<std::string> help = {"usage: tovrainv.exe [--fullscreen]",
                                           "Alt+Enter",
                                           "Esc",
                                           "PrtScr",
                                           "tovrainv.exe",
                                           "tovra.mod",
                                           "current directory",
                                           "tovrainv-capture --video show.mp4"};
    const std::vector<std::string> version = {"tovrainv 1."};
    // --help wins even over an unknown option, but a stray argument is refused even when --version
    // comes first. An empty argument counts as a stray one.
    const OptionCase cases[] = {
        {{"--help"}, 0, help, {}},
        {{"-h"}, 0, help, {}},
        {{"--fullscreen", "--help"}, 0, help, {}},
        {{"--bogus", "--help"}, 0, help, {}},
        {{"--version"}, 0, version, {}},
        {{"--fullscreen", "--version"}, 0, version, {}},
        {{"--bogus"}, 64, {}, {"tovrainv: unknown option --bogus (--help lists the options)\n"}},
        {{"-x"}, 64, {}, {"unknown option -x"}},
        {{"show.mp4"}, 64, {}, {"unexpected argument \"show.mp4\""}},
        {{""}, 64, {}, {"unexpected argument \"\""}},
        {{"--fullscreen=yes"}, 64, {}, {"--fullscreen takes no value"}},
        {{"--help=all"}, 64, {}, {"--help takes no value"}},
        {{"--version", "--fullscreen", "extra"}, 64, {}, {"unexpected argument \"extra\""}},
    };
    for (const OptionCase& c : cases) {
        std::string line;
        for (const std::string& a : c.Args) {
            // The brackets keep an empty argument visible in the failure text.
            line += " [" + a + "]";
        }
        SCOPED_TRACE("tovrainv.exe" + line);
        Started run = StartProgram(c.Args, {}, 10);
        // A run that had to be stopped has no exit status, and the checks below would say nothing
        // about the options.
        ASSERT_FALSE(run.Stopped);
        EXPECT_EQ(run.Status, c.Status);
        // Standard output and standard error go through the same checks. An empty list demands
        // silence on that stream, so help must not write to the error stream and a refusal must
        // not write to the output.
        for (const auto& [want, got] : {std::pair{&c.Out, &run.Out}, std::pair{&c.Err, &run.Err}}) {
            if (want->empty()) {
                EXPECT_EQ(*got, "");
            }
            for (const std::string& text : *want) {
                EXPECT_NE(got->find(text), std::string::npos) << "missing: " << text << "\n"
                                                              << *got;
            }
        }
        EXPECT_EQ(run.Out.find("Party Invitation"), std::string::npos);
        if (c.Status != 0) {
            // One newline means that the refusal is a single complete line.
            EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        }
    }
}

TEST(WindowProgram, WithoutADisplayOneLineSaysHowToRecordInstead) {
    // No X server, no Wayland compositor: SDL would fall back to a driver that shows nothing.
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("tovra-run-" + std::to_string(::getpid()));
    // The directory exists but holds no compositor socket, which is a different situation from the
    // variable not being set at all.
    std::filesystem::create_directories(empty);
    struct NoDisplayCase {
        const char* Name;
        std::vector<std::string> Args, Set;
    };
    const NoDisplayCase cases[] = {
        {"no runtime directory (as over a bare ssh)", {}, {}},
        {"a runtime directory without a compositor", {}, {"XDG_RUNTIME_DIR=" + empty.string()}},
        {"asked for fullscreen", {"--fullscreen"}, {"XDG_RUNTIME_DIR=" + empty.string()}},
    };
    for (const NoDisplayCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The bound only keeps a faulty program from hanging the suite.
        Started run = StartProgram(c.Args, c.Set, 20);
        EXPECT_FALSE(run.Stopped) << "still waiting after " << run.Seconds << " s";
        EXPECT_NE(run.Status, 0);
        EXPECT_EQ(run.Out, ""); // the dialogue never began
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        // rfind with position 0 can match just at the start, so this tests how the message begins.
        EXPECT_EQ(run.Err.rfind("tovrainv: needs a display", 0), 0u) << run.Err;
        EXPECT_NE(run.Err.find("./tovrainv-capture --video show.mp4"), std::string::npos);
        // Puts the time taken into the test report; no limit is checked on it.
        RecordProperty(std::string("seconds, ") + c.Name, std::to_string(run.Seconds));
    }
    std::filesystem::remove_all(empty);
}

TEST(WindowProgram, ADriverThatShowsNothingRunsWhenNamed) {
    // Whoever names SDL's offscreen driver wants no display: the dialogue starts.
    Started run = StartProgram({}, {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, 20,
                               "Do you have a Sound Blaster?");
    // Being stopped is the success here: the question has appeared while the program was still
    // running, and StartProgram ends it at that point. The dummy audio driver spares the test a
    // sound device.
    EXPECT_TRUE(run.Stopped);
    EXPECT_EQ(run.Out.rfind("Party Invitation by Brastel.\n", 0), 0u) << run.Out;
    EXPECT_EQ(run.Err.find("needs a display"), std::string::npos) << run.Err;
}

} // namespace
