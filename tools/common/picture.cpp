#include "tools/common/picture.h"

#include <cstdio>

#include "tools/common/gen_math.h"

namespace gen {

// T is not clamped: 0 gives A, 1 gives B, and values outside 0..1 extrapolate past them.
Rgb MixRgb(Rgb a, Rgb b, double t) {
    return a + (b - a) * t;
}
Rgb ClampRgb(Rgb c) {
    return {Clamp01(c.r), Clamp01(c.g), Clamp01(c.b)};
}
Rgb Hex(uint32_t v) {
    return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0};
}
// Inputs are clamped first because two components above 1 would make both factors negative and
// their product would darken the result. Example: 0.5 over 0.5 gives 1 - 0.5 * 0.5 = 0.75.
Rgb Screen(Rgb a, Rgb b) {
    a = ClampRgb(a);
    b = ClampRgb(b);
    return {1 - (1 - a.r) * (1 - b.r), 1 - (1 - a.g) * (1 - b.g), 1 - (1 - a.b) * (1 - b.b)};
}

void Palette6::Set(int i, int r, int g, int b) {
    rgb[i][0] = static_cast<uint8_t>(r);
    rgb[i][1] = static_cast<uint8_t>(g);
    rgb[i][2] = static_cast<uint8_t>(b);
}

int Palette6::LargestValue() const {
    int m = 0;
    for (const auto& e : rgb) {
        for (uint8_t c : e) {
            m = c > m ? c : m;
        }
    }
    return m;
}

bool CheckPalette(const char* tool, const Palette6& palette, int largest) {
    bool ok = true;
    if (palette.rgb[0][0] || palette.rgb[0][1] || palette.rgb[0][2]) {
        std::fprintf(stderr, "%s: palette entry 0 is not black\n", tool);
        ok = false;
    }
    // The match is exact, so a palette that is too dark fails just like one that is too bright.
    // Both checks run, so one call can report both faults.
    if (palette.LargestValue() != largest) {
        std::fprintf(stderr, "%s: largest palette value %d, not %d\n", tool, palette.LargestValue(),
                     largest);
        ok = false;
    }
    return ok;
}

bool BorderIsZero(const Indexed& bitmap) {
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            bool edge = x == 0 || y == 0 || x == bitmap.width - 1 || y == bitmap.height - 1;
            if (edge && bitmap.At(x, y) != 0) {
                return false;
            }
        }
    }
    return true;
}

std::vector<uint8_t> ResourceBytes(const Palette6& palette,
                                   const std::vector<const Indexed*>& bitmaps) {
    std::vector<uint8_t> bytes;
    for (const auto& e : palette.rgb) {
        bytes.push_back(e[2]);
        bytes.push_back(e[1]);
        bytes.push_back(e[0]);
    }
    for (const Indexed* b : bitmaps) {
        bytes.insert(bytes.end(), b->pixels.begin(), b->pixels.end());
    }
    return bytes;
}

bool WriteResource(const std::string& path, const Palette6& palette,
                   const std::vector<const Indexed*>& bitmaps) {
    const std::vector<uint8_t> bytes = ResourceBytes(palette, bitmaps);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

std::string SiblingPath(const std::string& output, const std::string& suffix) {
    size_t slash = output.find_last_of('/');
    size_t dot = output.find_last_of('.');
    // A dot before the last slash belongs to a directory: "out.d/res1" gets the suffix appended
    // instead of being cut at "out".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return output + suffix;
    }
    return output.substr(0, dot) + suffix;
}

} // namespace gen
