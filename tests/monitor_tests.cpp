// The monitor: when a change costs a refresh and what that refresh shows, the text-mode
// picture, the 6-to-8-bit rule, the character generator and the scaling to a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <tuple>
#include <vector>

#include "display/blit.h"
#include "hosts/common/frame_scale.h"
#include "hosts/headless/digest.h"
#include "hosts/headless/headless_host.h"
#include "machine/host.h"
#include "machine/monitor.h"
#include "machine/text_font.h"
#include "machine/trace.h"
#include "machine/vga.h"
#include "tests/support/fixture_block.h"

namespace {

class MonitorTest : public testing::Test {
  protected:
    void SetUp() override {
        HeadlessOptions options;
        options.EchoFd = -1;
        HeadlessPowerOn(options);
    }
    // The host scales and digests refreshes on workers; none may outlive the test.
    void TearDown() override { HeadlessFinish(); }
    // Refreshes that OPERATION cost, the state before it settled and shown.
    static uint64_t RefreshesOf(const std::function<void()>& operation) {
        MonitorSettle();
        uint64_t before = HeadlessRefreshCount();
        operation();
        MonitorSettle();
        return HeadlessRefreshCount() - before;
    }
    // Enters a mode and lets a refresh show it, so that nothing is pending.
    static void Enter(const std::function<void()>& mode) {
        mode();
        MonitorSettle();
        HostAwaitRefresh();
        ASSERT_FALSE(MonitorPending());
    }
};

void ShortMode() {
    BiosSetMode(0x13);
    PortOutWord(0x3D4, 0x0309);
}
void StandardMode() {
    BiosSetMode(0x13);
}
void PlanarMode() {
    BiosSetMode(0x13);
    PortOutWord(0x3C4, 0x0604);
    PortOutWord(0x3D4, 0x0E11);
    PortOutWord(0x3D4, 0x0014);
    PortOutWord(0x3D4, 0xE317);
    PortOutWord(0x3D4, 0x4009);
}
void TextMode() {
    BiosSetMode(0x03);
}

void Poke(uint32_t offset, uint8_t value) {
    LinearWindow(offset, offset)[offset] = value;
}
void PokePlane(int plane, uint32_t offset, uint8_t value) {
    PortOutWord(0x3C4, static_cast<uint16_t>((1 << plane) << 8 | 0x02));
    VideoPoke(static_cast<uint16_t>(offset), value);
}
// ROWS rows of WIDTH bytes from FIRST on, PITCH apart, of PLANE := VALUE, stored and reported
// as the planar blit does, as an operation of its own (the bytes beyond the end of the plane
// left out).
void PlaneRowsPoke(int plane, uint32_t first, uint32_t width, uint32_t rows, uint32_t pitch,
                   uint8_t value) {
    PortOutWord(0x3C4, 0x0F02); // a register write: what came before is one operation
    uint8_t* memory = PlanesToReport();
    ASSERT_NE(memory, nullptr);
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t x = 0; x < width && first + r * pitch + x <= 0xFFFF; ++x) {
            memory[PlaneByte(plane, first + r * pitch + x)] = value;
        }
    }
    PlanesChanged(PlaneByte(plane, first), 4 * width - 3, rows, 4 * pitch);
}
// A 12x14 bitmap of VALUE, its pixel ODD (when not negative) 1, drawn at (X, Y) by the planar
// blit as a glyph of the text pages is: the blit tells the monitor itself what it changed.
void Glyph(int16_t x, int16_t y, uint8_t value, int odd = -1) {
    uint8_t bitmap[12 * 14];
    std::memset(bitmap, value, sizeof bitmap);
    if (odd >= 0) {
        bitmap[odd] = 1;
    }
    ScaleBlitPlanar(x, y, 12, 14, 12, 14, bitmap);
}
// The planar picture's 179x203 bitmap of VALUE, its pixel ODD (when not negative) 1, drawn at
// its place by the planar blit, which tells the monitor itself what it changed.
void PlanarPicture(uint8_t value, int odd = -1) {
    std::vector<uint8_t> bitmap(179 * 203, value);
    if (odd >= 0) {
        bitmap[static_cast<size_t>(odd)] = 1;
    }
    ScaleBlitPlanar(141, 0, 179, 203, 179, 203, bitmap.data());
}
// A full-screen 320x200 bitmap of VALUE, its pixel ODD (when not negative) 1, drawn by the
// linear blit in one block, which tells the monitor itself whether it changed anything.
void ScreenPicture(uint8_t value, int odd = -1) {
    std::vector<uint8_t> bitmap(320 * 200, value);
    if (odd >= 0) {
        bitmap[static_cast<size_t>(odd)] = 1;
    }
    ScaleBlitLinear(0, 0, 320, 200, 320, 200, bitmap.data());
}
void SetDacEntry(uint8_t entry, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t rgb[3] = {r, g, b};
    BiosSetDacBlock(entry, 1, rgb);
}

