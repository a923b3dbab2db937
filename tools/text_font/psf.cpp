// PC Screen Font parsing. Version 1: 4-byte header (36h 04h, mode, glyph height), 256 or 512
// glyphs, then optionally a table of UCS-2 characters per glyph, each list ended by FFFFh
// (FFFEh starts combining sequences, which a single character cell cannot use).
// Version 2: 32-byte header (magic 72h B5h 4Ah 86h, version, header size, flags, glyph count,
// bytes per glyph, height, width), glyphs, then the table in UTF-8, lists ended by FFh and
// sequences started by FEh.
#include "tools/text_font/psf.h"

#include "machine/cp437.h"

#include <map>

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

bool ReadGlyphs(const std::vector<uint8_t>& bytes, size_t at, uint32_t count, uint32_t size,
                ConsoleFont& font, std::string& error) {
    if (count == 0 || count > 65536 || size == 0 || at + uint64_t(count) * size > bytes.size()) {
        error = "glyph data runs past the end of the file";
        return false;
    }
    font.Glyphs.resize(count);
    for (uint32_t g = 0; g < count; ++g) {
        font.Glyphs[g].assign(bytes.begin() + at + g * size, bytes.begin() + at + (g + 1) * size);
    }
    font.Unicode.assign(count, {});
    return true;
}

void ReadTableUcs2(const std::vector<uint8_t>& bytes, size_t at, ConsoleFont& font) {
    size_t glyph = 0;
    bool sequence = false;
    for (; at + 1 < bytes.size() && glyph < font.Glyphs.size(); at += 2) {
        uint16_t c = static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
        if (c == 0xFFFF) {
            ++glyph;
            sequence = false;
        } else if (c == 0xFFFE) {
            sequence = true;
        } else if (!sequence) {
            font.Unicode[glyph].push_back(c);
        }
    }
}

void ReadTableUtf8(const std::vector<uint8_t>& bytes, size_t at, ConsoleFont& font) {
    size_t glyph = 0;
    bool sequence = false;
    while (at < bytes.size() && glyph < font.Glyphs.size()) {
        uint8_t b = bytes[at];
        if (b == 0xFF) {
            ++glyph;
            sequence = false;
            ++at;
            continue;
        }
        if (b == 0xFE) {
            sequence = true;
            ++at;
            continue;
        }
        int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        uint32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
        ++at;
        for (int i = 0; i < extra && at < bytes.size(); ++i, ++at) {
            c = c << 6 | (bytes[at] & 0x3F);
        }
        if (!sequence) {
            font.Unicode[glyph].push_back(c);
        }
    }
}

} // namespace

bool ParseConsoleFont(const std::vector<uint8_t>& bytes, ConsoleFont& font, std::string& error) {
    font = ConsoleFont{};
    if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {
        uint8_t mode = bytes[2];
        font.Width = 8;
        font.Height = bytes[3];
        if (!ReadGlyphs(bytes, 4, (mode & 0x01) ? 512 : 256, font.Height, font, error)) {
            return false;
        }
        font.HasTable = (mode & 0x06) != 0;
        if (font.HasTable) {
            ReadTableUcs2(bytes, 4 + font.Glyphs.size() * font.Height, font);
        }
        return true;
    }
    if (bytes.size() >= 32 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A &&
        bytes[3] == 0x86) {
        uint32_t headerSize = Le32(bytes, 8), flags = Le32(bytes, 12), count = Le32(bytes, 16);
        uint32_t size = Le32(bytes, 20);
        font.Height = static_cast<int>(Le32(bytes, 24));
        font.Width = static_cast<int>(Le32(bytes, 28));
        if (font.Width != 8 || size != static_cast<uint32_t>(font.Height)) {
            error = "only fonts 8 dots wide can be used";
            return false;
        }
        if (!ReadGlyphs(bytes, headerSize, count, size, font, error)) {
            return false;
        }
        font.HasTable = (flags & 0x01) != 0;
        if (font.HasTable) {
            ReadTableUtf8(bytes, headerSize + uint64_t(count) * size, font);
        }
        return true;
    }
    error = "not a PC Screen Font";
    return false;
}

std::vector<std::vector<uint8_t>> PlaceCp437(const ConsoleFont& font, std::vector<int>& missing) {
    std::map<uint32_t, size_t> byCharacter;
    for (size_t g = 0; g < font.Unicode.size(); ++g) {
        for (uint32_t c : font.Unicode[g]) {
            byCharacter.emplace(c, g); // the first glyph listing a character wins
        }
    }
    std::vector<std::vector<uint8_t>> placed(256, std::vector<uint8_t>(16, 0));
    missing.clear();
    for (int code = 0; code < 256; ++code) {
        long glyph = -1;
        if (!font.HasTable) {
            glyph = code < static_cast<int>(font.Glyphs.size()) ? code : -1;
        } else {
            auto it = byCharacter.find(Cp437Unicode[code]);
            for (int a = 0; it == byCharacter.end() && a < Cp437AlternateCount; ++a) {
                if (Cp437Alternates[a].Code == code) {
                    it = byCharacter.find(Cp437Alternates[a].Character);
                }
            }
            if (it != byCharacter.end()) {
                glyph = static_cast<long>(it->second);
            }
        }
        if (code == 0x00 && glyph < 0) {
            continue; // blank on the VGA too
        }
        if (glyph < 0) {
            missing.push_back(code);
            continue;
        }
        const std::vector<uint8_t>& rows = font.Glyphs[static_cast<size_t>(glyph)];
        for (int r = 0; r < 16 && r < static_cast<int>(rows.size()); ++r) {
            placed[code][r] = rows[r];
        }
    }
    return placed;
}
