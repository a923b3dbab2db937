// The VGA stand-in: port decoding with its index/data behaviour and write protection, the
// BIOS mode sets and DAC loads, where CPU writes land, and what each mode scans out.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "machine/monitor.h"
#include "machine/vga.h"
#include "tests/support/headless_run.h"

namespace {

class VgaTest : public testing::Test {
  protected:
    void SetUp() override {
        HeadlessOptions options;
        options.EchoFd = -1;
        HeadlessPowerOn(options);
    }
};

// One program port write.
struct Out {
    bool Word;
    uint16_t Port;
    uint16_t Value;
};

void Send(const std::vector<Out>& outs) {
    for (const Out& o : outs) {
        if (o.Word) {
            PortOutWord(o.Port, o.Value);
        } else {
            PortOutByte(o.Port, static_cast<uint8_t>(o.Value));
        }
    }
}

// The three ways the show reaches its modes, as port writes after a BIOS mode set.
void ShortMode() {
    // The mode set goes first because it reloads register 09h with 41h, two scan lines per row.
    // The word then puts 03h there: low byte index, high byte data. The low five bits plus one
    // give four scan lines, so 400 lines show 100 rows.
    BiosSetMode(0x13);
    PortOutWord(0x3D4, 0x0309);
}
void PlanarMode() {
    BiosSetMode(0x13);
    // Memory mode goes from 0Eh to 06h, which clears the chain-4 bit, so the map mask decides
    // which planes a CPU write reaches.
    PortOutWord(0x3C4, 0x0604);
    PortOutWord(0x3D4, 0x0E11);
    // Registers 14h and 17h go from doubleword to byte addressing, so neighbouring display bytes
    // lie at consecutive plane offsets and a row takes 80 of them.
    PortOutWord(0x3D4, 0x0014);
    PortOutWord(0x3D4, 0xE317);
    // 40h keeps bit 6 of the mode's 41h and drops the row repeat, leaving one scan line per row.
    PortOutWord(0x3D4, 0x4009);
}

void SetDacEntry(uint8_t entry, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t rgb[3] = {r, g, b};
    BiosSetDacBlock(entry, 1, rgb);
}

// The colour of picture pixel (X, SCAN LINE) after settling.
std::vector<uint8_t> PixelAt(int x, int line) {
    // Settling first brings earlier writes into the picture. The result is a copy, so it outlasts
    // a later refresh.
    MonitorSettle();
    const Picture& p = MonitorPicture();
    const uint8_t* c = p.Rgb + (static_cast<size_t>(line) * p.Width + x) * 3;
    return {c[0], c[1], c[2]};
}

const std::vector<uint8_t> Black = {0, 0, 0};
const std::vector<uint8_t> White = {255, 255, 255};

struct PortCase {
    const char* Name;
    std::vector<Out> Writes;
    std::function<void()> Check;
};

// Port words carry the index in the low byte and the data in the high byte: 0402h selects register
// 02h and stores 04h. Each case starts from a new mode set, so where a write must have no effect,
// the expected values are those of mode 13h.
TEST_F(VgaTest, PortWritesReachTheIndexedRegisters) {
    const std::vector<PortCase> cases = {
        {"word to the sequencer index: index then data",
         {{true, 0x3C4, 0x0402}},
         [] {
             EXPECT_EQ(Vga.Sequencer.Index, 0x02);
             EXPECT_EQ(Vga.Sequencer.MapMask, 0x04);
         }},
        {"bytes to index and data separately",
         {{false, 0x3C4, 0x02}, {false, 0x3C5, 0x08}},
         [] { EXPECT_EQ(Vga.Sequencer.MapMask, 0x08); }},
        {"data byte goes to the register last indexed",
         {{true, 0x3C4, 0x0F02}, {false, 0x3C5, 0x01}},
         [] { EXPECT_EQ(Vga.Sequencer.MapMask, 0x01); }},
        {"memory mode and reset",
         {{true, 0x3C4, 0x0604}, {true, 0x3C4, 0x0100}},
         [] {
             EXPECT_EQ(Vga.Sequencer.MemoryMode, 0x06);
             EXPECT_EQ(Vga.Sequencer.Reset, 0x01);
             EXPECT_EQ(Vga.Sequencer.Index, 0x00);
         }},
        {"word to the CRTC index",
         {{true, 0x3D4, 0x0309}},
         [] {
             EXPECT_EQ(Vga.Crtc.Index, 0x09);
             EXPECT_EQ(Vga.Crtc.Registers[0x09], 0x03);
         }},
        {"CRTC bytes separately",
         {{false, 0x3D4, 0x13}, {false, 0x3D5, 0x2D}},
         [] { EXPECT_EQ(Vga.Crtc.Registers[0x13], 0x2D); }},
        {"miscellaneous output", {{false, 0x3C2, 0xE3}}, [] { EXPECT_EQ(Vga.MiscOutput, 0xE3); }},
        {"an index without a register changes nothing",
         {{true, 0x3C4, 0x5507}, {true, 0x3D4, 0x5530}},
         [] {
             EXPECT_EQ(Vga.Sequencer.MapMask, 0x0F);
             EXPECT_EQ(Vga.Sequencer.MemoryMode, 0x0E);
             EXPECT_EQ(Vga.Crtc.Registers[0x09], 0x41);
         }},
        {"with the mono addresses selected the CRTC moves to 3B4h",
         {{false, 0x3C2, 0x62}, {true, 0x3D4, 0x0309}, {true, 0x3B4, 0x0713}},
         [] {
             // 62h is the mode's 63h with bit 0 cleared, which moves the CRTC to 3B4h: the write
             // to 3D4h is lost and register 09h keeps 41h.
             EXPECT_EQ(Vga.Crtc.Registers[0x09], 0x41);
             EXPECT_EQ(Vga.Crtc.Registers[0x13], 0x07);
         }},
    };
    for (const PortCase& c : cases) {
        SCOPED_TRACE(c.Name);
        BiosSetMode(0x13);
        Send(c.Writes);
        c.Check();
    }
}

TEST_F(VgaTest, CrtcTimingIsProtectedUntilRegister11hBit7Clears) {
    BiosSetMode(0x13);
    ASSERT_EQ(Vga.Crtc.Registers[0x11], 0x8E);
    PortOutWord(0x3D4, 0x6B00); // horizontal total
    PortOutWord(0x3D4, 0x8A05);
    EXPECT_EQ(Vga.Crtc.Registers[0x00], 0x5F);
    EXPECT_EQ(Vga.Crtc.Registers[0x05], 0x80);
    // Only the line compare bit of the overflow register gets through.
    PortOutWord(0x3D4, 0x0007);
    // Writing 00h could clear bit 4 alone, so the low bits 0Fh of the mode's value are still
    // there.
    EXPECT_EQ(Vga.Crtc.Registers[0x07], 0x0F);
    // Registers above 07h are never protected.
    PortOutWord(0x3D4, 0x0014);
    EXPECT_EQ(Vga.Crtc.Registers[0x14], 0x00);

    // 0Eh clears bit 7 of register 11h, so the writes to 00h, 05h and 07h that follow now have to
    // land whole.
    PortOutWord(0x3D4, 0x0E11);
    PortOutWord(0x3D4, 0x6B00);
    PortOutWord(0x3D4, 0x8A05);
    PortOutWord(0x3D4, 0x3E07);
    EXPECT_EQ(Vga.Crtc.Registers[0x00], 0x6B);
    EXPECT_EQ(Vga.Crtc.Registers[0x05], 0x8A);
    EXPECT_EQ(Vga.Crtc.Registers[0x07], 0x3E);
}

struct ModeCase {
    uint8_t Mode;
    VgaBiosMode Result;
    uint8_t MapMask, MemoryMode, Misc;
    std::vector<std::pair<int, uint8_t>> Crtc;
    std::vector<std::pair<int, std::vector<uint8_t>>> Dac;
};

TEST_F(VgaTest, ModeSetLoadsTheModesRegistersAndColours) {
    const std::vector<ModeCase> cases = {
        {0x13,
         VgaBiosMode::Graphics13h,
         0x0F,
         0x0E,
         0x63,
         {{0x09, 0x41}, {0x11, 0x8E}, {0x13, 0x28}, {0x14, 0x40}, {0x17, 0xA3}, {0x12, 0x8F}},
         {{0, {0, 0, 0}},
          {1, {0, 0, 0x2A}},
          {6, {0x2A, 0x15, 0}},
          {7, {0x2A, 0x2A, 0x2A}},
          {8, {0x15, 0x15, 0x15}},
          {15, {0x3F, 0x3F, 0x3F}},
          {16, {0, 0, 0}},
          {31, {0x3F, 0x3F, 0x3F}},
          {32, {0, 0, 0x3F}},
          {36, {0x3F, 0, 0x3F}},
          {40, {0x3F, 0, 0}},
          {44, {0x3F, 0x3F, 0}},
          {48, {0, 0x3F, 0}},
          {52, {0, 0x3F, 0x3F}},
          {104, {0, 0, 0x1C}},
          {176, {0, 0, 0x10}},
          {248, {0, 0, 0}},
          {255, {0, 0, 0}}}},
        {0x03,
         VgaBiosMode::Text03h,
         0x03,
         0x02,
         0x67,
         {{0x09, 0x4F}, {0x0A, 0x0D}, {0x0B, 0x0E}, {0x11, 0x8E}, {0x14, 0x1F}},
         {{0, {0, 0, 0}},
          {0x07, {0x2A, 0x2A, 0x2A}},
          {0x14, {0x2A, 0x15, 0}},
          {0x38, {0x15, 0x15, 0x15}},
          {0x3F, {0x3F, 0x3F, 0x3F}},
          {0x3C, {0x3F, 0x15, 0x15}},
          {64, {0, 0, 0}}}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << std::hex << int(c.Mode));
        // Leave something of everything behind that the set must undo.
        std::memset(Vga.Linear, 0x55, sizeof Vga.Linear);
        std::memset(Vga.Planes, 0x66, sizeof Vga.Planes);
        std::memset(Vga.Dac, 0x21, sizeof Vga.Dac);
        Vga.Text[100] = 0x1F41;
        Vga.CursorRow = 7;
        Vga.CursorColumn = 9;
        // Register 11h has to be unlocked first, or the write to register 00h would be ignored and
        // the later check for 5Fh would pass without the mode set having restored anything.
        PortOutWord(0x3D4, 0x0E11);
        PortOutWord(0x3D4, 0x0000);

        BiosSetMode(c.Mode);
        EXPECT_EQ(Vga.Mode, c.Result);
        EXPECT_EQ(Vga.Sequencer.MapMask, c.MapMask);
        EXPECT_EQ(Vga.Sequencer.MemoryMode, c.MemoryMode);
        EXPECT_EQ(Vga.MiscOutput, c.Misc);
        EXPECT_EQ(Vga.Crtc.Registers[0x00], 0x5F);
        for (auto [index, value] : c.Crtc) {
            EXPECT_EQ(Vga.Crtc.Registers[index], value) << "CRTC " << std::hex << index;
        }
        for (const auto& [entry, rgb] : c.Dac) {
            EXPECT_EQ(std::vector<uint8_t>(Vga.Dac + 3 * entry, Vga.Dac + 3 * entry + 3), rgb)
                << "DAC entry " << entry;
        }
        // The offsets cover the 64K segment in the linear buffer and in the four planes. ASSERT
        // ends the test at the first wrong byte instead of printing thousands of failures.
        for (int i = 0; i < 65536; ++i) {
            ASSERT_EQ(Vga.Linear[i], 0) << i;
            for (int p = 0; p < 4; ++p) {
                ASSERT_EQ(Vga.Planes[PlaneByte(p, i)], 0) << p << " " << i;
            }
        }
        for (uint16_t cell : Vga.Text) {
            ASSERT_EQ(cell, 0x0720);
        }
        if (c.Result == VgaBiosMode::Text03h) {
            EXPECT_EQ(Vga.CursorRow, 0);
            EXPECT_EQ(Vga.CursorColumn, 0);
        }
    }
}

TEST_F(VgaTest, GraphicsDefaultColoursClimbEachRampWithoutGaps) {
    BiosSetMode(0x13);
    // The greys rise strictly from black to white.
    for (int i = 17; i < 32; ++i) {
        // Red alone is compared with the entry before; the two checks below tie green and blue to
        // it. Starting at 17 makes entry 16, black, the first one compared against.
        EXPECT_GT(Vga.Dac[3 * i], Vga.Dac[3 * (i - 1)]) << i;
        EXPECT_EQ(Vga.Dac[3 * i], Vga.Dac[3 * i + 1]);
        EXPECT_EQ(Vga.Dac[3 * i], Vga.Dac[3 * i + 2]);
    }
    // Within a hue ramp neighbours differ in one component only.
    for (int ramp = 0; ramp < 9; ++ramp) {
        // Nine ramps of 24 hues fill entries 32 to 247. The hues form a ring: the modulo pairs hue
        // 23 with hue 0, in ramp 0 entry 55 with entry 32.
        for (int k = 0; k < 24; ++k) {
            const uint8_t* a = Vga.Dac + 3 * (32 + ramp * 24 + k);
            const uint8_t* b = Vga.Dac + 3 * (32 + ramp * 24 + (k + 1) % 24);
            int moved = (a[0] != b[0]) + (a[1] != b[1]) + (a[2] != b[2]);
            EXPECT_EQ(moved, 1) << "ramp " << ramp << " hue " << k;
        }
    }
}

// Count is what the caller asks for, Changed what fits: 10 entries from 250 change 250 to 255, six
// of them, and a start of 256 or more changes none rather than wrapping to entry 0.
struct DacCase {
    uint16_t Start, Count;
    int FirstChanged, Changed; // entries that take the block
};

TEST_F(VgaTest, DacBlockStopsAtTheLastEntryAndKeepsSixBits) {
    const std::vector<DacCase> cases = {
        {0, 256, 0, 256}, {10, 3, 10, 3}, {250, 10, 250, 6}, {255, 1, 255, 1},
        {256, 4, 0, 0},   {300, 1, 0, 0}, {7, 0, 0, 0},
    };
    std::vector<uint8_t> block(768);
    for (size_t i = 0; i < block.size(); ++i) {
        block[i] = static_cast<uint8_t>(0xC0 | (i % 64)); // high bits the DAC must drop
    }
    for (const DacCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Start << "+" << c.Count);
        std::memset(Vga.Dac, 0x3F, sizeof Vga.Dac);
        BiosSetDacBlock(c.Start, c.Count, block.data());
        for (int e = 0; e < 256; ++e) {
            bool taken = e >= c.FirstChanged && e < c.FirstChanged + c.Changed;
            for (int k = 0; k < 3; ++k) {
                // The block is read from its beginning whatever the start entry is, so with a
                // start of 250 that entry takes bytes 0 to 2. Outside the range the 3Fh filled in
                // above must remain.
                uint8_t want = taken ? block[3 * (e - c.FirstChanged) + k] & 0x3F : 0x3F;
                ASSERT_EQ(Vga.Dac[3 * e + k], want) << "entry " << e;
            }
        }
    }
}

