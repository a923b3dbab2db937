// A user's pictures made into the invitation's two picture resources: decoded from PNG and
// JPEG bytes, turned as the camera tagged them, cropped and scaled to fill, quantized with
// the properties the scenes rely on; and every way a file can fail, named.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <vector>
#include <zlib.h>

#include "tests/support/picture_files.h"
#include "tools/common/text_area.h"
#include "tools/invitation/picture_decode.h"
#include "tools/invitation/picture_fit.h"
#include "tools/invitation/picture_scale.h"
#include "tools/invitation/picture_sniff.h"

using namespace invitation;

namespace {

constexpr size_t PaletteBytes = 768;
constexpr int PlanarW = 179, PlanarH = 203, RevealW = 320, RevealH = 200;

// A resource read back: the palette in RGB order, then the pixels.
struct Resource {
    uint8_t Rgb[256][3];
    std::vector<uint8_t> Pixels;
    int Width;
    explicit Resource(const std::vector<uint8_t>& bytes, int width) : Width(width) {
        for (int i = 0; i < 256; ++i) {
            Rgb[i][0] = bytes[3 * i + 2];
            Rgb[i][1] = bytes[3 * i + 1];
            Rgb[i][2] = bytes[3 * i];
        }
        Pixels.assign(bytes.begin() + PaletteBytes, bytes.end());
    }
    const uint8_t* At(int x, int y) const {
        return Rgb[Pixels[static_cast<size_t>(y) * Width + x]];
    }
};

// --- Pictures of every kind, each through both fittings --------------------------------

std::vector<uint16_t> Samples(int w, int h, int channels, int max,
                              uint16_t (*f)(int x, int y, int c, int w, int h, int max)) {
    std::vector<uint16_t> s;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                s.push_back(f(x, y, c, w, h, max));
            }
        }
    }
    return s;
}

// Smooth light and colour with fine detail, as a photo has.
uint16_t PhotoLike(int x, int y, int c, int w, int h, int max) {
    double u = double(x) / w, v = double(y) / h;
    double base = c == 0 ? u : c == 1 ? v : 1 - u * v;
    double detail = ((x * 7 + y * 13 + c * 5) % 17) / 17.0 * 0.15;
    return static_cast<uint16_t>(std::min(1.0, base * 0.85 + detail) * max);
}
// Five flat colours in bands, as a drawing has.
uint16_t FlatBands(int x, int y, int c, int w, int, int max) {
    static const int colours[5][3] = {
        {255, 255, 255}, {200, 30, 30}, {20, 120, 220}, {250, 210, 0}, {10, 10, 10}};
    int band = (x * 5 / w + y / 40) % 5;
    return static_cast<uint16_t>(colours[band][c] * max / 255);
}
// A grey ramp, and an alpha that is opaque on the left and clear on the right.
uint16_t GreyRamp(int x, int y, int, int w, int h, int max) {
    return static_cast<uint16_t>((x + y) * max / (w + h - 2));
}
uint16_t FadingRed(int x, int, int c, int w, int, int max) {
    return static_cast<uint16_t>(c == 0 ? max : c == 3 ? (w - 1 - x) * max / (w - 1) : 0);
}

struct PictureCase {
    const char* Name;
    std::vector<uint8_t> (*Make)();
};

void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.Name;
}

