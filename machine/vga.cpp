// The VGA adapter and its video BIOS: the registers the program writes through its ports,
// video memory behind the memory mode and the map mask, the DAC, and the two BIOS services.
// Every entry point first settles the monitor, so that what the previous operation drew is
// accounted for before this one changes anything (a word write of what memory holds already
// changes nothing and is no operation).
#include "machine/vga.h"

#include <bit>
#include <cstdio>
#include <cstring>
#include <string>

#include "machine/monitor.h"
#include "machine/trace.h"

VgaState Vga;

namespace {

// Standard register values of the two BIOS modes (IBM VGA register tables: sequencer 00h..04h,
// Miscellaneous Output, CRTC 00h..18h).
struct ModeRegisters {
    uint8_t Sequencer[5];
    uint8_t MiscOutput;
    uint8_t Crtc[0x19];
};

// Mode 13h: 320x200, 256 colours, chain-4; 400 scan lines, two per pixel row.
constexpr ModeRegisters Mode13Registers = {
    {0x03, 0x01, 0x0F, 0x00, 0x0E}, 0x63, {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00,
                                           0x41, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                           0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF}};

// Mode 03h: 80x25 colour text in 9x16 cells, underline cursor on lines 13 and 14.
constexpr ModeRegisters Mode03Registers = {
    {0x03, 0x00, 0x03, 0x00, 0x02}, 0x67, {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00,
                                           0x4F, 0x0D, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x9C, 0x8E,
                                           0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF}};

constexpr uint8_t CrtcProtectBit = 0x80;  // CRTC 11h bit 7
constexpr uint8_t LineCompareBit8 = 0x10; // CRTC 07h bit 4, writable even when protected

// The 64 colours of the EGA palette: bits 0..2 blue, green, red at two thirds of full
// intensity, bits 3..5 the same at one third.
void EgaColour(int c, uint8_t* rgb) {
    rgb[0] = static_cast<uint8_t>(((c >> 2) & 1) * 0x2A + ((c >> 5) & 1) * 0x15);
    rgb[1] = static_cast<uint8_t>(((c >> 1) & 1) * 0x2A + ((c >> 4) & 1) * 0x15);
    rgb[2] = static_cast<uint8_t>((c & 1) * 0x2A + ((c >> 3) & 1) * 0x15);
}

// One brightness level of the hue ramps: the full component value and the floor of each of
// the three saturations (high, medium, low).
struct HueLevel {
    int Max;
    int Floor[3];
};
constexpr HueLevel HueLevels[3] = {{63, {0, 31, 45}}, {28, {0, 14, 20}}, {16, {0, 8, 11}}};

// 24 hues around the colour circle, blue, magenta, red, yellow, green, cyan and back; one
// component moves in four steps between FLOOR and MAX on each of the six legs.
void HueRamp(int floor, int max, uint8_t* rgb) {
    auto step = [&](int k) { return static_cast<uint8_t>(floor + ((max - floor) * k + 2) / 4); };
    const uint8_t lo = static_cast<uint8_t>(floor), hi = static_cast<uint8_t>(max);
    for (int leg = 0; leg < 6; ++leg) {
        for (int k = 0; k < 4; ++k, rgb += 3) {
            uint8_t up = step(k), down = step(4 - k);
            const uint8_t legs[6][3] = {{up, lo, hi},   {hi, lo, down}, {hi, up, lo},
                                        {down, hi, lo}, {lo, hi, up},   {lo, down, hi}};
            std::memcpy(rgb, legs[leg], 3);
        }
    }
}

// Mode 13h's default DAC: the 16 CGA colours, 16 greys from black to white, nine hue ramps
// (three brightness levels by three saturations), eight blacks.
void LoadGraphicsDac(uint8_t* dac) {
    std::memset(dac, 0, 256 * 3);
    for (int i = 0; i < 16; ++i) {
        EgaColour(AttributePalette[i], dac + 3 * i);
    }
    for (int i = 0; i < 16; ++i) {
        // Steps widen towards white, as the eye sees them evenly.
        uint8_t grey = static_cast<uint8_t>((i * (i + 30) * 63 + 337) / 675);
        std::memset(dac + 3 * (16 + i), grey, 3);
    }
    uint8_t* ramp = dac + 3 * 32;
    for (const HueLevel& level : HueLevels) {
        for (int floor : level.Floor) {
            HueRamp(floor, level.Max, ramp);
            ramp += 24 * 3;
        }
    }
}

// Mode 03h's default DAC: the 64 EGA colours in entries 0..63; the text colours reach them
// through the attribute palette. The rest stays black.
void LoadTextDac(uint8_t* dac) {
    std::memset(dac, 0, 256 * 3);
    for (int c = 0; c < 64; ++c) {
        EgaColour(c, dac + 3 * c);
    }
}

void LoadRegisters(const ModeRegisters& r) {
    VgaSequencer& s = Vga.Sequencer;
    s.Reset = r.Sequencer[0];
    s.ClockingMode = r.Sequencer[1];
    s.MapMask = r.Sequencer[2];
    s.CharacterMap = r.Sequencer[3];
    s.MemoryMode = r.Sequencer[4];
    Vga.MiscOutput = r.MiscOutput;
    std::memcpy(Vga.Crtc.Registers, r.Crtc, sizeof r.Crtc);
}

// The mode set without its trace and without settling: what the BIOS does internally.
void SetModeQuietly(uint8_t mode) {
    bool clear = (mode & 0x80) == 0;
    mode &= 0x7F;
    if (mode != 0x13 && mode != 0x03) {
        return; // no other mode is supported; the BIOS leaves the adapter as it was
    }
    if (clear) {
        std::memset(Vga.Linear, 0, sizeof Vga.Linear);
        std::memset(Vga.Planes, 0, sizeof Vga.Planes);
        for (uint16_t& cell : Vga.Text) {
            cell = BlankTextCell;
        }
    }
    if (mode == 0x13) {
        Vga.Mode = VgaBiosMode::Graphics13h;
        LoadRegisters(Mode13Registers);
        LoadGraphicsDac(Vga.Dac);
    } else {
        Vga.Mode = VgaBiosMode::Text03h;
        LoadRegisters(Mode03Registers);
        LoadTextDac(Vga.Dac);
        Vga.CursorRow = 0;
        Vga.CursorColumn = 0;
    }
}

void WriteSequencer(uint8_t value) {
    VgaSequencer& s = Vga.Sequencer;
    switch (s.Index) {
    case 0x00:
        s.Reset = value;
        break;
    case 0x01:
        s.ClockingMode = value;
        break;
    case 0x02:
        s.MapMask = value & 0x0F;
        break;
    case 0x03:
        s.CharacterMap = value;
        break;
    case 0x04:
        s.MemoryMode = value;
        break;
    default:
        break; // no register there
    }
}

void WriteCrtc(uint8_t value) {
    uint8_t index = Vga.Crtc.Index;
    if (index >= sizeof Vga.Crtc.Registers) {
        return;
    }
    uint8_t& reg = Vga.Crtc.Registers[index];
    if (index <= 0x07 && (Vga.Crtc.Registers[0x11] & CrtcProtectBit)) {
        // The protection covers the horizontal timing and the vertical totals; the line
        // compare bit in the overflow register stays writable.
        if (index == 0x07) {
            reg = static_cast<uint8_t>((reg & ~LineCompareBit8) | (value & LineCompareBit8));
        }
        return;
    }
    reg = value;
}

// One byte arriving at PORT. The CRTC answers at 3D4h/3D5h while Miscellaneous Output bit 0
// selects the colour addresses, at 3B4h/3B5h otherwise.
void WritePort(uint16_t port, uint8_t value) {
    uint16_t crtc = (Vga.MiscOutput & 0x01) ? 0x3D4 : 0x3B4;
    // An index or the map mask moves nothing on the screen; any other register may.
    if (port != 0x3C4 && port != crtc && !(port == 0x3C5 && Vga.Sequencer.Index == 0x02)) {
        MonitorWatchRegisters();
    }
    if (port == 0x3C4) {
        Vga.Sequencer.Index = value;
    } else if (port == 0x3C5) {
        WriteSequencer(value);
    } else if (port == 0x3C2) {
        Vga.MiscOutput = value;
    } else if (port == crtc) {
        Vga.Crtc.Index = value;
    } else if (port == crtc + 1) {
        WriteCrtc(value);
    }
}

bool Chained() {
    return (Vga.Sequencer.MemoryMode & 0x08) != 0;
}

void StoreByte(uint16_t offset, uint8_t value) {
    if (Chained()) {
        Vga.Linear[offset] = value;
        return;
    }
    for (int p = 0; p < 4; ++p) {
        if (Vga.Sequencer.MapMask & (1 << p)) {
            Vga.Planes[PlaneByte(p, offset)] = value;
        }
    }
}

// The monitor watches a CPU write to plane offsets FIRST..LAST through the map mask: the
// bytes of the planes it enables lie within those of the lowest and the highest of them.
void WatchWrite(uint32_t first, uint32_t last) {
    if (Chained()) {
        MonitorWatch(false, first, last);
        return;
    }
    const unsigned mask = Vga.Sequencer.MapMask & 0x0F;
    if (mask != 0) {
        MonitorWatch(true, PlaneByte(std::countr_zero(mask), first),
                     PlaneByte(31 - std::countl_zero(mask), last));
    }
}

void TraceOut(uint16_t port, unsigned value, bool word) {
    if (!TraceEnabled()) {
        return;
    }
    char line[32];
    std::snprintf(line, sizeof line, word ? "out %x %04x w" : "out %x %02x b", port, value);
    TraceEvent(line);
}

} // namespace

