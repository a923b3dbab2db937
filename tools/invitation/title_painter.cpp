#include "tools/invitation/title_painter.h"

#include <algorithm>
#include <cmath>

#include "tools/common/gen_math.h"
#include "tools/common/lettering.h"
#include "tools/common/quantize.h"

namespace invitation {

using namespace gen;

namespace {

// How each sprite's word is set: the space between letters, and the size of the largest zoom
// frame, for the pixel aspect and the previews.
struct SpriteStyle {
    double tracking;
    int lastWidth, lastHeight;
};
constexpr SpriteStyle Styles[TitleSpriteCount] = {
    {0.15, 1798, 338},
    {0.12, 3038, 338},
    {0.15, 3158, 338},
    {0.09, 1038, 338},
};

struct SpriteSpec {
    std::string text;
    int width, height;
    double tracking;
    int lastWidth, lastHeight;
};

SpriteSpec Spec(int k, const std::string& word) {
    return {word,
            TitleSpriteSizes[k].Width,
            TitleSpriteSizes[k].Height,
            Styles[k].tracking,
            Styles[k].lastWidth,
            Styles[k].lastHeight};
}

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
        // A word a little too wide is set a little smaller; one wider than that keeps the
        // smallest cap height and has its letters narrowed.
        double capByHeight = (spec.height - 2.0) / (1.0 + DepthY + 2 * Rim);
        double capByWidth = (spec.width - 2.0) / ((line_.Width() + DepthX + 2 * Rim) * aspect_);
        cap_ = std::max(std::min(capByHeight, capByWidth), SmallestCap * capByHeight);
        narrowing_ = std::min(1.0, capByWidth / cap_);
        aspect_ *= narrowing_;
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

    // The share of their own width the letters are drawn at.
    double Narrowing() const { return narrowing_; }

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
    double aspect_, cap_, left_, top_, narrowing_;
};

struct Sprite {
    Image colour;
    std::vector<bool> ink;
};

Sprite PaintSprite(const SpritePainter& painter, const SpriteSpec& spec) {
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

} // namespace

double TitlePixelAspect(int sprite) {
    return PixelAspect(Spec(sprite, ""));
}
int TitleLastWidth(int sprite) {
    return Styles[sprite].lastWidth;
}
int TitleLastHeight(int sprite) {
    return Styles[sprite].lastHeight;
}

Title PaintTitle(const std::array<std::string, TitleSpriteCount>& words, Faults& faults) {
    Title title;
    const size_t before = faults.size();
    std::vector<Sprite> sprites;
    std::vector<Sample> samples;
    for (int k = 0; k < TitleSpriteCount; ++k) {
        std::string word = words[k];
        const std::string field = "title " + std::to_string(k + 1);
        const std::string named = "title word " + std::to_string(k + 1) + " \"" + word + "\"";
        std::string lacking;
        for (char& c : word) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');
            }
            if (c != ' ' && GlyphWidth(c) == 0.0 && lacking.find(c) == std::string::npos) {
                lacking += c;
            }
        }
        if (word.empty()) {
            faults.push_back({field, "title word " + std::to_string(k + 1) + " is empty"});
            continue;
        }
        if (!lacking.empty()) {
            std::string list;
            for (size_t i = 0; i < lacking.size(); ++i) {
                unsigned char c = static_cast<unsigned char>(lacking[i]);
                std::string one = c >= 0x20 && c < 0x7F ? std::string("'") + lacking[i] + "'"
                                                        : "the byte " + std::to_string(c);
                list += (i == 0 ? "" : i + 1 == lacking.size() ? " or " : ", ") + one;
            }
            faults.push_back({field, named + ": the title's lettering has no " + list +
                                         " (it has A to Z, 0 to 9 and the space)"});
            continue;
        }
        SpriteSpec spec = Spec(k, word);
        SpritePainter painter(spec);
        if (painter.Narrowing() < NarrowestLetters) {
            faults.push_back(
                {field, named + " is too long for its sprite: its letters would be narrowed to " +
                            std::to_string(static_cast<int>(painter.Narrowing() * 100)) +
                            "% of their width, and " +
                            std::to_string(static_cast<int>(NarrowestLetters * 100)) +
                            "% is the least that stays legible"});
            continue;
        }
        sprites.push_back(PaintSprite(painter, spec));
        const Sprite& s = sprites.back();
        for (size_t i = 0; i < s.ink.size(); ++i) {
            if (s.ink[i]) {
                samples.push_back({s.colour.pixels[i], 1.0});
            }
        }
    }
    if (faults.size() != before) {
        return title;
    }

    Palette6& palette = title.palette; // entry 0 stays black
    SlotRoles roles;
    roles.fill(Slot::Free);
    roles[0] = Slot::Reserved; // the background; no letter pixel takes it
    FitPalette(samples, roles, 62, palette);
    // The brightest highlight is exactly 62: lift the brightest component if the fit fell short.
    if (palette.LargestValue() < 62) {
        int best = 1, comp = 0;
        for (int e = 1; e < 256; ++e) {
            for (int c = 0; c < 3; ++c) {
                if (palette.rgb[e][c] > palette.rgb[best][comp]) {
                    best = e;
                    comp = c;
                }
            }
        }
        palette.rgb[best][comp] = 62;
    }

    std::vector<const Indexed*> parts;
    for (int k = 0; k < TitleSpriteCount; ++k) {
        const Sprite& s = sprites[k];
        Indexed b = Dither(s.colour, palette, roles, std::vector<double>(s.ink.size(), 0.0));
        for (size_t i = 0; i < s.ink.size(); ++i) {
            if (!s.ink[i]) {
                b.pixels[i] = 0;
            }
        }
        // The zoom draws whole sprites: letters touching the edge would smear its border.
        if (!BorderIsZero(b)) {
            faults.push_back({"title " + std::to_string(k + 1),
                              "title word " + std::to_string(k + 1) + " \"" + words[k] +
                                  "\" does not keep clear of its sprite's edge"});
        }
        title.sprites[k] = std::move(b);
        parts.push_back(&title.sprites[k]);
    }
    if (faults.size() == before) {
        title.resource = ResourceBytes(palette, parts);
    }
    return title;
}

} // namespace invitation