const PictureCase PictureCases[] = {
    {"PhotoJpeg",
     [] {
         std::vector<uint16_t> s = Samples(640, 480, 3, 255, PhotoLike);
         return JpegFile(640, 480, std::vector<uint8_t>(s.begin(), s.end()), 90);
     }},
    {"PortraitJpegTagged",
     [] {
         std::vector<uint16_t> s = Samples(400, 300, 3, 255, PhotoLike);
         return JpegFile(400, 300, std::vector<uint8_t>(s.begin(), s.end()), 90,
                         ExifPayload(6, false));
     }},
    {"FlatDrawingPng",
     [] { return PngFile(500, 400, PNG_COLOR_TYPE_RGB, 8, Samples(500, 400, 3, 255, FlatBands)); }},
    {"TinyPng",
     [] { return PngFile(3, 2, PNG_COLOR_TYPE_RGB, 8, Samples(3, 2, 3, 255, PhotoLike)); }},
    {"OnePixelPng", [] { return PngFile(1, 1, PNG_COLOR_TYPE_GRAY, 8, {200}); }},
    {"VeryWidePng",
     [] { return PngFile(3000, 40, PNG_COLOR_TYPE_RGB, 8, Samples(3000, 40, 3, 255, PhotoLike)); }},
    {"VeryTallPng",
     [] { return PngFile(30, 2000, PNG_COLOR_TYPE_RGB, 8, Samples(30, 2000, 3, 255, PhotoLike)); }},
    {"TransparentPng",
     [] {
         return PngFile(300, 200, PNG_COLOR_TYPE_RGB_ALPHA, 8,
                        Samples(300, 200, 4, 255, FadingRed));
     }},
    {"Grey16Png",
     [] {
         return PngFile(257, 190, PNG_COLOR_TYPE_GRAY, 16, Samples(257, 190, 1, 65535, GreyRamp));
     }},
    {"GreyAlphaPng",
     [] {
         return PngFile(120, 90, PNG_COLOR_TYPE_GRAY_ALPHA, 8, Samples(120, 90, 2, 255, GreyRamp));
     }},
    {"Rgb16Png",
     [] {
         return PngFile(200, 150, PNG_COLOR_TYPE_RGB, 16, Samples(200, 150, 3, 65535, PhotoLike));
     }},
    {"PalettePngWithClearEntry",
     [] {
         return PngFile(64, 64, PNG_COLOR_TYPE_PALETTE, 8,
                        Samples(64, 64, 1, 255,
                                [](int x, int y, int, int, int, int) -> uint16_t {
                                    return static_cast<uint16_t>((x / 16 + y / 16) % 3);
                                }),
                        {255, 0, 0, 0, 255, 0, 0, 0, 255}, {255, 255, 0});
     }},
};

class FittedPicture : public testing::TestWithParam<PictureCase> {};

TEST_P(FittedPicture, PlanarHoldsWhatTheTextPagesRelyOn) {
    Faults faults;
    const std::vector<uint8_t> bytes = FitPlanarPicture(GetParam().Make(), "p.png", faults);
    ASSERT_TRUE(faults.empty()) << faults[0].message;
    ASSERT_EQ(bytes.size(), PaletteBytes + PlanarW * PlanarH);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + PaletteBytes,
                            [](uint8_t v) { return v <= 63; }));
    Resource r(bytes, PlanarW);
    EXPECT_EQ(std::vector<uint8_t>(r.Rgb[0], r.Rgb[0] + 3), std::vector<uint8_t>(3, 0));
    const uint8_t greys[3] = {20, 41, 63};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(std::vector<uint8_t>(r.Rgb[2 + k], r.Rgb[2 + k] + 3),
                  std::vector<uint8_t>(3, greys[k]));
    }
    for (uint8_t p : r.Pixels) {
        ASSERT_TRUE(p < 2 || p > 4) << int(p);
    }
    for (const PixelRect& c : CellsOverPicture()) {
        for (int y = c.y0; y < c.y1; ++y) {
            for (int x = c.x0; x < c.x1; ++x) {
                ASSERT_EQ(r.Pixels[y * PlanarW + x], 0) << x << "," << y;
            }
        }
    }
    // The same bytes make the same resource.
    Faults again;
    EXPECT_EQ(FitPlanarPicture(GetParam().Make(), "p.png", again), bytes);
}

TEST_P(FittedPicture, RevealHoldsWhatTheRevealRelyOn) {
    Faults faults;
    const std::vector<uint8_t> bytes = FitRevealPicture(GetParam().Make(), "r.png", faults);
    ASSERT_TRUE(faults.empty()) << faults[0].message;
    ASSERT_EQ(bytes.size(), PaletteBytes + RevealW * RevealH);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + PaletteBytes,
                            [](uint8_t v) { return v <= 63; }));
    Resource r(bytes, RevealW);
    EXPECT_EQ(std::vector<uint8_t>(r.Rgb[0], r.Rgb[0] + 3), std::vector<uint8_t>(3, 0));
    Faults again;
    EXPECT_EQ(FitRevealPicture(GetParam().Make(), "r.png", again), bytes);
}

