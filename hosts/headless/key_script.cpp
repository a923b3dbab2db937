// The capture tool's key script, turned into the codes the PC BIOS keyboard service gives:
// scan code << 8 | character, with the scan codes of the US keyboard layout.
#include <cctype>
#include <cstring>

#include "hosts/headless/headless_host.h"

namespace {

struct NamedKey {
    const char* Name;
    uint16_t Code;
};

// Keys without a character carry 0 in the low byte and arrive as two reads. Ctrl+Break gives
// 0000h on a real BIOS; with break handling off the run time hands it on as code 3, so it is
// delivered as 3 here.
const NamedKey NamedKeys[] = {
    {"esc", 0x011B},       {"enter", 0x1C0D}, {"space", 0x3920},  {"tab", 0x0F09},
    {"backspace", 0x0E08}, {"comma", 0x332C}, {"ctrl+c", 0x2E03}, {"ctrl+break", 0x0003},
    {"f1", 0x3B00},        {"f2", 0x3C00},    {"f3", 0x3D00},     {"f4", 0x3E00},
    {"f5", 0x3F00},        {"f6", 0x4000},    {"f7", 0x4100},     {"f8", 0x4200},
    {"f9", 0x4300},        {"f10", 0x4400},   {"f11", 0x8500},    {"f12", 0x8600},
    {"up", 0x4800},        {"down", 0x5000},  {"left", 0x4B00},   {"right", 0x4D00},
    {"home", 0x4700},      {"end", 0x4F00},   {"pgup", 0x4900},   {"pgdn", 0x5100},
    {"ins", 0x5200},       {"del", 0x5300},
};

// Scan codes of the printable keys, unshifted and shifted character on the same key.
struct KeyRow {
    uint8_t FirstScan;
    const char* Plain;
    const char* Shifted;
};
const KeyRow KeyRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};

uint16_t PrintableCode(char c) {
    for (const KeyRow& row : KeyRows) {
        for (const char* set : {row.Plain, row.Shifted}) {
            if (const char* at = std::strchr(set, c)) {
                return static_cast<uint16_t>((row.FirstScan + (at - set)) << 8 |
                                             static_cast<uint8_t>(c));
            }
        }
    }
    return static_cast<uint8_t>(c);
}

bool KeyCode(const std::string& token, uint16_t& code) {
    if (token.size() == 1) {
        char c = token[0];
        if (c <= ' ' || c > '~' || c == ',') {
            return false;
        }
        code = PrintableCode(c);
        return true;
    }
    std::string lower;
    for (char c : token) {
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const NamedKey& key : NamedKeys) {
        if (lower == key.Name) {
            code = key.Code;
            return true;
        }
    }
    return false;
}

constexpr unsigned long MaxRepeat = 100000;

} // namespace

std::string KeyScriptNames() {
    std::string names;
    for (const NamedKey& key : NamedKeys) {
        names += (names.empty() ? "" : ", ") + std::string(key.Name);
    }
    return names;
}

bool ParseKeyScript(const std::string& spec, std::vector<uint16_t>& keys, std::string& error) {
    keys.clear();
    if (spec.empty()) {
        return true;
    }
    size_t start = 0;
    while (true) {
        size_t end = spec.find(',', start);
        std::string token = spec.substr(start, end == std::string::npos ? end : end - start);
        std::string key = token;
        unsigned long repeat = 1;
        // "*" alone is the star key; "**3" three stars.
        size_t star = token.rfind('*');
        if (star != std::string::npos && star > 0) {
            std::string count = token.substr(star + 1);
            bool digits = !count.empty() && count.size() <= 6;
            for (char c : count) {
                digits = digits && std::isdigit(static_cast<unsigned char>(c));
            }
            repeat = digits ? std::stoul(count) : 0;
            if (!digits || repeat < 1 || repeat > MaxRepeat) {
                error = "bad repeat count in key token \"" + token + "\" (1.." +
                        std::to_string(MaxRepeat) + ")";
                return false;
            }
            key = token.substr(0, star);
        }
        uint16_t code = 0;
        if (!KeyCode(key, code)) {
            error = token.empty() ? "empty key token" : "unknown key \"" + key + "\"";
            return false;
        }
        keys.insert(keys.end(), repeat, code);
        if (end == std::string::npos) {
            return true;
        }
        start = end + 1;
    }
}
