// One copy of the show's mode sets for the tests of both stand-ins, so that a change in how
// the show reaches a mode is made once.
#include "tests/support/vga_modes.h"

#include "hosts/headless/headless_host.h"
#include "machine/monitor.h"
#include "machine/vga.h"

void PoweredMachineTest::SetUp() {
    HeadlessOptions options;
    options.EchoFd = -1;
    HeadlessPowerOn(options);
}

// Each test's run ends as a run does, so that the next one starts from a finished host.
void PoweredMachineTest::TearDown() {
    HeadlessFinish();
}

void StandardMode() {
    BiosSetMode(0x13);
}

void ShortMode() {
    BiosSetMode(0x13);
    PortOutWord(0x3D4, 0x0309);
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

void SetDacEntry(uint8_t entry, uint8_t r, uint8_t g, uint8_t b) {
    const uint8_t rgb[3] = {r, g, b};
    BiosSetDacBlock(entry, 1, rgb);
}

std::vector<uint8_t> ShownPixel(int x, int line) {
    MonitorSettle();
    const Picture& p = MonitorPicture();
    const uint8_t* c = p.Rgb + (static_cast<size_t>(line) * p.Width + x) * 3;
    return {c[0], c[1], c[2]};
}