struct PacingCase {
    const char* Name;
    std::function<void()> Mode;
    std::function<void()> Operations;
    uint64_t Refreshes;
    bool PendingAfter;
};

TEST_F(MonitorTest, OnlyOverwritingSomethingPendingCostsARefresh) {
    const std::vector<PacingCase> cases = {
        {"the same shown pixel twice", StandardMode, [] { Poke(0, 1), Poke(0, 2); }, 1, true},
        {"the same pixel three times", StandardMode, [] { Poke(7, 1), Poke(7, 2), Poke(7, 3); }, 2,
         true},
        {"different pixels coalesce", StandardMode,
         [] {
             for (uint32_t i = 0; i < 64000; i += 97) {
                 Poke(i, 5);
             }
         },
         0, true},
        {"a pixel written back to its shown value still changed", StandardMode,
         [] { Poke(0, 1), Poke(0, 0); }, 1, true},
        {"equal values cost nothing", StandardMode, [] { Poke(0, 0), Poke(0, 0); }, 0, false},
        {"a changed value written again", StandardMode, [] { Poke(3, 9), Poke(3, 9); }, 0, true},
        {"rows 100..199 are not shown in the 320x100 mode", ShortMode,
         [] { Poke(32000, 1), Poke(32000, 2), Poke(63999, 1), Poke(63999, 2); }, 0, false},
        {"row 99 is", ShortMode, [] { Poke(31999, 1), Poke(31999, 2); }, 1, true},
        {"bytes 64000 and up are not shown in 320x200", StandardMode,
         [] { Poke(64000, 1), Poke(64000, 2); }, 0, false},
        {"planar rows 400 and up are not shown", PlanarMode,
         [] { PokePlane(0, 32000, 1), PokePlane(0, 32000, 2), PokePlane(3, 65535, 4); }, 0, false},
        {"planar: the same byte of one plane twice", PlanarMode,
         [] { PokePlane(2, 100, 1), PokePlane(2, 100, 2); }, 1, true},
        {"planar: one byte in each plane is four pixels", PlanarMode,
         [] {
             for (int p = 0; p < 4; ++p) {
                 PokePlane(p, 100, 1);
             }
         },
         0, true},
        {"the linear buffer is not shown in the planar mode", PlanarMode,
         [] { Poke(0, 1), Poke(0, 2); }, 0, false},
        {"video memory is not shown in text mode", TextMode, [] { Poke(0, 1), Poke(0, 2); }, 0,
         false},
        // A word write of what memory holds is no operation: it neither waits nor lets the
        // operation before it go unaccounted.
        {"a word write of what is there between two writes of one pixel", StandardMode,
         [] { Poke(0, 1), VideoPokeWord(100, 0), Poke(0, 2); }, 1, true},
        {"a word write of what is there after a pending pixel", StandardMode,
         [] { Poke(0, 1), VideoPokeWord(0, 0x0001); }, 0, true},
        {"a word write that changes a pending pixel", StandardMode,
         [] { Poke(0, 1), VideoPokeWord(0, 0x0002); }, 1, true},
        // Rows of a rectangle in one plane, as a glyph is drawn.
        {"a glyph's rows, then a byte between them", PlanarMode,
         [] { PlaneRowsPoke(1, 8000, 3, 14, 80, 7), PlaneRowsPoke(1, 8003, 1, 1, 80, 9); }, 0,
         true},
        {"a glyph's rows, then a byte of its last row", PlanarMode,
         [] { PlaneRowsPoke(1, 8000, 3, 14, 80, 7), PlaneRowsPoke(1, 9042, 1, 1, 80, 9); }, 1,
         true},
        {"wide rows with short gaps, then a byte in a gap", PlanarMode,
         [] { PlaneRowsPoke(2, 0, 45, 4, 80, 7), PlaneRowsPoke(2, 50, 1, 1, 80, 9); }, 0, true},
        {"rows reaching past the end of the planes", PlanarMode,
         [] { PlaneRowsPoke(0, 65500, 30, 3, 20, 7), PlaneRowsPoke(0, 65500, 30, 3, 20, 8); }, 0,
         false},
        // Glyphs through the blit, which reports only the planes it changed.
        {"a glyph drawn over itself", PlanarMode, [] { Glyph(24, 100, 3), Glyph(24, 100, 3); }, 0,
         true},
        {"a glyph drawn again differently", PlanarMode,
         [] { Glyph(24, 100, 3), Glyph(24, 100, 4); }, 1, true},
        {"a glyph of what is shown", PlanarMode, [] { Glyph(24, 100, 0); }, 0, false},
        {"a glyph that changes one pixel of one plane", PlanarMode, [] { Glyph(24, 100, 0, 5); }, 0,
         true},
        {"that pixel changed twice by two glyphs", PlanarMode,
         [] { Glyph(24, 100, 0, 5), Glyph(24, 100, 0); }, 1, true},
        {"a glyph on the last shown rows, then over them again", PlanarMode,
         [] { Glyph(308, 386, 3), Glyph(308, 386, 4); }, 1, true},
        // Wide rows through the blit, which reports the rows of each plane it changed.
        {"a picture drawn over itself", PlanarMode, [] { PlanarPicture(3), PlanarPicture(3); }, 0,
         true},
        {"a picture drawn again differently", PlanarMode,
         [] { PlanarPicture(3), PlanarPicture(4); }, 1, true},
        {"a picture of what is shown", PlanarMode, [] { PlanarPicture(0); }, 0, false},
        {"a screen drawn over itself", StandardMode, [] { ScreenPicture(3), ScreenPicture(3); }, 0,
         true},
        {"a screen drawn again differently", StandardMode,
         [] { ScreenPicture(3), ScreenPicture(3, 63999); }, 1, true},
        {"a screen of what is shown", StandardMode, [] { ScreenPicture(0); }, 0, false},
        {"a screen that changes its last pixel", StandardMode, [] { ScreenPicture(0, 63999); }, 0,
         true},
        {"a DAC entry after a pending change of it", StandardMode,
         [] { SetDacEntry(5, 1, 2, 3), SetDacEntry(5, 4, 5, 6); }, 1, true},
        {"different DAC entries coalesce", StandardMode,
         [] { SetDacEntry(5, 1, 2, 3), SetDacEntry(6, 4, 5, 6); }, 0, true},
        {"the same colours again cost nothing", StandardMode,
         [] { SetDacEntry(5, 1, 2, 3), SetDacEntry(5, 1, 2, 3); }, 0, true},
        {"a DAC entry the text mode does not use", TextMode,
         [] { SetDacEntry(100, 1, 2, 3), SetDacEntry(100, 4, 5, 6); }, 0, false},
        {"a text colour's entry", TextMode,
         [] { SetDacEntry(0x14, 1, 2, 3), SetDacEntry(0x14, 4, 5, 6); }, 1, true},
        {"a geometry change while a pixel is pending", StandardMode,
         [] { Poke(0, 1), PortOutWord(0x3D4, 0x0309); }, 1, true},
        {"a geometry change with nothing pending", StandardMode, [] { PortOutWord(0x3D4, 0x0309); },
         0, true},
        {"two geometry changes in a row", StandardMode,
         [] { PortOutWord(0x3D4, 0x0309), PortOutWord(0x3D4, 0x0109); }, 1, true},
        {"a CRTC byte after its index, while a pixel is pending", StandardMode,
         [] { Poke(0, 1), PortOutByte(0x3D4, 0x09), PortOutByte(0x3D5, 0x03); }, 1, true},
        {"the memory mode byte after its index, while a pixel is pending", StandardMode,
         [] { Poke(0, 1), PortOutByte(0x3C4, 0x04), PortOutByte(0x3C5, 0x06); }, 1, true},
        {"a register that does not change the geometry", StandardMode,
         [] { Poke(0, 1), PortOutWord(0x3D4, 0x0014), PortOutWord(0x3C4, 0x0402); }, 0, true},
        {"the 320x100 mode set: mode 13h is shown before the row height changes", TextMode,
         ShortMode, 1, true},
        // Mode 13h is shown, then the planes at its row height, then at one scan line a row.
        {"the planar mode set shows each geometry it passes through", TextMode, PlanarMode, 2,
         true},
    };
    for (const PacingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Enter(c.Mode);
        EXPECT_EQ(RefreshesOf(c.Operations), c.Refreshes);
        EXPECT_EQ(MonitorPending(), c.PendingAfter);
    }
}

