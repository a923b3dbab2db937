// Writes the window icon: the title's "97" sprite, read from the title resource the build
// made, at the shape it is seen in the zoom (a sprite pixel there shows about 1.25 times as
// tall as wide, which the lettering is drawn for), area-filtered into a square with a
// transparent background. Outputs a PNG (also the web build's favicon), a C++ source with the
// same RGBA pixels for the program to link, and an enlarged preview on dark and light ground.
//
//   icon RES2_TITLE.bin ICON.png ICON.cpp
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/monitor.h"
#include "scenes/scene_data.h"

namespace {

constexpr int IconSize = 64;
constexpr int SmallSize = 32;
constexpr int Sprite = TitleSpriteCount - 1; // "97"
constexpr double PixelAspect = 1.25;
constexpr double Margin = 1.0; // pixels left clear on the wider side
constexpr int PaletteBytes = 768;

struct Rgba {
    int Size = 0;
    std::vector<uint8_t> Pixels; // R, G, B, A; rows top first
};

struct Sprite8 {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Index;
    uint8_t Rgb[256][3] = {};
};

bool ReadSprite(const std::string& path, Sprite8& sprite, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    uint32_t offset = PaletteBytes, total = PaletteBytes;
    for (int k = 0; k < TitleSpriteCount; ++k) {
        total += TitleSprites[k].Bytes();
        if (k < Sprite) {
            offset += TitleSprites[k].Bytes();
        }
    }
    if (bytes.size() != total) {
        error = path + ": " + std::to_string(bytes.size()) + " bytes, not the title's " +
                std::to_string(total);
        return false;
    }
    for (int e = 0; e < 256; ++e) {
        for (int c = 0; c < 3; ++c) {
            const uint8_t v = bytes[3 * e + 2 - c]; // stored blue, green, red
            if (v > 63) {
                error = path + ": palette entry " + std::to_string(e) + " is not 6-bit";
                return false;
            }
            sprite.Rgb[e][c] = DacTo8(v);
        }
    }
    sprite.Width = TitleSprites[Sprite].Width;
    sprite.Height = TitleSprites[Sprite].Height;
    sprite.Index.assign(bytes.begin() + offset,
                        bytes.begin() + offset + TitleSprites[Sprite].Bytes());
    return true;
}

// The sprite in a SIZE x SIZE square: every icon pixel the area-weighted mean of the sprite
// pixels under it, colour weighted by coverage, so the edges fade out instead of stepping.
Rgba Compose(const Sprite8& sprite, int size) {
    const double shownW = sprite.Width, shownH = sprite.Height * PixelAspect;
    const double scale = std::min((size - 2 * Margin) / shownW, (size - 2 * Margin) / shownH);
    const double sx = scale, sy = scale * PixelAspect; // icon pixels per sprite pixel
    const double left = (size - sprite.Width * sx) / 2, top = (size - sprite.Height * sy) / 2;
    Rgba icon;
    icon.Size = size;
    icon.Pixels.assign(static_cast<size_t>(size) * size * 4, 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // The icon pixel in sprite coordinates.
            const double x0 = (x - left) / sx, x1 = (x + 1 - left) / sx;
            const double y0 = (y - top) / sy, y1 = (y + 1 - top) / sy;
            double cover = 0, r = 0, g = 0, b = 0;
            for (int j = std::max(0, static_cast<int>(std::floor(y0)));
                 j < std::min(sprite.Height, static_cast<int>(std::ceil(y1))); ++j) {
                const double h = std::min(y1, j + 1.0) - std::max(y0, double(j));
                for (int i = std::max(0, static_cast<int>(std::floor(x0)));
                     i < std::min(sprite.Width, static_cast<int>(std::ceil(x1))); ++i) {
                    const uint8_t index = sprite.Index[static_cast<size_t>(j) * sprite.Width + i];
                    if (index == 0) {
                        continue; // colour 0 is the background the sprite is drawn over
                    }
                    const double a = h * (std::min(x1, i + 1.0) - std::max(x0, double(i)));
                    cover += a;
                    r += a * sprite.Rgb[index][0];
                    g += a * sprite.Rgb[index][1];
                    b += a * sprite.Rgb[index][2];
                }
            }
            const double area = (x1 - x0) * (y1 - y0);
            uint8_t* p = &icon.Pixels[(static_cast<size_t>(y) * size + x) * 4];
            if (cover > 0) {
                p[0] = static_cast<uint8_t>(std::lround(r / cover));
                p[1] = static_cast<uint8_t>(std::lround(g / cover));
                p[2] = static_cast<uint8_t>(std::lround(b / cover));
                p[3] = static_cast<uint8_t>(std::lround(std::min(1.0, cover / area) * 255));
            }
        }
    }
    return icon;
}

