// Colour images of the generators and their 256-colour, 6-bit end products.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gen {

// A colour with components 0..1 in display (gamma-encoded) intensity, as the DAC takes it.
struct Rgb {
    double r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator-(Rgb a, Rgb b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b};
}
inline Rgb operator*(Rgb a, double k) {
    return {a.r * k, a.g * k, a.b * k};
}
inline Rgb operator*(Rgb a, Rgb b) {
    return {a.r * b.r, a.g * b.g, a.b * b.b};
}
Rgb MixRgb(Rgb a, Rgb b, double t);
Rgb ClampRgb(Rgb c);
Rgb Hex(uint32_t rrggbb); // 0xRRGGBB as 8-bit components
// Screen blend: brightens A by B without passing white.
Rgb Screen(Rgb a, Rgb b);

struct Image {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
    Rgb& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    const Rgb& At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// 256 entries of red, green, blue, each 0..63.
struct Palette6 {
    uint8_t rgb[256][3] = {};
    Rgb Colour(int i) const { return {rgb[i][0] / 63.0, rgb[i][1] / 63.0, rgb[i][2] / 63.0}; }
    void Set(int i, int r, int g, int b);
    int LargestValue() const;
};

// A bitmap of palette indices, row by row from the top.
struct Indexed {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    Indexed() = default;
    Indexed(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
    uint8_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Checks that a finished resource has what the program relies on: entry 0 black and a
// largest palette component of exactly LARGEST. Prints what is wrong, prefixed by TOOL.
bool CheckPalette(const char* tool, const Palette6& palette, int largest);
// True when no pixel of BITMAP on its outermost rows and columns differs from 0.
bool BorderIsZero(const Indexed& bitmap);

// A resource's bytes: the palette in stored order (blue, green, red per entry), then the
// bitmaps back to back. Called by WriteResource and the invitation maker.
std::vector<uint8_t> ResourceBytes(const Palette6& palette,
                                   const std::vector<const Indexed*>& bitmaps);
// Writes a resource: the palette in stored order (blue, green, red per entry), then the
// bitmaps back to back. Returns false when the file cannot be written.
bool WriteResource(const std::string& path, const Palette6& palette,
                   const std::vector<const Indexed*>& bitmaps);

// Writes BITMAP as an RGB PNG of OUT_W x OUT_H pixels (nearest-neighbour scaling, so the
// preview can show the monitor's pixel aspect), 6-bit colour widened as the monitor does.
bool WritePreview(const std::string& path, const Indexed& bitmap, const Palette6& palette, int outW,
                  int outH);
// Writes a true-colour image the same way, for comparison with its palette version.
bool WriteImagePreview(const std::string& path, const Image& image, int outW, int outH);
// The output path with its extension replaced: ("x/res1.bin", "_shown.png") -> "x/res1_shown.png".
std::string SiblingPath(const std::string& output, const std::string& suffix);

// Supersamples SHADE (a function of continuous coordinates, pixel (x, y) spanning
// [x, x+1) x [y, y+1)) on an N x N grid per pixel into a W x H image.
template <class F> Image Render(int w, int h, int n, F shade) {
    Image image(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgb sum;
            for (int j = 0; j < n; ++j) {
                for (int i = 0; i < n; ++i) {
                    sum = sum + shade(x + (i + 0.5) / n, y + (j + 0.5) / n);
                }
            }
            image.At(x, y) = sum * (1.0 / (n * n));
        }
    }
    return image;
}

} // namespace gen