// A planar blit over black of a bitmap of 0 with PIXELS 1 (DAC entry 1, blue), then all 0
// again: what the monitor shows after each draw must be exactly that, wherever the pixels lie.
// Rows of every width the blit stores differently (1 to 3 pixels byte by byte, up to 31 as
// two overlapping words, more through the library), the pixels in the first or last column,
// the first or last row or in between, one or two far apart; and a magnified bitmap.
struct ShownPixelsCase {
    int16_t X, Y, DestWidth, DestHeight, SourceWidth, SourceHeight;
    std::vector<int> Pixels; // indexes into the bitmap
};

TEST_F(MonitorTest, APlanarBlitShowsEveryPixelItChanged) {
    const std::vector<ShownPixelsCase> cases = {
        {141, 0, 179, 203, 179, 203, {0}},
        {141, 0, 179, 203, 179, 203, {178}},
        {141, 0, 179, 203, 179, 203, {100 * 179 + 60}},
        {141, 0, 179, 203, 179, 203, {0, 202 * 179 + 178}},
        {141, 0, 179, 203, 179, 203, {179 + 3, 150 * 179 + 3}},
        {141, 0, 179, 203, 179, 203, {57 * 179 + 113, 57 * 179 + 114}},
        {319, 50, 4, 3, 4, 3, {4}}, // one column left after clipping
        {9, 50, 2, 3, 2, 3, {5}},
        {9, 50, 3, 3, 3, 3, {2}},
        {9, 50, 3, 3, 3, 3, {6}},
        {13, 50, 4, 3, 4, 3, {3}},
        {21, 50, 7, 3, 7, 3, {3}},
        {33, 50, 8, 3, 8, 3, {7}},
        {24, 100, 12, 14, 12, 14, {0}},
        {24, 100, 12, 14, 12, 14, {5}},
        {24, 100, 12, 14, 12, 14, {13 * 12 + 11}},
        {51, 50, 15, 3, 15, 3, {14}},
        {71, 50, 16, 3, 16, 3, {0}},
        {91, 50, 17, 3, 17, 3, {16}},
        {111, 50, 31, 3, 31, 3, {30}},
        {151, 50, 32, 3, 32, 3, {31}},
        {201, 50, 33, 3, 33, 3, {33 + 32}},
        {201, 50, 33, 3, 33, 3, {33 + 15}},
        {5, 300, 60, 40, 12, 8, {0}},
        {5, 300, 60, 40, 12, 8, {7 * 12 + 11}},
    };
    // The first screen pixel whose blue is not as the bitmap with PIXELS says ("" when none).
    auto shown = [](const ShownPixelsCase& c, const std::vector<int>& pixels) {
        std::vector<uint8_t> blue(320 * 400, 0);
        for (int i = 0; i < c.DestHeight; ++i) {
            for (int j = 0; j < c.DestWidth; ++j) {
                const int k = i * c.SourceHeight / c.DestHeight * c.SourceWidth +
                              j * c.SourceWidth / c.DestWidth;
                if (c.X + j < 320 && c.Y + i < 400 &&
                    std::find(pixels.begin(), pixels.end(), k) != pixels.end()) {
                    blue[static_cast<size_t>((c.Y + i) * 320 + c.X + j)] = DacTo8(42);
                }
            }
        }
        const Picture& picture = MonitorPicture();
        for (size_t at = 0; at < blue.size(); ++at) {
            if (picture.Rgb[3 * at + 2] != blue[at]) {
                return "pixel " + std::to_string(at % 320) + "," + std::to_string(at / 320);
            }
        }
        return std::string();
    };
    for (const ShownPixelsCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.DestWidth) + "x" + std::to_string(c.DestHeight) +
                     ", pixels from " + std::to_string(c.Pixels.front()));
        Enter(PlanarMode);
        std::vector<uint8_t> bitmap(static_cast<size_t>(c.SourceWidth) * c.SourceHeight, 0);
        for (int k : c.Pixels) {
            bitmap[static_cast<size_t>(k)] = 1;
        }
        auto draw = [&] {
            ScaleBlitPlanar(c.X, c.Y, c.DestWidth, c.DestHeight, c.SourceWidth, c.SourceHeight,
                            bitmap.data());
            MonitorSettle();
        };
        draw();
        EXPECT_EQ(shown(c, c.Pixels), "");
        std::fill(bitmap.begin(), bitmap.end(), 0);
        draw();
        EXPECT_EQ(shown(c, {}), "");
    }
}

