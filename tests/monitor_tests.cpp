// The monitor: when a change costs a refresh and what that refresh shows, the text-mode
// picture and the 6-to-8-bit rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "display/blit.h"
#include "hosts/headless/digest.h"
#include "hosts/headless/headless_host.h"
#include "machine/host.h"
#include "machine/monitor.h"
#include "machine/text_font.h"
#include "machine/trace.h"
#include "machine/vga.h"
#include "tests/support/vga_modes.h"

namespace {

class MonitorTest : public PoweredMachineTest {
  protected:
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
    EXPECT_EQ(MonitorPicture().Width, 720);
    return ShownPixel(x, y);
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

// The browser host puts to its canvas only the scan lines a render drew: every change that
// reaches the picture must be drawn by a render, and the lines it leaves out must be as they
// were. While nothing changes, nothing is drawn.
TEST_F(MonitorTest, ARenderDrawsEveryLineThatChanged) {
    struct RenderCase {
        const char* Name;
        std::function<void()> Mode;
        std::function<void()> Change;
        bool Changes;
        int Most = 0;
    };
    const auto textWithCursor = [] {
        TextMode();
        Vga.CursorRow = 2;
        Vga.CursorColumn = 3;
    };
    const RenderCase cases[] = {
        {"nothing", StandardMode, [] {}, false},
        {"nothing in the text mode", TextMode, [] {}, false},
        {"a pixel", StandardMode, [] { Poke(5 * 320 + 7, 1); }, true, 2},
        {"the first pixel", StandardMode, [] { Poke(0, 1); }, true, 2},
        {"the last pixel", StandardMode, [] { Poke(199 * 320 + 319, 1); }, true, 2},
        {"a byte after the picture", StandardMode, [] { Poke(64000 + 5, 1); }, false},
        {"a pixel of the short mode", ShortMode, [] { Poke(99 * 320 + 3, 1); }, true, 4},
        {"the background's DAC entry", StandardMode, [] { SetDacEntry(0, 63, 0, 0); }, true},
        {"a planar pixel", PlanarMode, [] { PokePlane(0, 0, 1); }, true, 1},
        {"the last planar pixel", PlanarMode, [] { PokePlane(3, 399 * 80 + 79, 1); }, true, 1},
        {"a planar pixel mid-row", PlanarMode, [] { PokePlane(2, 200 * 80 + 40, 1); }, true, 1},
        {"a glyph", PlanarMode, [] { Glyph(150, 201, 5); }, true, 14},
        {"a text cell", TextMode, [] { Vga.Text[0] = 0x0741; }, true},
        {"the mode", StandardMode, TextMode, true},
        {"the cursor's blink", textWithCursor,
         [] {
             for (int i = 0; i < 16; ++i) {
                 HostAwaitRefresh();
             }
         },
         true},
    };
    for (const RenderCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Enter(c.Mode);
        const Picture& before = MonitorPicture();
        const int width = before.Width, height = before.Height;
        const std::vector<uint8_t> kept(before.Rgb, before.Rgb + width * height * 3);
        const uint64_t count = MonitorPictureRenders().Count;
        c.Change();
        MonitorSettle();
        const Picture& after = MonitorPicture();
        const PictureRenders renders = MonitorPictureRenders();
        const bool same = after.Width == width && after.Height == height &&
                          std::equal(kept.begin(), kept.end(), after.Rgb);
        EXPECT_EQ(!same, c.Changes) << "the case changes the picture, or not, as it says";
        if (renders.Count == count) {
            EXPECT_TRUE(same) << "the picture changed with no render";
            continue;
        }
        EXPECT_TRUE(c.Changes) << "a render where nothing changed";
        ASSERT_EQ(renders.Count, count + 1);
        ASSERT_TRUE(0 <= renders.First && renders.First <= renders.Last && renders.Last <= 400);
        if (after.Width != width) {
            EXPECT_EQ(renders.First, 0);
            EXPECT_EQ(renders.Last, 400);
            continue;
        }
        if (c.Most > 0) {
            EXPECT_LE(renders.Last - renders.First, c.Most);
        }
        const size_t rowBytes = static_cast<size_t>(width) * 3;
        for (int line = 0; line < height; ++line) {
            if (line < renders.First || line >= renders.Last) {
                ASSERT_TRUE(std::equal(after.Rgb + line * rowBytes,
                                       after.Rgb + (line + 1) * rowBytes,
                                       kept.begin() + line * rowBytes))
                    << "line " << line << " changed, lines " << renders.First << " .. "
                    << renders.Last - 1 << " drawn";
            }
        }
    }
}

// A render draws only the rows that differ, judging a row by its first line: after a change
// of row height every line is drawn, or lines of the old rows would stay.
TEST_F(MonitorTest, ANewRowHeightDrawsEveryLine) {
    Enter(StandardMode);
    Poke(320, 1); // row 1: scan lines 2 and 3
    const std::vector<uint8_t> ink = ShownPixel(0, 2);
    HostAwaitRefresh();
    ShortMode(); // row 0 is scan lines 0 to 3
    Poke(0, 0);
    Poke(320, 0);
    const std::vector<uint8_t> black = ShownPixel(0, 0);
    ASSERT_NE(ink, black);
    for (int line = 1; line < 8; ++line) {
        EXPECT_EQ(ShownPixel(0, line), black) << "scan line " << line;
    }
}

// Rows that wrap around the end of video memory, with an Offset of 255: in the linear view
// (2040 bytes a row) row 32 starts at byte 65280 and shows byte 44 at its pixel 300; in the
// planar view (510 bytes of each plane a row) row 257 starts at byte 65534 and shows byte 0
// of plane 0 at its pixel 8. Row 0 shows the same bytes at pixels 44 and 0.
TEST_F(MonitorTest, ARowWrapsAroundTheEndOfMemory) {
    struct WrapCase {
        const char* Name;
        std::function<void()> Mode;
        std::function<void()> Ink;
        int X0, X, Line;
    };
    const WrapCase cases[] = {
        {"linear", StandardMode, [] { Poke(44, 1); }, 44, 300, 64},
        {"planar", PlanarMode, [] { PokePlane(0, 0, 1); }, 0, 8, 257},
    };
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Enter(c.Mode);
        SetDacEntry(1, 63, 63, 63);
        PortOutWord(0x3D4, 0xFF13);
        const std::vector<uint8_t> black = ShownPixel(c.X, c.Line);
        c.Ink();
        const std::vector<uint8_t> ink = ShownPixel(c.X0, 0);
        ASSERT_NE(ink, black);
        EXPECT_EQ(ShownPixel(c.X, c.Line), ink);
        EXPECT_EQ(ShownPixel(c.X - 1, c.Line), black);
        EXPECT_EQ(ShownPixel(c.X + 1, c.Line), black);
    }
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

} // namespace