TEST_F(VgaTest, TraceHasTheProgramsWritesAndNotTheBiosLoads) {
    // 43h has a bit above the six the DAC keeps, yet the trace is expected to show the byte as
    // passed in.
    const uint8_t rgb[6] = {0x3F, 0x00, 0x0A, 0x01, 0x02, 0x43};
    HeadlessRun run = RunHeadless([&] {
        BiosSetMode(0x13);
        PortOutByte(0x3C4, 0x02);
        PortOutByte(0x3C5, 0x04);
        PortOutWord(0x3D4, 0x0309);
        BiosSetDacBlock(254, 2, rgb);
        BiosSetDacBlock(255, 2, rgb);
    });
    // The mode set's own register and colour loads must not appear. The second upload asks for two
    // entries from 255, but one fits, so three bytes are traced.
    EXPECT_EQ(run.Actions(), (std::vector<std::string>{
                                 "mode 13h",
                                 "out 3c4 02 b",
                                 "out 3c5 04 b",
                                 "out 3d4 0309 w",
                                 "upload 254 3f000a010243",
                                 "upload 255 3f000a",
                             }));
    // Every mode set and upload is preceded by the memory digest.
    for (size_t i = 0; i < run.Events.size(); ++i) {
        if (run.Events[i].Name == "mode" || run.Events[i].Name == "upload") {
            ASSERT_GT(i, 0u);
            EXPECT_EQ(run.Events[i - 1].Name, "vram");
        }
    }
}

