// Writes the title resource: a palette whose largest value is 62 and four sprites that read
// "THE", "TOVRA", "PARTY", "97" in bevelled chrome letters with a neon rim, extruded
// towards the lower right. The sprites are seen magnified up to thirtyfold, so the letters
// are mapped to the palette without dither: smooth ramps, hard edges.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/gen_math.h"
#include "tools/common/lettering.h"
#include "tools/common/picture.h"
#include "tools/common/quantize.h"

using namespace gen;

namespace {

struct SpriteSpec {
    const char* text;
    int width, height;
    double tracking;
    // Size of the largest zoom frame, for the preview and for the pixel aspect.
    int lastWidth, lastHeight;
};

constexpr SpriteSpec Sprites[] = {
    {"THE", 91, 34, 0.15, 1798, 338},
    {"TOVRA", 154, 33, 0.12, 3038, 338},
    {"PARTY", 158, 33, 0.15, 3158, 338},
    {"97", 53, 33, 0.09, 1038, 338},
};

// Every sprite is seen mostly zoomed to about the shape of its last frame: in the 320x100
// mode a pixel is 2.4 times as tall as wide, so a sprite pixel shows about 1.23 times as
// tall as wide there. The letters are drawn for that aspect.
double PixelAspect(const SpriteSpec& s) {
    double pixelW = static_cast<double>(s.lastWidth) / s.width * (4.0 / 3.0 * 400 / 320);
    double pixelH = static_cast<double>(s.lastHeight) / s.height * 4.0;
    return pixelH / pixelW;
}

// Extrusion direction (cap units) and rim widths.
constexpr double DepthX = 0.05, DepthY = 0.1;
constexpr int DepthSteps = 16;
constexpr double Bevel = 0.06, Rim = 0.055;

struct Shading {
    Rgb colour;
    bool ink; // false: background, colour 0
};

// Chrome: sky above the horizon line, warm ground below, as a mirror of a sunset.
Rgb FaceColour(double v) {
    if (v < 0.52) {
        double t = SmoothStep(0.0, 0.52, v);
        return MixRgb(MixRgb(Hex(0x16206e), Hex(0x3f8fe8), SmoothStep(0.0, 0.7, t)), Hex(0xe8f6ff),
                      SmoothStep(0.55, 1.0, t));
    }
    double t = SmoothStep(0.52, 1.0, v);
    Rgb low = MixRgb(Hex(0x4a1060), Hex(0xd2306e), SmoothStep(0.0, 0.55, t));
    return MixRgb(low, Hex(0xffc65a), SmoothStep(0.45, 1.0, t));
}

class SpritePainter {
  public:
    explicit SpritePainter(const SpriteSpec& spec) : line_{spec.text, spec.tracking} {
        aspect_ = PixelAspect(spec);
        // Fit cap height and width (with the extrusion and rim) into the sprite, 1 px margin.
        double capByHeight = (spec.height - 2.0) / (1.0 + DepthY + 2 * Rim);
        double capByWidth = (spec.width - 2.0) / ((line_.Width() + DepthX + 2 * Rim) * aspect_);
        cap_ = std::min(capByHeight, capByWidth);
        double textW = (line_.Width() + DepthX) * cap_ * aspect_;
        double textH = (1.0 + DepthY) * cap_;
        left_ = (spec.width - textW) / 2;
        top_ = (spec.height - textH) / 2;
    }

    // Shade at sprite position (px, py), continuous.
    Shading At(double px, double py) const {
        double x = (px - left_) / (cap_ * aspect_), y = (py - top_) / cap_;
        double face = line_.Distance(x, y);
        if (face < 0) {
            return {FaceShade(x, y, face), true};
        }
        // Side walls: the face seen displaced backwards along the depth. The nearest of
        // the displaced faces also gives the distance to the whole silhouette.
        double silhouette = face;
        for (int k = 1; k <= DepthSteps; ++k) {
            double t = static_cast<double>(k) / DepthSteps;
            double d = line_.Distance(x - DepthX * t, y - DepthY * t);
            if (d < 0) {
                return {WallShade(x - DepthX * t, y - DepthY * t, t), true};
            }
            silhouette = std::min(silhouette, d);
        }
        if (silhouette < Rim) {
            // Neon rim, brightest at the letter, fading a little outwards.
            double t = silhouette / Rim;
            return {MixRgb(Hex(0xff5ad0), Hex(0xa01890), t), true};
        }
        return {Rgb{}, false};
    }

  private:
    struct Normal {
        double x, y;
    };

    // Outward unit normal of the letter outline nearest to (x, y).
    Normal Outward(double x, double y) const {
        const double e = 0.004;
        double gx = line_.Distance(x + e, y) - line_.Distance(x - e, y);
        double gy = line_.Distance(x, y + e) - line_.Distance(x, y - e);
        double n = std::sqrt(gx * gx + gy * gy);
        return n > 0 ? Normal{gx / n, gy / n} : Normal{0, -1};
    }

    Rgb FaceShade(double x, double y, double d) const {
        Rgb c = FaceColour(y);
        double depth = -d; // distance inside
        if (depth < Bevel) {
            // Bevel falling away to the outline, lit from the upper left. Its faces come in
            // three tones only, so they read as flat facets.
            Normal n = Outward(x, y);
            double lit = n.x * -0.55 + n.y * -0.83; // -1..1
            if (lit > 0.35) {
                c = MixRgb(c, Hex(0xffffff), 0.7);
            } else if (lit > -0.35) {
                c = MixRgb(c, Hex(0xffffff), 0.2);
            } else {
                c = MixRgb(c, Hex(0x4a0c5a), 0.6);
            }
        }
        return c;
    }