struct TextPacingCase {
    const char* Name;
    std::function<void()> Operations;
    uint64_t Refreshes;
};

TEST_F(MonitorTest, TextCellsArePacedAndTheCursorIsNot) {
    const std::vector<TextPacingCase> cases = {
        {"one cell twice", [] { Vga.Text[5] = 0x0741, MonitorSettle(), Vga.Text[5] = 0x0742; }, 1},
        {"two cells", [] { Vga.Text[5] = 0x0741, MonitorSettle(), Vga.Text[6] = 0x0742; }, 0},
        {"the cursor moving on and on",
         [] {
             for (int c = 0; c < 10; ++c) {
                 Vga.CursorColumn = c;
                 MonitorSettle();
             }
         },
         0},
    };
    for (const TextPacingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Enter(TextMode);
        EXPECT_EQ(RefreshesOf(c.Operations), c.Refreshes);
    }
}

// The refresh digest: the scan-out at its own size.
std::string DigestOf(const Picture& picture) {
    return Sha256Hex(picture.Rgb, static_cast<size_t>(picture.Width) * picture.Height * 3);
}

struct BeforeCase {
    const char* Name;
    std::function<void()> Operation; // overwrites pixel 100, which holds pending colour 1
};

TEST_F(MonitorTest, TheRefreshBeforeAnOverwriteShowsTheStateBeforeIt) {
    const std::vector<BeforeCase> cases = {
        {"one pixel", [] { Poke(100, 2); }},
        // The operation's other changes, before and after the pending pixel in memory, wait
        // for the refresh too.
        {"a run over the pixel",
         [] {
             uint8_t* memory = LinearWindow(0, 300);
             std::memset(memory, 2, 301);
         }},
        {"pixels in three chunks",
         [] {
             uint8_t* memory = LinearWindow(3, 203);
             memory[3] = 2, memory[100] = 2, memory[203] = 2;
         }},
    };
    for (const BeforeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        HeadlessOptions options;
        options.EchoFd = -1;
        options.FrameDigests = true;
        HeadlessReset(options);
        Enter(StandardMode);
        SetDacEntry(1, 63, 0, 0);
        SetDacEntry(2, 0, 0, 63);
        Poke(100, 1);
        MonitorSettle();
        // Drawn here, not asked of the monitor, which would keep it ready made.
        auto before = std::make_unique<Picture>();
        before->Width = 320;
        before->Height = 400;
        std::memset(before->Rgb, 0, sizeof before->Rgb);
        before->Rgb[300] = before->Rgb[(320 + 100) * 3] = 255; // row 0 is scan lines 0 and 1
        uint64_t refreshes = HeadlessRefreshCount();
        c.Operation();
        MonitorSettle();
        EXPECT_EQ(HeadlessRefreshCount(), refreshes + 1);
        EXPECT_EQ(HeadlessFrameDigest(), DigestOf(*before));
        const Picture& now = MonitorPicture();
        EXPECT_EQ(now.Rgb[300], 0);
        EXPECT_EQ(now.Rgb[302], 255);
    }
}

