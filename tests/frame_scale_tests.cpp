// The frame scaler every host shows the picture through: where the 4:3 picture goes in an
// area, the whole-factor pre-scale, and the frame in each pixel format.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "hosts/common/frame_scale.h"
#include "machine/monitor.h"

namespace {

TEST(WindowFit, FourThreeLetterboxed) {
    struct FitCase {
        int W, H;
        FitRect Want;
    };
    const FitCase cases[] = {
        {960, 720, {0, 0, 960, 720}},     {1920, 1080, {240, 0, 1440, 1080}},
        {1000, 500, {167, 0, 666, 500}},  {800, 1000, {0, 200, 800, 600}},
        {1600, 1200, {0, 0, 1600, 1200}}, {641, 480, {0, 0, 640, 480}},
        {0, 480, {0, 0, 0, 0}},
    };
    for (const FitCase& c : cases) {
        FitRect r = FitFourThree(c.W, c.H);
        SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
        EXPECT_EQ(r.X, c.Want.X);
        EXPECT_EQ(r.Y, c.Want.Y);
        EXPECT_EQ(r.W, c.Want.W);
        EXPECT_EQ(r.H, c.Want.H);
        EXPECT_LE(r.X + r.W, c.W);
        EXPECT_LE(r.Y + r.H, c.H);
    }
}

TEST(WindowFit, PrescaleLeavesLessThanTwiceToTheFilter) {
    struct ScaleCase {
        int Source, Target, Factor;
    };
    const ScaleCase cases[] = {{320, 960, 3},  {400, 720, 1},  {720, 960, 1},  {400, 1200, 3},
                               {320, 1600, 5}, {720, 1439, 1}, {720, 1440, 2}, {320, 200, 1},
                               {320, 320, 1},  {400, 1080, 2}};
    for (const ScaleCase& c : cases) {
        EXPECT_EQ(PrescaleFactor(c.Source, c.Target), c.Factor) << c.Source << " to " << c.Target;
    }
}

// A picture whose left half is red and right half blue, top half rows alternating.
std::unique_ptr<Picture> SplitPicture(int width) {
    auto p = std::make_unique<Picture>();
    p->Width = width;
    p->Height = 400;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* c = p->Rgb + (y * width + x) * 3;
            c[0] = x < width / 2 ? 255 : 0;
            c[1] = static_cast<uint8_t>(y < 200 && y % 2 ? 255 : 0);
            c[2] = x < width / 2 ? 0 : 255;
        }
    }
    return p;
}

struct ScaleCase {
    int Width, Height;
    int Left, Top, Right, Bottom; // the picture's area; black outside
};

TEST(ScaleFrame, FillsA43AreaAndLetterboxesTheRest) {
    const std::vector<ScaleCase> cases = {
        {960, 720, 0, 0, 960, 720},    {1600, 1200, 0, 0, 1600, 1200},
        {1000, 720, 20, 0, 980, 720},  {960, 800, 0, 40, 960, 760},
        {640, 480, 0, 0, 640, 480},    {1920, 1080, 240, 0, 1680, 1080},
        {100, 1000, 0, 462, 100, 537},
    };
    for (int pictureWidth : {320, 720}) {
        auto picture = SplitPicture(pictureWidth);
        // Nothing of the picture is black: red or blue in every pixel.
        for (const ScaleCase& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << pictureWidth << " to " << c.Width << "x" << c.Height);
            std::vector<uint8_t> frame(static_cast<size_t>(c.Width) * c.Height * 3, 0x77);
            ScaleFrame(*picture, c.Width, c.Height, PixelFormat::Rgb24, frame.data());
            for (int y = 0; y < c.Height; ++y) {
                for (int x = 0; x < c.Width; ++x) {
                    const uint8_t* px = frame.data() + (static_cast<size_t>(y) * c.Width + x) * 3;
                    bool inside = x >= c.Left && x < c.Right && y >= c.Top && y < c.Bottom;
                    bool black = px[0] == 0 && px[1] == 0 && px[2] == 0;
                    ASSERT_EQ(black, !inside) << x << "," << y;
                }
            }
        }
    }
}