struct RouteCase {
    const char* Name;
    bool Planar;
    uint8_t MapMask;
    bool Word;
    uint16_t Offset;
    uint16_t Value;
    // Expected bytes afterwards: (plane or -1 for the linear buffer, offset, value).
    std::vector<std::tuple<int, int, uint8_t>> Expect;
};

TEST_F(VgaTest, CpuWritesGoWhereTheMemoryModeAndMapMaskSay) {
    const std::vector<RouteCase> cases = {
        {"chain-4: the linear buffer",
         false,
         0x0F,
         false,
         100,
         0x07,
         {{-1, 100, 7}, {0, 100, 0}, {1, 100, 0}, {2, 100, 0}, {3, 100, 0}}},
        {"planar, mask 0Fh: all four planes",
         true,
         0x0F,
         false,
         0,
         0x09,
         {{0, 0, 9}, {1, 0, 9}, {2, 0, 9}, {3, 0, 9}, {-1, 0, 0}}},
        {"planar, mask 04h: plane 2 only",
         true,
         0x04,
         false,
         0,
         0x09,
         {{0, 0, 0}, {1, 0, 0}, {2, 0, 9}, {3, 0, 0}}},
        {"planar, mask 00h: nowhere",
         true,
         0x00,
         false,
         5,
         0x09,
         {{0, 5, 0}, {1, 5, 0}, {2, 5, 0}, {3, 5, 0}, {-1, 5, 0}}},
        {"planar word: low byte first",
         true,
         0x0A,
         true,
         40,
         0x1234,
         {{1, 40, 0x34}, {1, 41, 0x12}, {3, 40, 0x34}, {3, 41, 0x12}, {0, 40, 0}, {2, 41, 0}}},
        {"chain-4 word at the end of the segment wraps",
         false,
         0x0F,
         true,
         0xFFFF,
         0xABCD,
         {{-1, 0xFFFF, 0xCD}, {-1, 0, 0xAB}}},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Planar) {
            // Both branches begin with a mode set that clears memory, so an expected 0 shows that
            // the write did not land there.
            PlanarMode();
        } else {
            BiosSetMode(0x13);
        }
        // One mask bit stands for one plane: 0Ah becomes the word 0A02h and enables planes 1 and
        // 3.
        PortOutWord(0x3C4, static_cast<uint16_t>(c.MapMask << 8 | 0x02));
        if (c.Word) {
            // The low byte goes to the offset and the high byte to the next one, counted in 16
            // bits: ABCDh at FFFFh puts CDh at FFFFh and ABh at 0.
            VideoPokeWord(c.Offset, c.Value);
        } else {
            VideoPoke(c.Offset, static_cast<uint8_t>(c.Value));
        }
        for (auto [plane, offset, value] : c.Expect) {
            uint8_t got = plane < 0 ? Vga.Linear[offset] : Vga.Planes[PlaneByte(plane, offset)];
            EXPECT_EQ(got, value) << "plane " << plane << " byte " << offset;
        }
    }
}