// A planar blit selects each column's plane through the map mask and asks for that plane
// column by column. Those mask writes and requests belong to one drawing operation, as a
// linear blit's single request does: the monitor folds the blit in whole when anything else
// comes, instead of once per column. (The map mask decides where CPU writes land, never what
// is shown, so nothing visible happens between the columns.)
static bool ColumnsOpen = false;

static void EndOperation() {
    ColumnsOpen = false;
    MonitorSettle();
}

static bool IsMapMaskWrite(uint16_t port) {
    return port == 0x3C5 && Vga.Sequencer.Index == 0x02;
}

void PortOutByte(uint16_t port, uint8_t value) {
    if (ColumnsOpen && IsMapMaskWrite(port)) {
        // The next column's plane: nothing to settle, and no other register to look up.
        TraceOut(port, value, false);
        Vga.Sequencer.MapMask = value & 0x0F;
        return;
    }
    EndOperation();
    TraceOut(port, value, false);
    WritePort(port, value);
}

void PortOutBytes(uint16_t port, const uint8_t* values, uint32_t count) {
    if (count == 0) {
        return;
    }
    if (!(ColumnsOpen && IsMapMaskWrite(port))) {
        EndOperation();
    }
    if (TraceEnabled()) {
        for (uint32_t i = 0; i < count; ++i) {
            TraceOut(port, values[i], false);
        }
    }
    if (IsMapMaskWrite(port)) {
        // Only the last value stays; the planes it selected in turn are asked for by the
        // drawing that goes with them, which these writes open.
        Vga.Sequencer.MapMask = values[count - 1] & 0x0F;
        ColumnsOpen = true;
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        WritePort(port, values[i]);
    }
}