TEST_F(MonitorTest, AWaitShowsEverythingPending) {
    Enter(StandardMode);
    Poke(0, 1);
    SetDacEntry(1, 10, 20, 30);
    MonitorSettle();
    EXPECT_TRUE(MonitorPending());
    MonitorShown();
    EXPECT_FALSE(MonitorPending());
    // Now the same pixel and entry change freely once more.
    EXPECT_EQ(RefreshesOf([] { Poke(0, 2), SetDacEntry(1, 1, 1, 1); }), 0u);
}

TEST(DacTo8, IsTheNearestEightBitValue) {
    const std::vector<std::pair<uint8_t, uint8_t>> known = {
        {0, 0}, {1, 4}, {21, 85}, {31, 125}, {32, 130}, {42, 170}, {62, 251}, {63, 255}};
    for (auto [six, eight] : known) {
        EXPECT_EQ(DacTo8(six), eight) << int(six);
    }
    for (int c = 0; c < 64; ++c) {
        double exact = c * 255.0 / 63.0;
        EXPECT_LE(std::abs(DacTo8(static_cast<uint8_t>(c)) - exact), 0.5) << c;
    }
}

// Text-mode picture pixel (X, Y), after settling.
std::vector<uint8_t> TextPixel(int x, int y) {
    MonitorSettle();
    const Picture& p = MonitorPicture();
    EXPECT_EQ(p.Width, 720);
    const uint8_t* c = p.Rgb + (static_cast<size_t>(y) * 720 + x) * 3;
    return {c[0], c[1], c[2]};
}

const std::vector<uint8_t> Blue = {0, 0, 170}, Yellow = {255, 255, 85}, Brown = {170, 85, 0},
                           Grey = {170, 170, 170}, DarkGrey = {85, 85, 85}, BlackRgb = {0, 0, 0};

TEST_F(MonitorTest, TextCellsUseTheAttributePaletteAndTheDac) {
    Enter(TextMode);
    Vga.Text[0] = 0x1E00 | 0xDB; // full block, yellow on blue
    Vga.Text[1] = 0x6020;        // space on brown
    Vga.Text[2] = 0x08DB;        // dark grey block
    Vga.Text[3] = 0x0720;
    EXPECT_EQ(TextPixel(3, 5), Yellow);
    EXPECT_EQ(TextPixel(9 + 3, 5), Brown);
    EXPECT_EQ(TextPixel(18 + 3, 5), DarkGrey);
    // The text colours follow the DAC entries the attribute palette names.
    SetDacEntry(0x14, 0, 63, 0);
    EXPECT_EQ(TextPixel(9 + 3, 5), (std::vector<uint8_t>{0, 255, 0}));
}

