// The mode switches: the register writes each one makes, in order, and what it leaves in the
// VGA model; and the clear of the 320x100 screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/modes.h"
#include "machine/vga.h"
#include "tests/support/headless_run.h"

namespace {

// Fills video memory with known patterns, runs a mode switch or the screen clear on the headless
// host, and checks what is left. Scribble runs before a switch, to show that the switch itself
// clears memory, but after it when the clear is under test. Actions gives the recorded writes of a
// run, while the other tests read the global Vga model after RunHeadless has returned.
void Scribble() {
    for (size_t a = 0; a < 65536; ++a) {
        Vga.Linear[a] = static_cast<uint8_t>(a * 31 + 7);
        for (int p = 0; p < 4; ++p) {
            Vga.Planes[PlaneByte(p, static_cast<uint32_t>(a))] = static_cast<uint8_t>(a * 17 + 3);
        }
    }
}

// The program's own actions of a run, without the memory digests.
std::vector<std::string> Actions(void (*operation)()) {
    return RunHeadless([&] {
               Scribble();
               operation();
           })
        .Actions();
}

TEST(ModesTest, EachSwitchMakesItsWritesInOrder) {
    // In a word write the low byte is the register index and the high byte its value: 0309 puts 03
    // in CRTC register 09. Lists are compared whole, so an extra or reordered write fails.
    const struct {
        const char* Name;
        void (*Operation)();
        std::vector<std::string> Writes;
    } cases[] = {
        {"short", SetShortMode, {"mode 13h", "out 3d4 0309 w"}},
        {"standard", SetStandardMode, {"mode 13h"}},
        {"text", SetTextMode, {"mode 03h"}},
        {"planar",
         SetPlanarMode,
         {"mode 13h", "out 3c4 0604 w", "out 3d4 0e11 w", "out 3d4 0014 w", "out 3d4 e317 w",
          "out 3d4 4009 w"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Actions(c.Operation), c.Writes) << c.Name;
    }
}

TEST(ModesTest, ShortModeHasFourScanLinesARowAndClearedMemory) {
    RunHeadless([] {
        Scribble();
        SetShortMode();
    });
    EXPECT_EQ(Vga.Mode, VgaBiosMode::Graphics13h);
    // The field holds the scan lines of a row less one: 3 means four, so 400 lines show 100 rows.
    EXPECT_EQ(Vga.Crtc.Registers[0x09], 0x03);
    EXPECT_EQ(Vga.Sequencer.MemoryMode & 0x08, 0x08); // chain-4: the linear frame buffer
    EXPECT_EQ(Vga.Crtc.Registers[0x13], 0x28);
    EXPECT_EQ(std::vector<uint8_t>(Vga.Linear, Vga.Linear + 65536), std::vector<uint8_t>(65536, 0));
}

TEST(ModesTest, PlanarModeIsUnchainedWithOneScanLineARow) {
    RunHeadless([] {
        Scribble();
        SetPlanarMode();
    });
    EXPECT_EQ(Vga.Sequencer.MemoryMode, 0x06);
    EXPECT_EQ(Vga.Sequencer.MapMask, 0x0F);
    // The index registers keep the last register selected, here by 0604 and, for the CRTC, by
    // 4009.
    EXPECT_EQ(Vga.Sequencer.Index, 0x04);
    EXPECT_EQ(Vga.MiscOutput, 0x63); // row 4 leaves mode 13h's value
    EXPECT_EQ(Vga.Crtc.Index, 0x09);
    EXPECT_EQ(Vga.Crtc.Registers[0x11], 0x0E);
    EXPECT_EQ(Vga.Crtc.Registers[0x14], 0x00);
    EXPECT_EQ(Vga.Crtc.Registers[0x17], 0xE3);
    EXPECT_EQ(Vga.Crtc.Registers[0x09], 0x40);
    EXPECT_EQ(Vga.Crtc.Registers[0x13], 0x28); // 80 bytes a row in each plane
    for (int p = 0; p < 4; ++p) {
        for (uint32_t a = 0; a < 65534; ++a) {
            ASSERT_EQ(Vga.Planes[PlaneByte(p, a)], 0) << "plane " << p << " byte " << a;
        }
    }
}

TEST(ModesTest, ClearShortScreenClearsOnlyTheShownBytes) {
    HeadlessRun run = RunHeadless([] {
        SetShortMode();
        Scribble();
        ClearShortScreen();
    });
    for (size_t a = 0; a < 65536; ++a) {
        // 320 x 100 is 32000 bytes. Beyond them the pattern must survive: byte 32000 still holds
        // 7.
        const uint8_t want = a < 32000 ? 0 : static_cast<uint8_t>(a * 31 + 7);
        ASSERT_EQ(Vga.Linear[a], want) << a;
    }
    EXPECT_EQ(run.Actions(), (std::vector<std::string>{"mode 13h", "out 3d4 0309 w"}));
}

} // namespace
