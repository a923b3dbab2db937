// The physical keys of the DOM's KeyboardEvent.code as PC (set 1, XT) scan codes.
#include <cstring>

#include "hosts/web/web_keys.h"

namespace {

// Turns a browser's physical key name into a scan code and a keyboard block, by a linear search of
// a constant table. TranslateKeyDown asks for this place first, then picks the BIOS word from
// scan, block and shift state together. The scan alone is not enough, since several keys share
// one.
struct CodeEntry {
    const char* Code;
    // The set 1 code without its E0 prefix, so the right Ctrl has the same 0x1D as the left.
    uint8_t Scan;
    KeyBlock Block;
};

// The block separates keys of equal scan: for 0x48, Numpad8 typing "8" gives 0x4838, while ArrowUp
// has no character and gives 0x4800.
constexpr KeyBlock M = KeyBlock::Main, F = KeyBlock::Function, E = KeyBlock::Editing,
                   D = KeyBlock::KeypadDigit, P = KeyBlock::KeypadOther;

// Names are unique, so the order of rows does not affect the result. Function rows must keep to
// scans FunctionIndex knows (3Bh to 44h, 57h, 58h), or FixedKeyWord gives 0 for them.
constexpr CodeEntry Codes[] = {
    {"Escape", 0x01, M},
    {"Digit1", 0x02, M},
    {"Digit2", 0x03, M},
    {"Digit3", 0x04, M},
    {"Digit4", 0x05, M},
    {"Digit5", 0x06, M},
    {"Digit6", 0x07, M},
    {"Digit7", 0x08, M},
    {"Digit8", 0x09, M},
    {"Digit9", 0x0A, M},
    {"Digit0", 0x0B, M},
    {"Minus", 0x0C, M},
    {"Equal", 0x0D, M},
    {"Backspace", 0x0E, M},
    {"Tab", 0x0F, M},
    {"KeyQ", 0x10, M},
    {"KeyW", 0x11, M},
    {"KeyE", 0x12, M},
    {"KeyR", 0x13, M},
    {"KeyT", 0x14, M},
    {"KeyY", 0x15, M},
    {"KeyU", 0x16, M},
    {"KeyI", 0x17, M},
    {"KeyO", 0x18, M},
    {"KeyP", 0x19, M},
    {"BracketLeft", 0x1A, M},
    {"BracketRight", 0x1B, M},
    {"Enter", 0x1C, M},
    {"ControlLeft", 0x1D, M},
    {"KeyA", 0x1E, M},
    {"KeyS", 0x1F, M},
    {"KeyD", 0x20, M},
    {"KeyF", 0x21, M},
    {"KeyG", 0x22, M},
    {"KeyH", 0x23, M},
    {"KeyJ", 0x24, M},
    {"KeyK", 0x25, M},
    {"KeyL", 0x26, M},
    {"Semicolon", 0x27, M},
    {"Quote", 0x28, M},
    {"Backquote", 0x29, M},
    {"ShiftLeft", 0x2A, M},
    {"Backslash", 0x2B, M},
    {"KeyZ", 0x2C, M},
    {"KeyX", 0x2D, M},
    {"KeyC", 0x2E, M},
    {"KeyV", 0x2F, M},
    {"KeyB", 0x30, M},
    {"KeyN", 0x31, M},
    {"KeyM", 0x32, M},
    {"Comma", 0x33, M},
    {"Period", 0x34, M},
    {"Slash", 0x35, M},
    {"ShiftRight", 0x36, M},
    {"NumpadMultiply", 0x37, P},
    {"AltLeft", 0x38, M},
    {"Space", 0x39, M},
    {"CapsLock", 0x3A, M},
    {"F1", 0x3B, F},
    {"F2", 0x3C, F},
    {"F3", 0x3D, F},
    {"F4", 0x3E, F},
    {"F5", 0x3F, F},
    {"F6", 0x40, F},
    {"F7", 0x41, F},
    {"F8", 0x42, F},
    {"F9", 0x43, F},
    {"F10", 0x44, F},
    {"NumLock", 0x45, M},
    {"ScrollLock", 0x46, M},
    {"Numpad7", 0x47, D},
    {"Numpad8", 0x48, D},
    {"Numpad9", 0x49, D},
    {"NumpadSubtract", 0x4A, P},
    {"Numpad4", 0x4B, D},
    {"Numpad5", 0x4C, D},
    {"Numpad6", 0x4D, D},
    {"NumpadAdd", 0x4E, P},
    {"Numpad1", 0x4F, D},
    {"Numpad2", 0x50, D},
    {"Numpad3", 0x51, D},
    {"Numpad0", 0x52, D},
    {"NumpadDecimal", 0x53, D},
    {"IntlBackslash", 0x56, M},
    {"F11", 0x57, F},
    {"F12", 0x58, F},
    {"NumpadEnter", 0x1C, P},
    {"ControlRight", 0x1D, M},
    {"NumpadDivide", 0x35, P},
    {"PrintScreen", 0x37, M},
    {"AltRight", 0x38, M},
    {"Home", 0x47, E},
    {"ArrowUp", 0x48, E},
    {"PageUp", 0x49, E},
    {"ArrowLeft", 0x4B, E},
    {"ArrowRight", 0x4D, E},
    {"End", 0x4F, E},
    {"ArrowDown", 0x50, E},
    {"PageDown", 0x51, E},
    {"Insert", 0x52, E},
    {"Delete", 0x53, E},
};

} // namespace

// The match is exact and case-sensitive, and does not depend on the layout.
DomKeyPlace PlaceOfDomCode(const std::string& code) {
    for (const CodeEntry& e : Codes) {
        if (code == e.Code) {
            return {e.Scan, e.Block};
        }
    }
    // Scan 0 in the main block. Such a key can still type: with "a" as its character,
    // TranslateKeyDown gives 0x0061, but with Alt it gives no word.
    return {};
}