TEST_F(MonitorTest, OnlyLineDrawingCharactersReachTheNinthDot) {
    Enter(TextMode);
    const int row = 10, column = 40; // away from the cursor
    for (int code : {0xC4, 0xDB, 0xC5, 0xDF, 0xB3, 0xB1, int('A'), 0xE0}) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        Vga.Text[row * 80 + column] = static_cast<uint16_t>(0x1E00 | code);
        bool line = code >= 0xC0 && code <= 0xDF;
        for (int y = 0; y < 16; ++y) {
            bool lastDot = TextFont[code][y] & 1;
            EXPECT_EQ(TextPixel(column * 9 + 8, row * 16 + y), line && lastDot ? Yellow : Blue)
                << y;
            EXPECT_EQ(TextPixel(column * 9 + 7, row * 16 + y), lastDot ? Yellow : Blue) << y;
        }
    }
}

TEST_F(MonitorTest, TheCursorBlinksAsAnUnderline) {
    Enter(TextMode);
    Vga.CursorRow = 2;
    Vga.CursorColumn = 3;
    MonitorSettle();
    const int x = 3 * 9 + 4, top = 2 * 16;
    struct Phase {
        int Shown;
        bool On;
    };
    // Counted from the reset: the refresh of Enter was the first.
    for (Phase ph :
         {Phase{1, true}, Phase{15, true}, Phase{16, false}, Phase{31, false}, Phase{32, true}}) {
        while (HeadlessRefreshCount() < static_cast<uint64_t>(ph.Shown)) {
            HostAwaitRefresh();
        }
        SCOPED_TRACE(ph.Shown);
        EXPECT_EQ(TextPixel(x, top + 12), BlackRgb);
        EXPECT_EQ(TextPixel(x, top + 13), ph.On ? Grey : BlackRgb);
        EXPECT_EQ(TextPixel(x, top + 14), ph.On ? Grey : BlackRgb);
        EXPECT_EQ(TextPixel(x, top + 15), BlackRgb);
    }
    // Cursor start bit 5 turns it off.
    PortOutWord(0x3D4, 0x200A);
    EXPECT_EQ(TextPixel(x, top + 13), BlackRgb);
}

TEST_F(MonitorTest, AttributeBit7BlinksTheCharacterNotTheBackground) {
    Enter(TextMode);
    Vga.Text[0] = 0x9E00 | 0xDB; // blinking yellow block on blue
    EXPECT_EQ(TextPixel(3, 5), Yellow);
    while (HeadlessRefreshCount() < 32) {
        HostAwaitRefresh();
    }
    EXPECT_EQ(TextPixel(3, 5), Blue);
    while (HeadlessRefreshCount() < 64) {
        HostAwaitRefresh();
    }
    EXPECT_EQ(TextPixel(3, 5), Yellow);
}

TEST(TextFont, AsciiGlyphsSitAtTheirCodes) {
    // Blank cells.
    for (int code : {0x00, 0x20}) {
        for (int y = 0; y < 16; ++y) {
            EXPECT_EQ(TextFont[code][y], 0) << code;
        }
    }
    // Every printable ASCII character has its own, non-empty glyph.
    std::set<std::vector<uint8_t>> seen;
    for (int code = 0x21; code < 0x7F; ++code) {
        std::vector<uint8_t> glyph(TextFont[code], TextFont[code] + 16);
        EXPECT_NE(glyph, std::vector<uint8_t>(16, 0)) << char(code);
        EXPECT_TRUE(seen.insert(glyph).second) << char(code) << " repeats another glyph";
    }
    // Shapes that give the position away: the underscore below the baseline of the
    // capitals, the hyphen a stroke between their top and bottom, the bar one column.
    auto inkRows = [](int code) {
        std::vector<int> rows;
        for (int y = 0; y < 16; ++y) {
            if (TextFont[code][y] != 0) {
                rows.push_back(y);
            }
        }
        return rows;
    };
    std::vector<int> capital = inkRows('A'), underscore = inkRows('_'), hyphen = inkRows('-');
    ASSERT_FALSE(capital.empty());
    ASSERT_FALSE(underscore.empty());
    ASSERT_FALSE(hyphen.empty());
    EXPECT_LE(underscore.size(), 2u);
    EXPECT_GT(underscore.front(), capital.back());
    EXPECT_LE(hyphen.size(), 2u);
    EXPECT_GT(hyphen.front(), capital.front());
    EXPECT_LT(hyphen.back(), capital.back());
    std::vector<int> bar = inkRows('|');
    EXPECT_GE(bar.size(), 8u);
    for (int y : bar) {
        EXPECT_EQ(TextFont['|'][y], TextFont['|'][bar.front()]) << y;
    }
}

