// The keyboard of the window host: SDL key and text events become the words the PC BIOS
// keyboard service hands out (scan code << 8 | character), held in a type-ahead buffer of
// the BIOS's size (hosts/common/bios_keys.h). Pure logic over SDL's key types; nothing here
// needs a window.
#pragma once

#include <SDL_keyboard.h>

#include <cstdint>
#include <string>

#include "hosts/common/bios_keys.h"

// The PC (set 1, XT) scan code of the physical key SCAN, 0 for keys a PC keyboard lacks.
uint8_t PcScanCode(SDL_Scancode scan);

// Pairs SDL's two event streams the way the BIOS sees one keystroke. A printable key comes
// as a key-down (the physical key) and then a text event (the character the user's layout
// made of it, dead keys and AltGr included): the two together make one word. Keys without a
// character, Ctrl and Alt combinations and the editing keys are complete at the key-down,
// and any text the platform sends after them is not a second keystroke.
class KeyTranslator {
  public:
    explicit KeyTranslator(KeyBuffer& buffer) : buffer_(buffer) {}
    // Called on SDL_KEYDOWN (repeats included: the BIOS gets typematic repeats too).
    HostKey KeyDown(SDL_Scancode scan, SDL_Keycode sym, uint16_t mods);
    // Called on SDL_KEYUP.
    void KeyUp(SDL_Scancode scan);
    // Called on SDL_TEXTINPUT with its UTF-8 text.
    void TextInput(const char* utf8);

  private:
    // The last key-down, while its text may still come.
    struct Pending {
        bool Active = false;
        SDL_Scancode Scan = SDL_SCANCODE_UNKNOWN;
        uint8_t PcScan = 0;
        bool Complete = false; // its word is already in the buffer: swallow its text
        bool GotText = false;  // text came for it
        uint16_t Fallback = 0; // word to give when no text comes (AltGr that was plain Alt)
    };
    void Resolve();
    void Emit(uint16_t code) { buffer_.Push(code); }

    KeyBuffer& buffer_;
    Pending pending_;
};