void PortOutWord(uint16_t port, uint16_t value) {
    EndOperation();
    TraceOut(port, value, true);
    WritePort(port, static_cast<uint8_t>(value & 0xFF));
    WritePort(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

void BiosSetMode(uint8_t mode) {
    EndOperation();
    if (TraceEnabled()) {
        TraceVram();
        char line[16];
        std::snprintf(line, sizeof line, "mode %02xh", mode);
        TraceEvent(line);
    }
    MonitorWatchDac();
    MonitorWatchRegisters();
    SetModeQuietly(mode);
    MonitorWatch(false, 0, sizeof Vga.Linear - 1);
    MonitorWatch(true, 0, sizeof Vga.Planes - 1);
}

void BiosSetDacBlock(uint16_t start, uint16_t count, const uint8_t* rgb) {
    EndOperation();
    // The service takes a count from any start; the DAC has 256 entries and the block stops
    // at the last one rather than wrapping round to entry 0.
    uint32_t sent = 0;
    if (start < 256) {
        sent = count < 256u - start ? count : 256u - start;
    }
    if (TraceEnabled()) {
        TraceVram();
        static const char Digits[] = "0123456789abcdef";
        std::string line = "upload " + std::to_string(start) + " ";
        line.reserve(line.size() + sent * 6);
        for (uint32_t i = 0; i < sent * 3; ++i) {
            line += Digits[rgb[i] >> 4];
            line += Digits[rgb[i] & 15];
        }
        TraceEvent(line);
    }
    MonitorWatchDac();
    // The DAC keeps six bits of each component; eight components at a time.
    uint8_t* dac = Vga.Dac + start * 3;
    const size_t n = sent * 3;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, rgb + i, 8);
        eight &= 0x3F3F3F3F3F3F3F3Full;
        std::memcpy(dac + i, &eight, 8);
    }
    for (; i < n; ++i) {
        dac[i] = rgb[i] & 0x3F;
    }
}