// A drawing's flat colours, each between two of the DAC's levels, come out flat: one entry
// each, no scatter of dither dots.
TEST(FittedDrawing, FlatColoursStayFlat) {
    const std::vector<uint8_t> png =
        PngFile(400, 300, PNG_COLOR_TYPE_RGB, 8,
                Samples(400, 300, 3, 255, [](int x, int, int c, int, int, int) -> uint16_t {
                    static const uint16_t left[3] = {200, 30, 30}, right[3] = {20, 120, 222};
                    return x < 200 ? left[c] : right[c];
                }));
    Faults faults;
    for (bool planar : {false, true}) {
        const int w = planar ? PlanarW : RevealW, h = planar ? PlanarH : RevealH;
        const std::vector<uint8_t> bytes = planar ? FitPlanarPicture(png, "d.png", faults)
                                                  : FitRevealPicture(png, "d.png", faults);
        ASSERT_TRUE(faults.empty());
        Resource r(bytes, w);
        // The planar picture's top rows, right of where the text's clearance reaches.
        const int rows = planar ? 60 : h, middle = w / 2;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < w; ++x) {
                if (std::abs(x - middle) > 3 && (!planar || x > 140)) {
                    const int side = x < middle ? 2 : w - 3;
                    ASSERT_EQ(r.Pixels[y * w + x], r.Pixels[(planar ? 0 : h / 2) * w + side])
                        << (planar ? "planar " : "reveal ") << x << "," << y;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Invitation, FittedPicture, testing::ValuesIn(PictureCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- Crop and scale ------------------------------------------------------------------

// A decoded RGB picture of W x H from a colour function, for FillPlace alone.
template <class F> DecodedPicture Decoded(int w, int h, F colour) {
    auto* pixels = new std::vector<uint8_t>();
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t c = colour(x, y);
            for (int shift : {16, 8, 0}) {
                pixels->push_back(static_cast<uint8_t>(c >> shift));
            }
        }
    }
    DecodedPicture d;
    d.Width = w;
    d.Height = h;
    d.Channels = 3;
    d.Pixels =
        std::shared_ptr<const void>(pixels->data(), [pixels](const void*) { delete pixels; });
    return d;
}

TEST(PictureFill, KeepsTheCentreOfTheShapeItIsShownIn) {
    // 800x300 shown in the reveal's 4:3: columns 200..599 are kept. Red and blue lie outside
    // them, white above and black below the middle inside.
    auto d = Decoded(800, 300, [](int x, int y) -> uint32_t {
        return x < 200 ? 0xFF0000 : x >= 600 ? 0x0000FF : y < 150 ? 0xFFFFFF : 0x000000;
    });
    gen::Image wide = FillPlace(d, RevealW, RevealH, 1.2);
    ASSERT_EQ(wide.width, RevealW);
    ASSERT_EQ(wide.height, RevealH);
    for (int y = 0; y < RevealH; ++y) {
        for (int x = 0; x < RevealW; ++x) {
            const gen::Rgb c = wide.At(x, y);
            double want = y < 100 ? 1.0 : 0.0;
            ASSERT_NEAR(c.r, want, 1e-9) << x << "," << y;
            ASSERT_NEAR(c.g, want, 1e-9);
            ASSERT_NEAR(c.b, want, 1e-9);
        }
    }
    // 600x600 shown in the planar place (179 by 203 rows of 0.6): 179 by 121.8 as seen, so
    // rows 95.9..504.1 are kept; rows above 90 are red, below 510 blue, the rest green.
    auto tall = Decoded(600, 600, [](int, int y) -> uint32_t {
        return y < 90 ? 0xFF0000 : y >= 510 ? 0x0000FF : 0x00FF00;
    });
    gen::Image planar = FillPlace(tall, PlanarW, PlanarH, 0.6);
    for (const gen::Rgb& c : planar.pixels) {
        ASSERT_NEAR(c.r, 0.0, 1e-9);
        ASSERT_NEAR(c.g, 1.0, 1e-9);
        ASSERT_NEAR(c.b, 0.0, 1e-9);
    }
    // The kept band touches both ends: rows just inside it are kept whole.
    auto bands = Decoded(600, 600, [](int, int y) -> uint32_t {
        return y < 97 ? 0xFF0000 : y >= 503 ? 0x0000FF : 0x00FF00;
    });
    gen::Image edge = FillPlace(bands, PlanarW, PlanarH, 0.6);
    EXPECT_GT(edge.At(90, 0).r, 0.3);
    EXPECT_GT(edge.At(90, PlanarH - 1).b, 0.3);
}

TEST(PictureFill, AveragesInLinearLight) {
    // A fine black and white checkerboard shrunk: half the light, which is 0.735 encoded
    // (0.5 if the encoded values were averaged).
    auto d = Decoded(1280, 800,
                     [](int x, int y) -> uint32_t { return (x + y) % 2 ? 0xFFFFFF : 0x000000; });
    gen::Image shrunk = FillPlace(d, RevealW, RevealH, 1.2);
    for (const gen::Rgb& c : shrunk.pixels) {
        ASSERT_NEAR(c.g, 0.7354, 1e-3);
    }
}

TEST(PictureFill, GrowsSmoothly) {
    // Two pixels, black and white, grown to the whole width: a ramp, flat at the two ends.
    auto d = Decoded(2, 1, [](int x, int) -> uint32_t { return x ? 0xFFFFFF : 0; });
    gen::Image grown = FillPlace(d, RevealW, RevealH, 1.2);
    EXPECT_EQ(grown.At(0, 0).r, 0.0);
    EXPECT_NEAR(grown.At(RevealW - 1, 0).r, 1.0, 1e-9);
    for (int x = 1; x < RevealW; ++x) {
        ASSERT_GE(grown.At(x, 100).r, grown.At(x - 1, 100).r);
        ASSERT_LT(grown.At(x, 100).r - grown.At(x - 1, 100).r, 0.05) << x;
    }
}

// --- Orientation -----------------------------------------------------------------------

// The stored picture: red, green above blue, white. What each orientation shows in its
// four quarters (top left, top right, bottom left, bottom right).
struct OrientationCase {
    int Orientation;
    const char* Shown; // R G B W
};

const OrientationCase OrientationCases[] = {
    {1, "RGBW"}, {2, "GRWB"}, {3, "WBGR"}, {4, "BWRG"},
    {5, "RBGW"}, {6, "BRWG"}, {7, "WGBR"}, {8, "GWRB"},
};

char Quarter(const gen::Rgb& c) {
    bool r = c.r > 0.5, g = c.g > 0.5, b = c.b > 0.5;
    return r && g && b     ? 'W'
           : r && !g && !b ? 'R'
           : g && !r && !b ? 'G'
           : b && !r && !g ? 'B'
                           : '?';
}

TEST(PictureOrientation, TurnsAsTheCameraTagged) {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            uint32_t c = y < 24 ? (x < 32 ? 0xFF0000 : 0x00FF00) : (x < 32 ? 0x0000FF : 0xFFFFFF);
            for (int shift : {16, 8, 0}) {
                rgb.push_back(static_cast<uint8_t>(c >> shift));
            }
        }
    }
    for (bool little : {true, false}) {
        for (const OrientationCase& c : OrientationCases) {
            SCOPED_TRACE("orientation " + std::to_string(c.Orientation) +
                         (little ? " (Intel)" : " (Motorola)"));
            const std::vector<uint8_t> jpeg =
                JpegFile(64, 48, rgb, 95, ExifPayload(c.Orientation, little));
            DecodedPicture d;
            Faults faults;
            ASSERT_TRUE(DecodePicture(jpeg, "picture", "turned.jpg", d, faults))
                << faults[0].message;
            EXPECT_EQ(d.Orientation, c.Orientation);
            EXPECT_EQ(d.ShownWidth(), c.Orientation >= 5 ? 48 : 64);
            // A 2x2 place of square pixels: one quarter each, the centre square of the picture.
            gen::Image q = FillPlace(d, 2, 2, 1.0);
            std::string shown = {Quarter(q.At(0, 0)), Quarter(q.At(1, 0)), Quarter(q.At(0, 1)),
                                 Quarter(q.At(1, 1))};
            EXPECT_EQ(shown, c.Shown);
        }
    }
}