TEST_F(VgaTest, PlanesAreHandedOutUnlessChained) {
    PlanarMode();
    // Whatever the map mask enables: the drawing stores where each column's mask sends it.
    for (uint8_t mask : {0x01, 0x0F, 0x00}) {
        PortOutWord(0x3C4, static_cast<uint16_t>(mask << 8 | 0x02));
        EXPECT_EQ(PlanesToReport(), Vga.Planes) << int(mask);
    }
    // In chain-4 the CPU does not reach single planes.
    BiosSetMode(0x13);
    // The mask names plane 0 alone, but the memory mode decides: chained writes go to the linear
    // buffer, so no planes are reported.
    PortOutWord(0x3C4, 0x0102);
    EXPECT_EQ(PlanesToReport(), nullptr);
    EXPECT_EQ(LinearWindow(0, 319), Vga.Linear);
}

TEST_F(VgaTest, ShortModeShowsTheFirst32000BytesAsHundredRows) {
    ShortMode();
    SetDacEntry(1, 63, 63, 63);
    // The result is indexed from the start of the buffer, not from the first argument. 31999 is 99
    // * 320 + 319, the last pixel of row 99.
    LinearWindow(31999, 32000)[31999] = 1;
    Vga.Linear[32000] = 1;
    // Column 319 of row 99: the last four scan lines.
    for (int line = 396; line < 400; ++line) {
        EXPECT_EQ(PixelAt(319, line), White) << line;
    }
    EXPECT_EQ(PixelAt(319, 395), Black);
    EXPECT_EQ(PixelAt(318, 399), Black);
    // Byte 32000 would be row 100, column 0: below the picture; nothing else lit.
    const Picture& p = MonitorPicture();
    // The picture is the one settled by the PixelAt calls above. Entry 1 is white, so counting
    // nonzero red finds its pixels; 4 is one pixel on four scan lines.
    int lit = 0;
    for (int i = 0; i < p.Width * p.Height; ++i) {
        lit += p.Rgb[3 * i] != 0;
    }
    EXPECT_EQ(lit, 4);
}