uint8_t* LinearWindow(uint32_t first, uint32_t last) {
    EndOperation();
    if (first <= last && first <= 0xFFFF) {
        MonitorWatch(false, first, last > 0xFFFF ? 0xFFFF : last);
    }
    return Vga.Linear;
}

uint8_t* LinearToReport() {
    EndOperation();
    return Vga.Linear;
}

void LinearChanged(uint32_t first, uint32_t last) {
    if (first <= last && first <= 0xFFFF) {
        MonitorWatch(false, first, last > 0xFFFF ? 0xFFFF : last);
    }
}

uint8_t* PlanesToReport() {
    if (!ColumnsOpen) {
        EndOperation();
    }
    if (Chained()) {
        return nullptr; // chain-4 sends CPU writes to the linear view; poke instead
    }
    ColumnsOpen = true;
    return Vga.Planes;
}

void PlanesChanged(uint32_t first, uint32_t width, uint32_t rows, uint32_t pitch) {
    MonitorWatchRows(true, first, width, rows, pitch);
}

void VideoPoke(uint16_t offset, uint8_t value) {
    EndOperation();
    WatchWrite(offset, offset);
    StoreByte(offset, value);
}

// Does a byte write of VALUE at OFFSET leave video memory as it is?
static bool Unchanging(uint16_t offset, uint8_t value) {
    if (Chained()) {
        return Vga.Linear[offset] == value;
    }
    for (int p = 0; p < 4; ++p) {
        if ((Vga.Sequencer.MapMask & (1 << p)) && Vga.Planes[PlaneByte(p, offset)] != value) {
            return false;
        }
    }
    return true;
}

// Does a word write of VALUE at OFFSET (below FFFFh) leave video memory as it is?
static bool WordUnchanging(uint16_t offset, uint16_t value) {
    const uint8_t low = static_cast<uint8_t>(value & 0xFF), high = static_cast<uint8_t>(value >> 8);
    if (Chained()) {
        return Vga.Linear[offset] == low && Vga.Linear[offset + 1] == high;
    }
    for (int p = 0; p < 4; ++p) {
        if ((Vga.Sequencer.MapMask & (1 << p)) && (Vga.Planes[PlaneByte(p, offset)] != low ||
                                                   Vga.Planes[PlaneByte(p, offset + 1u)] != high)) {
            return false;
        }
    }
    return true;
}

void VideoPokeWord(uint16_t offset, uint16_t value) {
    // The second byte of a word at FFFFh wraps to offset 0 of the segment.
    uint16_t next = static_cast<uint16_t>(offset + 1);
    const uint8_t low = static_cast<uint8_t>(value & 0xFF), high = static_cast<uint8_t>(value >> 8);
    if (next != 0 ? WordUnchanging(offset, value)
                  : Unchanging(offset, low) && Unchanging(next, high)) {
        // A write of what is there changes nothing, now or for the monitor: no operation at
        // all, so the last one is settled by whatever comes next (the planar clear writes
        // zeros onto the memory that the mode set cleared).
        return;
    }
    EndOperation();
    if (next == 0) {
        WatchWrite(0xFFFF, 0xFFFF);
        WatchWrite(0, 0);
    } else {
        WatchWrite(offset, next);
    }
    StoreByte(offset, low);
    StoreByte(next, high);
}

void VgaReset() {
    ColumnsOpen = false;
    // Field by field: the whole state is too large for a temporary on the stack.
    Vga.Sequencer = VgaSequencer{};
    Vga.MiscOutput = 0x67;
    Vga.Crtc = VgaCrtc{};
    SetModeQuietly(0x03); // clears memory, text and DAC, loads the registers
    MonitorReset();
}