TEST(PictureOrientation, OnlyAValidTagInAJpegCounts) {
    std::vector<uint8_t> rgb(16 * 16 * 3, 128);
    std::vector<uint8_t> nine = ExifPayload(9, true), zero = ExifPayload(0, false);
    std::vector<uint8_t> notExif = ExifPayload(6, true);
    notExif[0] = 'X';
    for (const auto& app1 : {nine, zero, notExif, std::vector<uint8_t>{}}) {
        DecodedPicture d;
        Faults faults;
        ASSERT_TRUE(DecodePicture(JpegFile(16, 16, rgb, 90, app1), "picture", "x.jpg", d, faults));
        EXPECT_EQ(d.Orientation, 1);
    }
}

TEST(PictureOrientation, ReadsNothingOutsideTheSegment) {
    // Every cut of a valid segment, each in a buffer of exactly its size (the sanitizers'
    // pass catches a read past it), and offsets and counts that point far outside.
    for (bool little : {true, false}) {
        const std::vector<uint8_t> whole = ExifPayload(6, little);
        for (size_t n = 0; n < whole.size(); ++n) {
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + n);
            int o = ExifOrientation(cut.data(), cut.size());
            EXPECT_TRUE(o == 0 || (o == 6 && n >= whole.size() - 6)) << n << ": " << o;
        }
        EXPECT_EQ(ExifOrientation(whole.data(), whole.size()), 6);
        struct Spoil {
            size_t At;
            uint8_t Value;
        };
        // IFD offset at 10..13 of the payload, entry count at 14..15.
        for (Spoil s :
             {Spoil{10, 0xFF}, Spoil{13, 0xFF}, Spoil{14, 0xFF}, Spoil{15, 0xFF}, Spoil{8, 0}}) {
            std::vector<uint8_t> spoiled = whole;
            spoiled[s.At] = s.Value;
            EXPECT_EQ(ExifOrientation(spoiled.data(), spoiled.size()) % 6, 0) << s.At;
        }
    }
}

