// The VGA stand-in driven as the show drives it, for the tests of the VGA and of the monitor:
// a machine powered on for each test, the modes entered by the show's own port writes, and
// the picture read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// A headless machine powered on for each test, its console echoed nowhere; its workers are
// finished before the next test.
class PoweredMachineTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

// Called by the tests. The modes as the show reaches them, by port writes after a BIOS mode
// set: the standard mode 13h, the short mode of 100 rows of four scan lines each, the unchained
// 320x400 mode of the planar picture, and the 80x25 text mode.
void StandardMode();
void ShortMode();
void PlanarMode();
void TextMode();

// Called by the tests; DAC entry ENTRY := the 6-bit R, G, B, through the BIOS.
void SetDacEntry(uint8_t entry, uint8_t r, uint8_t g, uint8_t b);

// Called by the tests; the colour of picture pixel (X, SCAN LINE) once everything pending
// is shown.
std::vector<uint8_t> ShownPixel(int x, int line);