TEST(TextFont, CodePageGraphicsSitAtTheirCodes) {
    // Full block, lower half, upper half, left half.
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(TextFont[0xDB][y], 0xFF) << y;
        EXPECT_EQ(TextFont[0xDD][y], 0xF0) << y;
    }
    EXPECT_EQ(TextFont[0xDC][15], 0xFF);
    EXPECT_EQ(TextFont[0xDC][0], 0x00);
    EXPECT_EQ(TextFont[0xDF][0], 0xFF);
    EXPECT_EQ(TextFont[0xDF][15], 0x00);
    // The single horizontal line runs the full width on its rows only; the vertical line
    // is the same in every row.
    for (int y = 0; y < 16; ++y) {
        EXPECT_TRUE(TextFont[0xC4][y] == 0 || TextFont[0xC4][y] == 0xFF) << y;
        EXPECT_EQ(TextFont[0xB3][y], TextFont[0xB3][0]) << y;
    }
    EXPECT_NE(TextFont[0xB3][0], 0);
}

// The converter of the build, run on small console fonts made here: glyph G has row 0 = G,
// and the Unicode table lists for it the ASCII character 20h + (G + 100) mod 95, so that no
// character sits at its own position.
struct FontFile {
    std::vector<uint8_t> Bytes;
};

int AsciiGlyph(int code) {
    return ((code - 0x20 - 100) % 95 + 95) % 95;
}

std::vector<uint8_t> GlyphRows(int g, int height) {
    std::vector<uint8_t> rows(static_cast<size_t>(height));
    for (int r = 0; r < height; ++r) {
        rows[r] = static_cast<uint8_t>(r == 0 ? g : (g * 7 + r * 13) & 0xFF);
    }
    return rows;
}

// Version 1, 256 glyphs, UCS-2 table (or none). Glyph 200 is the full block, glyph 201 the
// Greek beta; glyph 10 also draws an "A" with a combining accent (a sequence, which must not
// make it the glyph of "A").
FontFile Psf1(bool table, int height = 16, bool withA = true) {
    FontFile f;
    f.Bytes = {0x36, 0x04, static_cast<uint8_t>(table ? 0x02 : 0x00), static_cast<uint8_t>(height)};
    for (int g = 0; g < 256; ++g) {
        std::vector<uint8_t> rows = GlyphRows(g, height);
        f.Bytes.insert(f.Bytes.end(), rows.begin(), rows.end());
    }
    if (!table) {
        return f;
    }
    auto put = [&](uint16_t c) {
        f.Bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        f.Bytes.push_back(static_cast<uint8_t>(c >> 8));
    };
    for (int g = 0; g < 256; ++g) {
        if (g < 95 && (withA || 0x20 + (g + 100) % 95 != 'A')) {
            put(static_cast<uint16_t>(0x20 + (g + 100) % 95));
        }
        if (g == 200) {
            put(0x2588);
        }
        if (g == 201) {
            put(0x03B2);
        }
        if (g == 10) {
            put(0xFFFE);
            put(0x0041);
            put(0x0301);
        }
        put(0xFFFF);
    }
    return f;
}

// Version 2 with the same glyphs and a UTF-8 table.
FontFile Psf2() {
    FontFile f;
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            f.Bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    f.Bytes = {0x72, 0xB5, 0x4A, 0x86};
    for (uint32_t v : {0u, 32u, 1u, 256u, 16u, 16u, 8u}) {
        le32(v);
    }
    for (int g = 0; g < 256; ++g) {
        std::vector<uint8_t> rows = GlyphRows(g, 16);
        f.Bytes.insert(f.Bytes.end(), rows.begin(), rows.end());
    }
    for (int g = 0; g < 256; ++g) {
        if (g < 95) {
            f.Bytes.push_back(static_cast<uint8_t>(0x20 + (g + 100) % 95));
        }
        if (g == 200) {
            f.Bytes.insert(f.Bytes.end(), {0xE2, 0x96, 0x88});
        }
        if (g == 201) {
            f.Bytes.insert(f.Bytes.end(), {0xCE, 0xB2});
        }
        if (g == 10) {
            f.Bytes.insert(f.Bytes.end(), {0xFE, 0x41, 0xCC, 0x81});
        }
        f.Bytes.push_back(0xFF);
    }
    return f;
}