TEST_F(VgaTest, PlanarPixelsLieInThePlaneOfTheirColumn) {
    PlanarMode();
    SetDacEntry(1, 63, 63, 63);
    SetDacEntry(2, 0, 63, 0);
    // Every pixel of the mode starts 0, whatever the previous mode left.
    for (int y = 0; y < 400; y += 7) {
        // Steps of 3 columns pass through the four planes in turn: 0, 3, 6, 9 leave the remainders
        // 0, 3, 2, 1.
        for (int x = 0; x < 320; x += 3) {
            ASSERT_EQ(PixelAt(x, y), Black);
        }
    }
    PortOutWord(0x3C4, 0x0202); // plane 1
    // At 80 bytes a row, byte 161 is byte 1 of row 2, and plane 1 makes it column 1 * 4 + 1 = 5.
    // Byte 31999 in plane 3 is row 399, column 79 * 4 + 3 = 319.
    VideoPoke(161, 1);
    PortOutWord(0x3C4, 0x0802); // plane 3
    VideoPoke(31999, 2);
    Vga.Planes[PlaneByte(3, 32000)] = 2; // row 400: not shown
    EXPECT_EQ(PixelAt(5, 2), White);
    EXPECT_EQ(PixelAt(4, 2), Black);
    EXPECT_EQ(PixelAt(5, 3), Black);
    EXPECT_EQ(PixelAt(319, 399), (std::vector<uint8_t>{0, 255, 0}));
    EXPECT_EQ(PixelAt(318, 399), Black);
}

