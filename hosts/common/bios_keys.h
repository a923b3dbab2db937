// The PC BIOS keyboard service as both interactive hosts give it: the type-ahead buffer and
// the words (scan code << 8 | character) of keys in each shift state, in terms of the PC's
// own scan codes. Each host with keys maps its events to these (the window, the page); nothing
// here knows a host.
#pragma once

#include <cstdint>

// The BIOS keyboard buffer: 16 words in a ring of which one always stays free, so at most 15
// keystrokes wait; a keystroke that finds the ring full is dropped (the BIOS beeps then).
class KeyBuffer {
  public:
    static constexpr int Capacity = 15;
    // Called by the window's key translator and the page's key input (web_push_key); false when
    // the buffer was full and CODE was dropped.
    bool Push(uint16_t code);
    // Called by the host's key read; false when nothing waits.
    bool Pop(uint16_t& code);
    // Called by the host's waits; true when no keystroke waits.
    bool Empty() const { return count_ == 0; }
    // Called by the tests; the keystrokes waiting.
    int Size() const { return count_; }
    // Called by a host's wait that only a new key ends (a hold, a stop); drops what waits.
    void Clear() { head_ = count_ = 0; }

  private:
    uint16_t ring_[Capacity] = {};
    int head_ = 0;
    int count_ = 0;
};

// What a key press means to the host before the program sees anything.
enum class HostKey { None, ToggleFullscreen, Screenshot };

// The shift state a key's word depends on; Alt wins over Ctrl, Ctrl over Shift.
enum class KeyShift { Plain, Shifted, Control, Alt };

// Where a physical key sits: the words of the grey editing block and of the keypad digits
// (without Num Lock) are the same, but only the main block's digits have Alt words.
enum class KeyBlock { Main, Function, Editing, KeypadDigit, KeypadOther };

constexpr uint16_t KeyWord(uint8_t scan, uint8_t character) {
    return static_cast<uint16_t>(scan << 8 | character);
}

// Called by the translators; the word of a key without a character (F keys, editing keys,
// Esc, Enter, Backspace, Tab) with PC scan code SCAN in BLOCK and shift state SHIFT, or 0 when
// the key has a character of its own or the BIOS gives no word for it.
uint16_t FixedKeyWord(KeyBlock block, uint8_t scan, KeyShift shift);
// Called by the translators for Ctrl with a key: Ctrl+letter is the letter's control character
// (LETTER 0..25, -1 for a key that is no letter), the other keys the ASCII control characters
// of their US positions. 0 when Ctrl gives nothing with that key.
uint16_t ControlKeyWord(KeyBlock block, uint8_t scan, int letter);
// Called by the translators for Alt with a key: 0 then a scan code of the Alt state, or 0.
uint16_t AltKeyWord(KeyBlock block, uint8_t scan);

// Called by the translators of typed text; decodes one UTF-8 sequence at *P, advancing it;
// U+FFFD for a broken one.
char32_t NextCodePoint(const unsigned char*& p);