// Runs the converter on BYTES (gzip-compressed first when GZIP); returns its exit status
// and, when it wrote one, the 256 glyphs of its output.
int ConvertFont(const FontFile& font, bool gzip, std::vector<std::vector<uint8_t>>& glyphs) {
    std::string dir = MakeTempDir("text_font");
    std::string in = dir + "/font.psf", out = dir + "/font.cpp";
    {
        std::ofstream file(in, std::ios::binary);
        file.write(reinterpret_cast<const char*>(font.Bytes.data()),
                   static_cast<std::streamsize>(font.Bytes.size()));
    }
    if (gzip) {
        EXPECT_EQ(std::system(("gzip -f '" + in + "'").c_str()), 0);
        in += ".gz";
    }
    std::string cmd =
        "'" TOVRA_BUILD_DIR "/text_font' '" + in + "' '" + out + "' > '" + dir + "/log.txt' 2>&1";
    int raw = std::system(cmd.c_str());
    glyphs.clear();
    std::ifstream file(out);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("    {0x", 0) != 0) {
            continue;
        }
        std::vector<uint8_t> rows;
        for (size_t at = line.find("0x"); at != std::string::npos; at = line.find("0x", at + 2)) {
            rows.push_back(static_cast<uint8_t>(std::stoi(line.substr(at + 2, 2), nullptr, 16)));
        }
        glyphs.push_back(rows);
    }
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

struct FontCase {
    const char* Name;
    FontFile Font;
    bool Gzip;
    bool Accepted;
    bool Table; // glyphs placed through the table (else by position)
};

TEST(TextFontConverter, PlacesGlyphsThroughTheUnicodeTable) {
    FontFile truncated = Psf1(true);
    truncated.Bytes.resize(2000);
    const std::vector<FontCase> cases = {
        {"version 1 with a table", Psf1(true), false, true, true},
        {"version 2, compressed", Psf2(), true, true, true},
        {"version 1 without a table: by position", Psf1(false), false, true, false},
        {"no glyph for A", Psf1(true, 16, false), false, false, true},
        {"14 rows high", Psf1(true, 14), false, false, true},
        {"cut off in the glyphs", truncated, false, false, true},
        {"not a console font", FontFile{std::vector<uint8_t>(5000, 0x20)}, false, false, true},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::vector<uint8_t>> glyphs;
        int status = ConvertFont(c.Font, c.Gzip, glyphs);
        if (!c.Accepted) {
            EXPECT_NE(status, 0);
            EXPECT_TRUE(glyphs.empty());
            continue;
        }
        ASSERT_EQ(status, 0);
        ASSERT_EQ(glyphs.size(), 256u);
        for (int code = 0x20; code < 0x7F; ++code) {
            int g = c.Table ? AsciiGlyph(code) : code;
            EXPECT_EQ(glyphs[code], GlyphRows(g, 16)) << char(code);
        }
        if (c.Table) {
            EXPECT_EQ(glyphs[0xDB], GlyphRows(200, 16)); // full block
            EXPECT_EQ(glyphs[0xE1], GlyphRows(201, 16)); // sharp s drawn as beta
            EXPECT_EQ(glyphs[0x00], std::vector<uint8_t>(16, 0));
        }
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
// with opaque alpha, and rows outside the scan lines asked for keep what they held.
TEST(Prescale, PixelsBecomeExactBlocks) {
    for (int pictureWidth : {320, 720}) {
        auto picture = SplitPicture(pictureWidth);
        for (int y = 0; y < 400; ++y) {
            picture->Rgb[(y * pictureWidth + y % pictureWidth) * 3 + 1] ^= 0x5A; // not uniform
        }
        const Prescale p = PrescaleFor(pictureWidth, 400, 1920, 1080);
        std::vector<uint8_t> rgb(static_cast<size_t>(p.Width) * p.Height * 3);
        PrescaleFrame(*picture, p, rgb.data());
        for (int y = 0; y < p.Height; ++y) {
            for (int x = 0; x < p.Width; ++x) {
                const uint8_t* got = rgb.data() + (static_cast<size_t>(y) * p.Width + x) * 3;
                const uint8_t* want =
                    picture->Rgb + ((y / p.FactorY) * pictureWidth + x / p.FactorX) * 3;
                ASSERT_TRUE(std::equal(got, got + 3, want))
                    << pictureWidth << ": " << x << "," << y;
            }
        }
        std::vector<uint8_t> rgba(static_cast<size_t>(p.Width) * p.Height * 4, 0x77);
        PrescaleRowsRgba(*picture, p, 100, 150, rgba.data());
        for (int y = 0; y < p.Height; ++y) {
            const bool put = y >= 100 * p.FactorY && y < 150 * p.FactorY;
            for (int x = 0; x < p.Width; ++x) {
                const uint8_t* got = rgba.data() + (static_cast<size_t>(y) * p.Width + x) * 4;
                const uint8_t* rgbPixel = rgb.data() + (static_cast<size_t>(y) * p.Width + x) * 3;
                const uint8_t want[4] = {rgbPixel[0], rgbPixel[1], rgbPixel[2], 255};
                const uint8_t untouched[4] = {0x77, 0x77, 0x77, 0x77};
                ASSERT_TRUE(std::equal(got, got + 4, put ? want : untouched))
                    << pictureWidth << ": " << x << "," << y;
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