// --- Faults ------------------------------------------------------------------------------

// A PNG signature and IHDR of W x H, and nothing after it.
std::vector<uint8_t> PngHeaderOnly(uint32_t w, uint32_t h) {
    std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                              0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    for (uint32_t v : {w, h}) {
        for (int shift : {24, 16, 8, 0}) {
            b.push_back(static_cast<uint8_t>(v >> shift));
        }
    }
    const uint8_t rest[9] = {8, 2, 0, 0, 0, 0, 0, 0, 0}; // RGB at 8 bits; a CRC of 0
    b.insert(b.end(), rest, rest + 9);
    return b;
}

// A PNG of 64x64 grey pixels whose one data chunk unpacks to 64 MB, far more than its pixels.
std::vector<uint8_t> PngUnpackingTooFar() {
    std::vector<uint8_t> b = PngHeaderOnly(64, 64);
    b[24] = 8;    // depth
    b[25] = 0;    // grey
    b.resize(29); // its CRC, computed anew
    uLong crc = crc32(0, b.data() + 12, 17);
    for (int k = 3; k >= 0; --k) {
        b.push_back(static_cast<uint8_t>(crc >> (8 * k)));
    }
    std::vector<uint8_t> raw(64u << 20, 0);
    uLongf packedSize = compressBound(raw.size());
    std::vector<uint8_t> chunk(8 + packedSize);
    std::memcpy(chunk.data() + 4, "IDAT", 4);
    compress2(chunk.data() + 8, &packedSize, raw.data(), raw.size(), 9);
    chunk.resize(8 + packedSize);
    for (int k = 0; k < 4; ++k) {
        chunk[k] = static_cast<uint8_t>(packedSize >> (8 * (3 - k)));
    }
    crc = crc32(0, chunk.data() + 4, static_cast<uInt>(packedSize + 4));
    for (int k = 3; k >= 0; --k) {
        chunk.push_back(static_cast<uint8_t>(crc >> (8 * k)));
    }
    b.insert(b.end(), chunk.begin(), chunk.end());
    const uint8_t end[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    b.insert(b.end(), end, end + 12);
    return b;
}

struct FaultCase {
    const char* Name;
    std::vector<uint8_t> (*Make)();
    const char* Why; // what follows "FIELD: NAME "
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.Name;
}

std::vector<uint8_t> SmallPng() {
    return PngFile(40, 30, PNG_COLOR_TYPE_RGB, 8, Samples(40, 30, 3, 255, PhotoLike));
}
std::vector<uint8_t> SmallJpeg() {
    std::vector<uint16_t> s = Samples(40, 30, 3, 255, PhotoLike);
    return JpegFile(40, 30, std::vector<uint8_t>(s.begin(), s.end()));
}

const FaultCase FaultCases[] = {
    {"Empty", [] { return std::vector<uint8_t>{}; }, "is not a PNG or JPEG picture"},
    {"Text",
     [] {
         std::string t = "page 1\nhello\n";
         return std::vector<uint8_t>(t.begin(), t.end());
     },
     "is not a PNG or JPEG picture"},
    {"Gif",
     [] {
         std::string t = "GIF89a\x01\x00\x01\x00";
         return std::vector<uint8_t>(t.begin(), t.end());
     },
     "is not a PNG or JPEG picture"},
    {"PngNoWidth", [] { return PngHeaderOnly(0, 100); }, "holds no pixels"},
    {"PngNoHeight", [] { return PngHeaderOnly(100, 0); }, "holds no pixels"},
    {"JpegNoWidth",
     [] {
         std::vector<uint8_t> j = SmallJpeg();
         for (size_t i = 2; i + 9 < j.size(); ++i) {
             if (j[i] == 0xFF && j[i + 1] == 0xC0) {
                 j[i + 7] = j[i + 8] = 0; // the frame's width
                 break;
             }
         }
         return j;
     },
     "holds no pixels"},
    {"JpegHeightBehindItsData",
     [] {
         std::vector<uint8_t> j = SmallJpeg();
         for (size_t i = 2; i + 9 < j.size(); ++i) {
             if (j[i] == 0xFF && j[i + 1] == 0xC0) {
                 j[i + 5] = j[i + 6] = 0; // the frame's height, left to a DNL segment
                 break;
             }
         }
         return j;
     },
     "is a JPEG picture that cannot be read: it gives its height only behind its data"},
    {"PngTooLarge", [] { return PngHeaderOnly(20000, 20000); },
     "is 20000x20000, larger than the 50331648 pixels a picture may have"},
    {"PngJustTooLarge", [] { return PngHeaderOnly(8193, 6144); },
     "is 8193x6144, larger than the 50331648 pixels a picture may have"},
    {"PngHeaderOnly", [] { return PngHeaderOnly(100, 100); },
     "is a PNG picture that cannot be decoded"},
    {"PngCutShort",
     [] {
         std::vector<uint8_t> p = SmallPng();
         p.resize(p.size() / 2);
         return p;
     },
     "is a PNG picture that cannot be decoded"},
    {"PngUnpackingTooFar", PngUnpackingTooFar,
     "is a PNG picture that cannot be decoded: it would take more memory than its size allows"},
    {"JpegHuffmanTableTooLong",
     [] {
         std::vector<uint8_t> j = SmallJpeg();
         for (size_t i = 2; i + 21 < j.size(); ++i) {
             if (j[i] == 0xFF && j[i + 1] == 0xC4) {
                 j[i + 5 + 14] = 200; // codes of 15 and 16 bits: 400 in all
                 j[i + 5 + 15] = 200;
                 break;
             }
         }
         return j;
     },
     "is a JPEG picture that cannot be read: a Huffman table holds more than 256 codes"},
    {"JpegCutInHeaders",
     [] {
         std::vector<uint8_t> j = SmallJpeg();
         j.resize(100);
         return j;
     },
     "is a JPEG picture that cannot be read"},
};

class PictureFault : public testing::TestWithParam<FaultCase> {};

TEST_P(PictureFault, NamesTheFileAndWhy) {
    const FaultCase& c = GetParam();
    for (bool planar : {true, false}) {
        Faults faults;
        std::vector<uint8_t> made = planar ? FitPlanarPicture(c.Make(), "photo.jpg", faults)
                                           : FitRevealPicture(c.Make(), "photo.jpg", faults);
        EXPECT_TRUE(made.empty());
        ASSERT_EQ(faults.size(), 1u);
        const std::string field = planar ? "picture" : "reveal";
        EXPECT_EQ(faults[0].field, field);
        EXPECT_EQ(faults[0].message.rfind(field + ": photo.jpg " + c.Why, 0), 0u)
            << faults[0].message;
    }
}

INSTANTIATE_TEST_SUITE_P(Invitation, PictureFault, testing::ValuesIn(FaultCases),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PictureFault, AddsToTheFaultsGivenAndKeepsThem) {
    Faults faults = {{"page 1", "page 1, line 1 is 1 character too long: it has room for 14"}};
    EXPECT_FALSE(FitRevealPicture({}, "a.png", faults).size());
    EXPECT_TRUE(FitPlanarPicture(SmallPng(), "b.png", faults).size());
    ASSERT_EQ(faults.size(), 2u);
    EXPECT_EQ(faults[0].field, "page 1");
    EXPECT_EQ(faults[1].field, "reveal");
}

} // namespace