// The pre-scale of an area: the whole factors of the 4:3 rectangle's sides, so the linear
// stage after it only ever enlarges, by less than two.
TEST(Prescale, FactorsFollowTheAreasRectangle) {
    struct Case {
        int PictureWidth, Width, Height;
        Prescale Expected;
    };
    const std::vector<Case> cases = {
        {720, 960, 720, {1, 1, 720, 400}},     {320, 960, 720, {3, 1, 960, 400}},
        {720, 1920, 1080, {2, 2, 1440, 800}},  {320, 1920, 1080, {4, 2, 1280, 800}},
        {720, 2160, 1620, {3, 4, 2160, 1600}}, {720, 640, 480, {1, 1, 720, 400}},
        {320, 1280, 720, {3, 1, 960, 400}},    {720, 1170, 2532, {1, 2, 720, 800}},
        {720, 0, 720, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Prescale p = PrescaleFor(c.PictureWidth, 400, c.Width, c.Height);
        EXPECT_EQ(
            std::tie(p.FactorX, p.FactorY, p.Width, p.Height),
            std::tie(c.Expected.FactorX, c.Expected.FactorY, c.Expected.Width, c.Expected.Height))
            << c.PictureWidth << " in " << c.Width << "x" << c.Height;
    }
}

// Every pixel becomes an exact block of its own colour; the RGBA rows are the RGB frame's
// with opaque alpha, and rows outside the scan lines asked for keep what they held. The areas
// give every factor from 1 to 5 across (the first four have copies of their own), and 9.
TEST(Prescale, PixelsBecomeExactBlocks) {
    const std::pair<int, int> areas[] = {{640, 480}, {960, 720}, {1920, 1080}, {3840, 2160}};
    for (auto [areaWidth, areaHeight] : areas) {
        for (int pictureWidth : {320, 720}) {
            auto picture = SplitPicture(pictureWidth);
            for (int y = 0; y < 400; ++y) {
                picture->Rgb[(y * pictureWidth + y % pictureWidth) * 3 + 1] ^= 0x5A; // not uniform
            }
            const Prescale p = PrescaleFor(pictureWidth, 400, areaWidth, areaHeight);
            std::vector<uint8_t> rgb(static_cast<size_t>(p.Width) * p.Height * 3);
            PrescaleFrame(*picture, p, rgb.data());
            for (int y = 0; y < p.Height; ++y) {
                for (int x = 0; x < p.Width; ++x) {
                    const uint8_t* got = rgb.data() + (static_cast<size_t>(y) * p.Width + x) * 3;
                    const uint8_t* want =
                        picture->Rgb + ((y / p.FactorY) * pictureWidth + x / p.FactorX) * 3;
                    ASSERT_TRUE(std::equal(got, got + 3, want))
                        << areaWidth << "x" << areaHeight << ", " << pictureWidth << ": " << x
                        << "," << y;
                }
            }
            std::vector<uint8_t> rgba(static_cast<size_t>(p.Width) * p.Height * 4, 0x77);
            PrescaleRowsRgba(*picture, p, 100, 150, rgba.data());
            for (int y = 0; y < p.Height; ++y) {
                const bool put = y >= 100 * p.FactorY && y < 150 * p.FactorY;
                for (int x = 0; x < p.Width; ++x) {
                    const uint8_t* got = rgba.data() + (static_cast<size_t>(y) * p.Width + x) * 4;
                    const uint8_t* rgbPixel =
                        rgb.data() + (static_cast<size_t>(y) * p.Width + x) * 3;
                    const uint8_t want[4] = {rgbPixel[0], rgbPixel[1], rgbPixel[2], 255};
                    const uint8_t untouched[4] = {0x77, 0x77, 0x77, 0x77};
                    ASSERT_TRUE(std::equal(got, got + 4, put ? want : untouched))
                        << areaWidth << "x" << areaHeight << ", " << pictureWidth << ": " << x
                        << "," << y;
                }
            }
        }
    }
}

// Every host shows the same frame: the canvas's RGBA and the window surface's 32-bit words
// hold the RGB frame's colours, bars included (opaque in RGBA), and rows with a gap behind
// them (as surfaces have) are written up to their last pixel and not beyond.
TEST(ScaleFrame, EveryFormatIsTheSameFrame) {
    static Picture picture;
    uint32_t state = 99;
    for (uint8_t& b : picture.Rgb) {
        state = state * 1664525 + 1013904223;
        b = static_cast<uint8_t>(state >> 24);
    }
    struct Size {
        int W, H;
    };
    const Size sizes[] = {{960, 720}, {1600, 1200}, {1000, 700},  {700, 1000},
                          {641, 480}, {333, 250},   {1920, 1080}, {333, 517}};
    constexpr uint8_t Guard = 0x77;
    for (int width : {320, 720}) {
        picture.Width = width;
        for (const Size& s : sizes) {
            std::vector<uint8_t> rgb(static_cast<size_t>(s.W) * s.H * 3);
            ScaleFrame(picture, s.W, s.H, PixelFormat::Rgb24, rgb.data());
            for (PixelFormat format : {PixelFormat::Rgba32, PixelFormat::Xrgb32}) {
                SCOPED_TRACE(std::to_string(width) + " wide to " + std::to_string(s.W) + "x" +
                             std::to_string(s.H) +
                             (format == PixelFormat::Rgba32 ? " RGBA" : " XRGB"));
                const size_t pitch = (static_cast<size_t>(s.W) + 3) * 4;
                std::vector<uint8_t> got(pitch * s.H, Guard);
                ScaleFrame(picture, s.W, s.H, format, got.data(), pitch);
                int wrong = 0;
                for (int y = 0; y < s.H; ++y) {
                    const uint8_t* row = got.data() + y * pitch;
                    for (int x = 0; x < s.W; ++x) {
                        const uint8_t* p = &rgb[(static_cast<size_t>(y) * s.W + x) * 3];
                        uint8_t want[4] = {p[0], p[1], p[2], 255};
                        if (format == PixelFormat::Xrgb32) {
                            const uint32_t word = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
                            std::memcpy(want, &word, 4);
                        }
                        wrong += std::memcmp(row + 4 * x, want, 4) != 0;
                    }
                    for (size_t i = static_cast<size_t>(s.W) * 4; i < pitch; ++i) {
                        wrong += row[i] != Guard;
                    }
                }
                EXPECT_EQ(wrong, 0);
            }
        }
    }
}

TEST(ScaleFrame, WholeFactorsStaySharpAndTheFilterBlendsTheRest) {
    auto picture = SplitPicture(320);
    // 1600x1200 is exactly 5 x 3: no pixel blends across the split.
    std::vector<uint8_t> big(1600 * 1200 * 3);
    ScaleFrame(*picture, 1600, 1200, PixelFormat::Rgb24, big.data());
    EXPECT_EQ(big[(600 * 1600 + 799) * 3], 255);
    EXPECT_EQ(big[(600 * 1600 + 799) * 3 + 2], 0);
    EXPECT_EQ(big[(600 * 1600 + 800) * 3], 0);
    EXPECT_EQ(big[(600 * 1600 + 800) * 3 + 2], 255);
    // Scan line 1 (green) covers frame rows 3..5.
    EXPECT_EQ(big[(2 * 1600) * 3 + 1], 0);
    EXPECT_EQ(big[(3 * 1600) * 3 + 1], 255);
    EXPECT_EQ(big[(5 * 1600) * 3 + 1], 255);
    EXPECT_EQ(big[(6 * 1600) * 3 + 1], 0);

    // 960x720: three times across, 1.8 times down by the filter. Frame row 1 lies 0.33 of
    // the way from scan line 0 (no green) to scan line 1 (full green): 85 of 255.
    std::vector<uint8_t> frame(960 * 720 * 3);
    ScaleFrame(*picture, 960, 720, PixelFormat::Rgb24, frame.data());
    EXPECT_EQ(frame[(0 * 960) * 3 + 1], 0);
    EXPECT_EQ(frame[(1 * 960) * 3 + 1], 85);
    EXPECT_EQ(frame[(1 * 960 + 479) * 3], 255);
    EXPECT_EQ(frame[(1 * 960 + 480) * 3], 0);
    // The lower half has no green and keeps its colours exactly.
    EXPECT_EQ(frame[(700 * 960 + 10) * 3 + 0], 255);
    EXPECT_EQ(frame[(700 * 960 + 10) * 3 + 1], 0);
}

TEST(ScaleFrame, TextPicturesKeepTheirProportions) {
    auto picture = SplitPicture(720);
    std::vector<uint8_t> frame(960 * 720 * 3);
    ScaleFrame(*picture, 960, 720, PixelFormat::Rgb24, frame.data());
    // Red ends at the middle of the frame, whatever the picture's width.
    EXPECT_EQ(frame[(700 * 960 + 478) * 3], 255);
    EXPECT_EQ(frame[(700 * 960 + 481) * 3], 0);
    EXPECT_EQ(frame[(700 * 960 + 481) * 3 + 2], 255);
}

} // namespace