    Rgb WallShade(double x, double y, double t) const {
        Normal n = Outward(x, y);
        // Walls facing down are in shadow, walls facing right catch some light.
        double side = Clamp01(0.5 + 0.5 * n.x - 0.2 * n.y);
        Rgb near = MixRgb(Hex(0x3a0c5c), Hex(0x9a2c9c), side);
        Rgb far = MixRgb(Hex(0x14042a), Hex(0x40105a), side);
        return MixRgb(near, far, t);
    }

    TextLine line_;
    double aspect_, cap_, left_, top_;
};

struct Sprite {
    Image colour;
    std::vector<bool> ink;
};

Sprite PaintSprite(const SpriteSpec& spec) {
    SpritePainter painter(spec);
    Sprite s{Image(spec.width, spec.height), std::vector<bool>(spec.width * spec.height)};
    // One sample at each pixel's centre: every pixel belongs wholly to one part of the
    // letter (face, bevel, wall, rim or background), which keeps edges and bands crisp
    // at any magnification.
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x) {
            Shading sh = painter.At(x + 0.5, y + 0.5);
            s.ink[y * spec.width + x] = sh.ink;
            s.colour.At(x, y) = sh.ink ? sh.colour : Rgb{};
        }
    }
    return s;
}

// The 320x100 screen with SPRITE drawn centred at W x H, as the zoom draws it, shown
// at the monitor's 4:3.
void WriteZoomPreview(const std::string& path, const Indexed& sprite, const Palette6& palette,
                      int w, int h) {
    Indexed screen(320, 100);
    int x0 = 160 - w / 2, y0 = 50 - h / 2;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 320; ++x) {
            int dx = x - x0, dy = y - y0;
            if (dx >= 0 && dx < w && dy >= 0 && dy < h) {
                screen.At(x, y) = sprite.At(dx * sprite.width / w, dy * sprite.height / h);
            }
        }
    }
    WritePreview(path, screen, palette, 960, 720);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: title OUTPUT\n");
        return 64;
    }
    std::string output = argv[1];

    std::vector<Sprite> sprites;
    std::vector<Sample> samples;
    for (const SpriteSpec& spec : Sprites) {
        sprites.push_back(PaintSprite(spec));
        const Sprite& s = sprites.back();
        for (size_t i = 0; i < s.ink.size(); ++i) {
            if (s.ink[i]) {
                samples.push_back({s.colour.pixels[i], 1.0});
            }
        }
    }

    Palette6 palette; // entry 0 stays black
    SlotRoles roles;
    roles.fill(Slot::Free);
    roles[0] = Slot::Reserved; // the background; no letter pixel takes it
    FitPalette(samples, roles, 62, palette);
    // The brightest highlight is exactly 62: lift the brightest component if the fit fell short.
    if (palette.LargestValue() < 62) {
        int best = 1, comp = 0;
        for (int e = 1; e < 256; ++e) {
            for (int k = 0; k < 3; ++k) {
                if (palette.rgb[e][k] > palette.rgb[best][comp]) {
                    best = e;
                    comp = k;
                }
            }
        }
        palette.rgb[best][comp] = 62;
    }

    std::vector<Indexed> bitmaps;
    for (size_t k = 0; k < sprites.size(); ++k) {
        const Sprite& s = sprites[k];
        Indexed b = Dither(s.colour, palette, roles, std::vector<double>(s.ink.size(), 0.0));
        for (size_t i = 0; i < s.ink.size(); ++i) {
            if (!s.ink[i]) {
                b.pixels[i] = 0;
            }
        }
        bitmaps.push_back(b);
    }

    std::vector<const Indexed*> parts;
    for (const Indexed& b : bitmaps) {
        parts.push_back(&b);
    }
    bool ok = CheckPalette("title", palette, 62);
    for (size_t k = 0; k < std::size(Sprites); ++k) { // one bitmap a sprite
        // The zoom draws whole sprites: letters touching the edge would smear its border.
        if (!BorderIsZero(bitmaps[k])) {
            std::fprintf(stderr, "title: \"%s\" does not fit its sprite\n", Sprites[k].text);
            ok = false;
        }
    }
    if (!ok) {
        return 1;
    }
    if (!WriteResource(output, palette, parts)) {
        std::fprintf(stderr, "title: cannot write %s\n", output.c_str());
        return 1;
    }
    for (size_t k = 0; k < bitmaps.size(); ++k) {
        const SpriteSpec& spec = Sprites[k];
        std::string n = std::to_string(k + 1);
        double aspect = PixelAspect(spec);
        int scale = 8;
        WritePreview(SiblingPath(output, "_sprite" + n + ".png"), bitmaps[k], palette,
                     spec.width * scale, static_cast<int>(spec.height * scale * aspect + 0.5));
        WriteZoomPreview(SiblingPath(output, "_zoom" + n + "_mid.png"), bitmaps[k], palette,
                         spec.lastWidth / 8, spec.lastHeight / 8);
        WriteZoomPreview(SiblingPath(output, "_zoom" + n + "_last.png"), bitmaps[k], palette,
                         spec.lastWidth, spec.lastHeight);
    }
    return 0;
}