struct ScanCase {
    const char* Name;
    std::function<void()> Enter;
    bool Planar;
    int RowHeight;
};

TEST_F(VgaTest, EachGraphicsModeRepeatsItsRowsForItsScanLines) {
    const std::vector<ScanCase> cases = {
        {"320x200", [] { BiosSetMode(0x13); }, false, 2},
        {"320x100", ShortMode, false, 4},
        {"planar 320x400", PlanarMode, true, 1},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.Name);
        c.Enter();
        std::vector<uint8_t> ramp(768);
        for (int e = 0; e < 256; ++e) {
            // Red holds the low six bits of the entry number and green the high six, so the pair
            // identifies it: entry 200 is red 8, green 50.
            ramp[3 * e] = static_cast<uint8_t>(e & 63);
            ramp[3 * e + 1] = static_cast<uint8_t>(e >> 2);
        }
        BiosSetDacBlock(0, 256, ramp.data());
        // Row r has colour r mod 256 in every pixel.
        int rows = 400 / c.RowHeight;
        if (c.Planar) {
            // With the four planes enabled one poke paints four neighbouring pixels, so 80 pokes
            // fill a row of 320.
            PortOutWord(0x3C4, 0x0F02);
            for (int r = 0; r < rows; ++r) {
                for (int b = 0; b < 80; ++b) {
                    // The cast wraps the colour at 256, so row 300 gets 44, which the & 255 in the
                    // check below repeats.
                    VideoPoke(static_cast<uint16_t>(r * 80 + b), static_cast<uint8_t>(r));
                }
            }
        } else {
            uint8_t* linear = LinearWindow(0, 63999);
            for (int r = 0; r < 200; ++r) {
                std::memset(linear + r * 320, r, 320);
            }
        }
        MonitorSettle();
        const Picture& p = MonitorPicture();
        ASSERT_EQ(p.Width, 320);
        ASSERT_EQ(p.Height, 400);
        for (int line = 0; line < 400; ++line) {
            int e = (line / c.RowHeight) & 255;
            // One column per line is enough, as a row has a single colour; 160 is the middle. The
            // offset relies on the width asserted above.
            const uint8_t* px = p.Rgb + (line * 320 + 160) * 3;
            ASSERT_EQ(px[0], DacTo8(static_cast<uint8_t>(e & 63))) << line;
            ASSERT_EQ(px[1], DacTo8(static_cast<uint8_t>(e >> 2))) << line;
        }
    }
}

} // namespace
