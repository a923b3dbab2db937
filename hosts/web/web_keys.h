// The keyboard of the browser host: keydown events become the words the PC BIOS keyboard
// service hands out (hosts/common/bios_keys.h). Plain C++ over the event's fields, so the
// page's glue hands them over and the rules are tested natively.
#pragma once

#include <cstdint>
#include <string>

#include "hosts/common/bios_keys.h"

// The fields of a KeyboardEvent that decide its word.
struct DomKeyDown {
    std::string Code; // the physical key: "KeyA", "Digit1", "Numpad7", "F1", ...
    std::string Key;  // what the layout makes of it (UTF-8): "a", "é", "Enter", "Dead", ...
    bool Ctrl = false, Alt = false, Shift = false, Meta = false;
    bool AltGraph = false; // getModifierState("AltGraph")
};

struct DomKeyAction {
    HostKey Host = HostKey::None;
    bool Taken = false; // the page must not act on the key (preventDefault)
    uint16_t Word = 0;  // the BIOS word for the program, 0 for none
};

// Called by web_keydown (web_host.cpp) for the page's keydown handler; what the key press
// means.
DomKeyAction TranslateKeyDown(const DomKeyDown& event);

// Where the physical key CODE sits on a PC keyboard: its PC (set 1) scan code, 0 for keys a
// PC keyboard lacks, and its block.
struct DomKeyPlace {
    uint8_t Scan = 0;
    KeyBlock Block = KeyBlock::Main;
};
// Called by TranslateKeyDown; the place of the physical key CODE (web_key_codes.cpp's table).
DomKeyPlace PlaceOfDomCode(const std::string& code);