bool WritePngRgba(const std::string& path, int width, int height, const uint8_t* rgba) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    const bool ok = png_image_write_to_file(&image, path.c_str(), 0, rgba, 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

bool WriteSource(const std::string& path, const Rgba& icon) {
    std::ofstream out(path);
    out << "// Made by tools/icon from the title resource: the window icon, RGBA rows top first.\n"
        << "#include \"hosts/sdl/window_icon.h\"\n\n"
        << "const int WindowIconSize = " << icon.Size << ";\n"
        << "const uint8_t WindowIconRgba[" << icon.Pixels.size() << "] = {\n";
    for (size_t i = 0; i < icon.Pixels.size(); ++i) {
        out << (i % 16 == 0 ? "    " : " ") << int(icon.Pixels[i]) << ","
            << (i % 16 == 15 ? "\n" : "");
    }
    out << "};\n";
    return static_cast<bool>(out);
}

// Both sizes enlarged eightfold (nearest), each over dark and light ground, side by side.
bool WritePreview(const std::string& path, const Rgba& large, const Rgba& small) {
    constexpr int Zoom = 8;
    const int cell = large.Size * Zoom;
    const int width = 2 * cell, height = 2 * cell;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    const uint8_t grounds[2] = {0x20, 0xE8};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Rgba& icon = y < cell ? large : small;
            const int zoom = cell / icon.Size;
            const int ix = (x % cell) / zoom, iy = (y % cell) / zoom;
            const uint8_t* p = &icon.Pixels[(static_cast<size_t>(iy) * icon.Size + ix) * 4];
            const uint8_t ground = grounds[x / cell];
            uint8_t* o = &rgba[(static_cast<size_t>(y) * width + x) * 4];
            for (int c = 0; c < 3; ++c) {
                o[c] = static_cast<uint8_t>((p[c] * p[3] + ground * (255 - p[3]) + 127) / 255);
            }
            o[3] = 255;
        }
    }
    return WritePngRgba(path, width, height, rgba.data());
}

std::string Sibling(const std::string& path, const std::string& suffix) {
    const size_t dot = path.rfind('.');
    return (dot == std::string::npos ? path : path.substr(0, dot)) + suffix;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: icon RES2_TITLE.bin ICON.png ICON.cpp\n");
        return 64;
    }
    Sprite8 sprite;
    std::string error;
    if (!ReadSprite(argv[1], sprite, error)) {
        std::fprintf(stderr, "icon: %s\n", error.c_str());
        return 1;
    }
    const Rgba icon = Compose(sprite, IconSize), small = Compose(sprite, SmallSize);
    const std::string png = argv[2];
    if (!WritePngRgba(png, icon.Size, icon.Size, icon.Pixels.data()) ||
        !WritePngRgba(Sibling(png, "32.png"), small.Size, small.Size, small.Pixels.data()) ||
        !WritePreview(Sibling(png, "_preview.png"), icon, small) || !WriteSource(argv[3], icon)) {
        std::fprintf(stderr, "icon: cannot write the icon files\n");
        return 1;
    }
    return 0;
}
