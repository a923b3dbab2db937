// The scaled blitters against the closed-form mapping: destination (X + j, Y + i) shows source
// (j * SW div DW, i * SH div DH), inside the target's window, and nothing else changes.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "display/blit.h"
#include "display/modes.h"
#include "hosts/headless/headless_host.h"
#include "machine/monitor.h"
#include "machine/runtime.h"
#include "machine/vga.h"
#include "tests/support/headless_run.h"

namespace {

// A bitmap placed so that it ends exactly at an inaccessible page (and begins right after
// one): a read past either end faults even without AddressSanitizer.
class GuardedBitmap {
  public:
    explicit GuardedBitmap(size_t size) : Size(size) {
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        DataPages = (size + page - 1) / page * page;
        if (DataPages == 0) {
            DataPages = page;
        }
        Total = DataPages + 2 * page;
        void* m = mmap(nullptr, Total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED) {
            throw std::runtime_error("mmap failed");
        }
        Mapping = static_cast<uint8_t*>(m);
        mprotect(Mapping + page, DataPages, PROT_READ | PROT_WRITE);
        Data = Mapping + page + DataPages - size;
    }
    ~GuardedBitmap() { munmap(Mapping, Total); }
    GuardedBitmap(const GuardedBitmap&) = delete;
    GuardedBitmap& operator=(const GuardedBitmap&) = delete;

    uint8_t* Data;
    size_t Size;

  private:
    uint8_t* Mapping;
    size_t DataPages, Total;
};

enum class Target { Linear, Planar };

struct Blit {
    int16_t X, Y, DestWidth, DestHeight, SourceWidth, SourceHeight;
};

std::string Describe(const Blit& b) {
    return "blit (" + std::to_string(b.X) + "," + std::to_string(b.Y) + ") " +
           std::to_string(b.DestWidth) + "x" + std::to_string(b.DestHeight) + " from " +
           std::to_string(b.SourceWidth) + "x" + std::to_string(b.SourceHeight);
}

// Video memory as one flat picture of the target: 320 columns, the window's rows.
struct Screen {
    Target Kind;
    std::vector<uint8_t> Linear;              // 65536
    std::vector<std::vector<uint8_t>> Planes; // 4 x 65536

    static Screen Capture(Target kind) {
        Screen s{kind, {}, {}};
        s.Linear.assign(Vga.Linear, Vga.Linear + 65536);
        for (int p = 0; p < 4; ++p) {
            std::vector<uint8_t>& plane = s.Planes.emplace_back(65536);
            for (uint32_t a = 0; a < 65536; ++a) {
                plane[a] = Vga.Planes[PlaneByte(p, a)];
            }
        }
        return s;
    }
    void Put(int x, int y, uint8_t v) {
        if (Kind == Target::Linear) {
            Linear[static_cast<size_t>(y * 320 + x)] = v;
        } else {
            Planes[static_cast<size_t>(x % 4)][static_cast<size_t>(y * 80 + x / 4)] = v;
        }
    }
};

// The mapping written out as a formula, with nothing of the blitter's stepping in it.
Screen Expected(Target kind, const Screen& before, const Blit& b, const uint8_t* source) {
    Screen s = before;
    const int rows = kind == Target::Linear ? 200 : 480;
    if (b.DestWidth < 2 || b.DestHeight < 2 || b.SourceWidth < 1 || b.SourceHeight < 1) {
        return s;
    }
    // Only the rows and columns that can lie in the window: i with 0 <= Y + i < rows.
    const int64_t i0 = std::max<int64_t>(0, -b.Y), i1 = std::min<int64_t>(b.DestHeight, rows - b.Y);
    const int64_t j0 = std::max<int64_t>(0, -b.X), j1 = std::min<int64_t>(b.DestWidth, 320 - b.X);
    for (int64_t i = i0; i < i1; ++i) {
        const int64_t y = b.Y + i;
        const int64_t sr = i * b.SourceHeight / b.DestHeight;
        for (int64_t j = j0; j < j1; ++j) {
            const int64_t x = b.X + j;
            const int64_t sc = j * b.SourceWidth / b.DestWidth;
            s.Put(static_cast<int>(x), static_cast<int>(y), source[sr * b.SourceWidth + sc]);
        }
    }
    return s;
}

// First differing byte, as a message ("" when equal).
std::string FirstDifference(const Screen& want, const Screen& got) {
    bool same = want.Linear == got.Linear;
    for (size_t p = 0; p < 4; ++p) {
        same = same && want.Planes[p] == got.Planes[p];
    }
    if (same) {
        return "";
    }
    for (size_t a = 0; a < 65536; ++a) {
        if (want.Linear[a] != got.Linear[a]) {
            return "linear byte " + std::to_string(a) + ": want " + std::to_string(want.Linear[a]) +
                   " got " + std::to_string(got.Linear[a]);
        }
    }
    for (size_t p = 0; p < 4; ++p) {
        for (size_t a = 0; a < 65536; ++a) {
            if (want.Planes[p][a] != got.Planes[p][a]) {
                return "plane " + std::to_string(p) + " byte " + std::to_string(a) + ": want " +
                       std::to_string(want.Planes[p][a]) + " got " +
                       std::to_string(got.Planes[p][a]);
            }
        }
    }
    return "";
}

// Fills all of video memory with a pattern that differs per seed (8 bytes a step: the suite
// fills 320 KiB for every case, also under the sanitizers).
void FillMemory(uint32_t seed) {
    uint64_t state = 0x9E3779B97F4A7C15ull * (seed + 1);
    auto fill = [&](uint8_t* bytes, size_t size) {
        for (size_t a = 0; a < size; a += 8) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const uint64_t v = state ^ (state >> 29);
            std::memcpy(bytes + a, &v, 8);
        }
    };
    fill(Vga.Linear, sizeof Vga.Linear);
    fill(Vga.Planes, sizeof Vga.Planes);
}

// A machine in the target's mode, without a trace.
void Prepare(Target kind) {
    HeadlessOptions options;
    options.EchoFd = -1;
    HeadlessPowerOn(options);
    if (kind == Target::Linear) {
        SetStandardMode();
    } else {
        SetPlanarMode();
    }
}

void Draw(Target kind, const Blit& b, const uint8_t* source) {
    if (kind == Target::Linear) {
        ScaleBlitLinear(b.X, b.Y, b.DestWidth, b.DestHeight, b.SourceWidth, b.SourceHeight, source);
    } else {
        ScaleBlitPlanar(b.X, b.Y, b.DestWidth, b.DestHeight, b.SourceWidth, b.SourceHeight, source);
    }
}

// Draws B from a random bitmap over random memory; returns the first wrong byte or "".
std::string CheckAgainstFormula(Target kind, const Blit& b, uint32_t seed) {
    const size_t w = b.SourceWidth > 0 ? static_cast<size_t>(b.SourceWidth) : 0;
    const size_t h = b.SourceHeight > 0 ? static_cast<size_t>(b.SourceHeight) : 0;
    GuardedBitmap bitmap(w * h);
    std::mt19937 rng(seed);
    for (size_t k = 0; k < bitmap.Size; ++k) {
        bitmap.Data[k] = static_cast<uint8_t>(rng());
    }
    FillMemory(seed * 7 + 1);
    MonitorReset(); // the monitor starts from the filled memory, nothing pending
    const Screen before = Screen::Capture(kind);
    Draw(kind, b, bitmap.Data);
    return FirstDifference(Expected(kind, before, b, bitmap.Data), Screen::Capture(kind));
}

struct EdgeCase {
    const char* Name;
    Blit B;
};

// The described edge cases, each for both blitters. Row 200 and row 480 are the bottom
// limits of the two windows; the cases at that edge are in the target-specific list.
const EdgeCase CommonCases[] = {
    {"width 1", {10, 10, 1, 5, 1, 1}},
    {"height 1", {10, 10, 5, 1, 1, 1}},
    {"1x1 into 1x1", {0, 0, 1, 1, 1, 1}},
    {"width 0", {10, 10, 0, 20, 4, 4}},
    {"negative width", {10, 10, -20, 20, 4, 4}},
    {"negative height", {10, 10, 20, -5, 4, 4}},
    {"last column -1", {-30, 10, 30, 20, 7, 5}},
    {"last column 0", {-29, 10, 30, 20, 7, 5}},
    {"last row -1", {10, -30, 20, 30, 5, 7}},
    {"last row 0", {10, -29, 20, 30, 5, 7}},
    {"starts at column 320", {320, 10, 20, 20, 3, 3}},
    {"starts at column 319", {319, 10, 20, 20, 3, 3}},
    {"same size glyph", {12, 100, 12, 14, 12, 14}},
    {"4 columns to 10", {5, 5, 10, 3, 4, 1}},
    {"10 columns to 4", {5, 5, 4, 3, 10, 1}},
    {"clipped title zoom", {-1419, -119, 3158, 338, 91, 34}},
    {"largest reveal zoom", {-3039, -1424, 6398, 1999, 320, 200}},
    {"full screen copy", {0, 0, 320, 200, 320, 200}},
    {"half height", {0, 0, 320, 100, 320, 200}},
    {"full width copy moved up", {0, -57, 320, 200, 320, 200}},
    {"full width copy moved down", {0, 77, 320, 200, 320, 200}},
    {"full width rows repeated", {0, -3, 320, 2000, 320, 200}},
    {"columns repeated, rows not", {-5, 0, 2000, 150, 40, 150}},
    {"source without columns", {0, 0, 50, 50, 0, 10}},
    {"source without rows", {0, 0, 50, 50, 10, 0}},
    {"negative source", {0, 0, 50, 50, -10, 10}},
    {"sizes beyond 16383", {-20000, -20000, 32767, 32767, 20000, 3}},
    {"huge source into small", {3, 3, 40, 30, 32767, 2}},
    {"far left", {-32768, 0, 32767, 50, 5, 5}},
    {"far right", {32767, 0, 32767, 50, 5, 5}},
};

const EdgeCase LinearCases[] = {
    {"starts at row 200", {10, 200, 20, 20, 3, 3}},
    {"starts at row 199", {10, 199, 20, 20, 3, 3}},
    {"below the short screen", {0, 80, 320, 150, 64, 30}},
};

const EdgeCase PlanarCases[] = {
    {"planar picture", {141, 0, 179, 203, 179, 203}},
    {"starts at row 480", {10, 480, 20, 20, 3, 3}},
    {"starts at row 479", {10, 479, 20, 20, 3, 3}},
    {"rows 400 to 479", {0, 390, 320, 120, 40, 12}},
    {"column of 480 rows", {7, 0, 5, 480, 5, 240}},
    {"column taller than 256 clipped at top", {1, -300, 9, 900, 3, 450}},
    // Straight rows of every width the blit stores differently: 1 to 3 pixels byte by byte,
    // 4 to 31 as two overlapping words, 32 and more through the library.
    {"rows of 1 pixel, clipped", {319, 50, 5, 6, 5, 6}},
    {"rows of 2 pixels", {7, 50, 2, 6, 2, 6}},
    {"rows of 3 pixels", {9, 50, 3, 6, 3, 6}},
    {"rows of 4 pixels", {20, 50, 4, 6, 4, 6}},
    {"rows of 7 pixels", {21, 50, 7, 6, 7, 6}},
    {"rows of 8 pixels, rows repeated", {8, 300, 8, 19, 8, 9}},
    {"rows of 15 pixels", {51, 50, 15, 6, 15, 6}},
    {"rows of 16 clipped to 12", {-4, 10, 16, 14, 16, 14}},
    {"rows of 16 in the last rows", {304, 466, 16, 20, 16, 20}},
    {"rows of 31 pixels", {111, 50, 31, 6, 31, 6}},
    {"rows of 32 pixels", {151, 50, 32, 6, 32, 6}},
    {"rows of 33 pixels", {201, 50, 33, 6, 33, 6}},
    {"rows of 64", {64, 20, 64, 9, 64, 9}},
    {"rows of 61 from column 66", {66, 20, 61, 9, 61, 9}},
    {"rows of 189 ending at column 191", {3, 40, 189, 6, 189, 6}},
    {"rows of 128 to the right edge", {192, 40, 128, 6, 128, 6}},
    {"whole rows", {0, 0, 320, 3, 320, 3}},
    {"rows one column short of each end", {1, 300, 318, 4, 318, 4}},
    {"wide rows magnified, rows repeated", {5, 100, 250, 47, 60, 9}},
    {"wide rows reduced", {9, 200, 200, 30, 317, 61}},
    {"wide rows in the last rows", {17, 470, 300, 10, 300, 10}},
    {"rows magnified across, not down", {3, 20, 40, 7, 10, 7}},
    {"rows reduced down, not across", {3, 20, 40, 7, 40, 21}},
};

TEST(BlitTest, EdgeCasesMatchTheMapping) {
    for (Target kind : {Target::Linear, Target::Planar}) {
        Prepare(kind);
        std::vector<EdgeCase> cases(std::begin(CommonCases), std::end(CommonCases));
        if (kind == Target::Linear) {
            cases.insert(cases.end(), std::begin(LinearCases), std::end(LinearCases));
        } else {
            cases.insert(cases.end(), std::begin(PlanarCases), std::end(PlanarCases));
        }
        uint32_t seed = 1;
        for (const EdgeCase& c : cases) {
            EXPECT_EQ(CheckAgainstFormula(kind, c.B, seed++), "")
                << (kind == Target::Linear ? "linear " : "planar ") << c.Name << ": "
                << Describe(c.B);
        }
    }
}

// Sizes and positions anywhere in the 16-bit range, most of them near the window so that
// they draw something, some of them hostile.
Blit RandomBlit(std::mt19937& rng, Target kind) {
    auto uniform = [&](int lo, int hi) {
        return static_cast<int16_t>(std::uniform_int_distribution<int>(lo, hi)(rng));
    };
    Blit b{};
    const int rows = kind == Target::Linear ? 200 : 480;
    const int shape = uniform(0, 9);
    if (shape < 5) { // anything up to the callers' limit
        b.DestWidth = uniform(-3, 16383);
        b.DestHeight = uniform(-3, 16383);
    } else if (shape < 8) { // near screen size
        b.DestWidth = uniform(1, 700);
        b.DestHeight = uniform(1, 700);
    } else { // beyond the limit or negative
        b.DestWidth = uniform(-32768, 32767);
        b.DestHeight = uniform(-32768, 32767);
    }
    if (uniform(0, 3) == 0) {
        b.X = uniform(-32768, 32767);
        b.Y = uniform(-32768, 32767);
    } else {
        // Place the rectangle so that it overlaps the window most of the time.
        const int w = b.DestWidth > 0 ? b.DestWidth : 1;
        const int h = b.DestHeight > 0 ? b.DestHeight : 1;
        b.X = uniform(-w, 320);
        b.Y = uniform(-h, rows);
    }
    const int source = uniform(0, 9);
    if (source < 7) {
        b.SourceWidth = uniform(1, 330);
        b.SourceHeight = uniform(1, 210);
    } else if (source < 9) { // long and thin, beyond the 16383 limit
        b.SourceWidth = uniform(1, 32767);
        b.SourceHeight = uniform(1, 3);
        if (uniform(0, 1)) {
            std::swap(b.SourceWidth, b.SourceHeight);
        }
    } else { // empty or negative
        b.SourceWidth = uniform(-5, 3);
        b.SourceHeight = uniform(-5, 3);
    }
    return b;
}

TEST(BlitTest, RandomRectanglesMatchTheMapping) {
    for (Target kind : {Target::Linear, Target::Planar}) {
        Prepare(kind);
        std::mt19937 rng(kind == Target::Linear ? 20240611u : 19940717u);
        int failures = 0;
        for (int n = 0; n < 400 && failures < 5; ++n) {
            const Blit b = RandomBlit(rng, kind);
            const std::string diff = CheckAgainstFormula(kind, b, static_cast<uint32_t>(n));
            if (!diff.empty()) {
                ++failures;
                ADD_FAILURE() << (kind == Target::Linear ? "linear " : "planar ") << Describe(b)
                              << ": " << diff;
            }
        }
    }
}

// A one-row bitmap whose pixel c is c + 1, so a drawn row tells which columns it took.
std::vector<int> ColumnsTaken(Target kind, int16_t destWidth, int16_t sourceWidth) {
    Prepare(kind);
    std::vector<uint8_t> row(static_cast<size_t>(sourceWidth));
    for (int c = 0; c < sourceWidth; ++c) {
        row[static_cast<size_t>(c)] = static_cast<uint8_t>(c + 1);
    }
    Draw(kind, {0, 0, destWidth, 2, sourceWidth, 1}, row.data());
    std::vector<int> taken;
    for (int x = 0; x < destWidth; ++x) {
        const uint8_t v =
            kind == Target::Linear ? Vga.Linear[x] : Vga.Planes[PlaneByte(x % 4, x / 4)];
        taken.push_back(v - 1);
    }
    return taken;
}

TEST(BlitTest, EnlargingAndReducingPickEvenly) {
    for (Target kind : {Target::Linear, Target::Planar}) {
        EXPECT_EQ(ColumnsTaken(kind, 10, 4), (std::vector<int>{0, 0, 0, 1, 1, 2, 2, 2, 3, 3}));
        EXPECT_EQ(ColumnsTaken(kind, 4, 10), (std::vector<int>{0, 2, 5, 7}));
    }
}

TEST(BlitTest, EdgeColumnsComeFromTheirSourceColumns) {
    // Rectangle 30 wide from 7 columns: its last column shows 29 * 7 div 30 = 6, its first 0.
    for (Target kind : {Target::Linear, Target::Planar}) {
        std::vector<uint8_t> bitmap(7 * 2);
        for (int k = 0; k < 14; ++k) {
            bitmap[static_cast<size_t>(k)] = static_cast<uint8_t>(100 + k % 7);
        }
        Prepare(kind);
        Draw(kind, {-29, 0, 30, 2, 7, 2}, bitmap.data());
        Draw(kind, {319, 4, 30, 2, 7, 2}, bitmap.data());
        if (kind == Target::Linear) {
            EXPECT_EQ(Vga.Linear[0], 106);
            EXPECT_EQ(Vga.Linear[1], 0);
            EXPECT_EQ(Vga.Linear[4 * 320 + 319], 100);
        } else {
            EXPECT_EQ(Vga.Planes[PlaneByte(0, 0)], 106);
            EXPECT_EQ(Vga.Planes[PlaneByte(1, 0)], 0);
            EXPECT_EQ(Vga.Planes[PlaneByte(3, 4 * 80 + 79)], 100);
        }
    }
}

TEST(BlitTest, ClippedTitleZoomShowsTheMiddleOfTheSprite) {
    // Sprite pixel (c, r) holds c, except row r holds 200 + r in column 45 (shown on screen).
    std::vector<uint8_t> sprite(91 * 34);
    for (int r = 0; r < 34; ++r) {
        for (int c = 0; c < 91; ++c) {
            sprite[static_cast<size_t>(r * 91 + c)] = static_cast<uint8_t>(c == 45 ? 200 + r : c);
        }
    }
    Prepare(Target::Linear);
    std::memset(Vga.Linear, 0xEE, 65536);
    ScaleBlitLinear(-1419, -119, 3158, 338, 91, 34, sprite.data());
    EXPECT_EQ(Vga.Linear[0], 40);
    EXPECT_EQ(Vga.Linear[319], 50);
    // Screen column 160 shows source column (1579 * 91) div 3158 = 45, whose value names the row.
    EXPECT_EQ(Vga.Linear[0 * 320 + 160], 200 + 11);
    EXPECT_EQ(Vga.Linear[99 * 320 + 160], 200 + 21);
    EXPECT_EQ(Vga.Linear[199 * 320 + 160], 200 + 31);
    int untouched = 0;
    for (int a = 0; a < 64000; ++a) {
        untouched += Vga.Linear[a] == 0xEE;
    }
    EXPECT_EQ(untouched, 0);
    EXPECT_EQ(Vga.Linear[64000], 0xEE);
}

TEST(BlitTest, ZeroPixelsOverwrite) {
    for (Target kind : {Target::Linear, Target::Planar}) {
        Prepare(kind);
        std::memset(Vga.Linear, 9, 65536);
        std::memset(Vga.Planes, 9, sizeof Vga.Planes);
        const std::vector<uint8_t> zeros(16, 0);
        Draw(kind, {0, 0, 4, 4, 4, 4}, zeros.data());
        const uint8_t v =
            kind == Target::Linear ? Vga.Linear[3 * 320 + 3] : Vga.Planes[PlaneByte(3, 3 * 80)];
        EXPECT_EQ(v, 0);
    }
}

TEST(BlitTest, PlanarPictureGoesToItsPlanesAndBytes) {
    std::vector<uint8_t> picture(179 * 203);
    for (size_t k = 0; k < picture.size(); ++k) {
        picture[k] = static_cast<uint8_t>(1 + k % 250);
    }
    HeadlessRun run = RunHeadless([&] {
        SetPlanarMode();
        ScaleBlitPlanar(141, 0, 179, 203, 179, 203, picture.data());
    });
    // Column 141 is plane 1 of byte 35, row after row.
    for (int y : {0, 1, 2, 202}) {
        EXPECT_EQ(Vga.Planes[PlaneByte(1, y * 80 + 35)], picture[static_cast<size_t>(y * 179)])
            << y;
    }
    EXPECT_EQ(Vga.Planes[PlaneByte(0, 36)], picture[3]); // column 144
    int written = 0;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 320; ++x) {
            written += Vga.Planes[PlaneByte(x % 4, y * 80 + x / 4)] != 0;
        }
    }
    EXPECT_EQ(written, 36337); // every picture pixel is non-zero, the cleared rest zero

    // The map mask is selected once, then written before every column and after the last:
    // 22h (plane 1), 44h, 88h, 11h, ... ending with the plane of column 320.
    std::vector<std::string> outs = run.Rests("out");
    const auto first = std::find(outs.begin(), outs.end(), "3c4 02 b");
    ASSERT_NE(first, outs.end());
    std::vector<std::string> masks(first + 1, outs.end());
    ASSERT_EQ(masks.size(), 180u);
    const char* cycle[4] = {"3c5 22 b", "3c5 44 b", "3c5 88 b", "3c5 11 b"};
    for (size_t k = 0; k < masks.size(); ++k) {
        EXPECT_EQ(masks[k], cycle[k % 4]) << k;
    }
    EXPECT_EQ(Vga.Sequencer.Index, 2);
    EXPECT_EQ(Vga.Sequencer.MapMask & 0x0F, 0x01); // column 320 would be plane 0
}

TEST(BlitTest, DrawingNothingWritesNoRegister) {
    const std::vector<uint8_t> bitmap(64, 5);
    const Blit nothing[] = {
        {0, 0, 1, 10, 8, 8},
        {0, 480, 10, 10, 8, 8},
        {-10, 0, 10, 10, 8, 8},
        {0, 0, 10, 10, 0, 8},
    };
    for (const Blit& b : nothing) {
        HeadlessRun run = RunHeadless([&] {
            SetPlanarMode();
            Draw(Target::Planar, b, bitmap.data());
        });
        const std::vector<std::string> outs = run.Rests("out");
        EXPECT_EQ(std::count(outs.begin(), outs.end(), "3c4 02 b"), 0) << Describe(b);
    }
}

TEST(BlitTest, LinearBlitTouchesNoRegister) {
    const std::vector<uint8_t> bitmap(320 * 200, 5);
    HeadlessRun run = RunHeadless([&] {
        SetShortMode();
        ScaleBlitLinear(-100, -50, 640, 400, 320, 200, bitmap.data());
    });
    EXPECT_EQ(run.Rests("out"), (std::vector<std::string>{"3d4 0309 w"}));
}

} // namespace

// With chain-4 on, the planar blit cannot have a plane to itself: its CPU writes go one by
// one, column by column, where the memory mode sends them, the linear view. Each byte of
// that view ends up with the last pixel written to it.
TEST(BlitTest, PlanarBlitUnderChainFourWritesTheLinearView) {
    const Blit blits[] = {
        {8, 3, 12, 14, 12, 14}, // a glyph's shape
        {5, 2, 9, 6, 9, 6},     // straight, not a whole group
        {4, 1, 10, 7, 5, 3},    // magnified
    };
    for (const Blit& b : blits) {
        SCOPED_TRACE(Describe(b));
        HeadlessOptions options;
        options.EchoFd = -1;
        HeadlessPowerOn(options);
        SetStandardMode();
        std::vector<uint8_t> bitmap(static_cast<size_t>(b.SourceWidth) * b.SourceHeight);
        for (size_t k = 0; k < bitmap.size(); ++k) {
            bitmap[k] = static_cast<uint8_t>(1 + k);
        }
        std::vector<uint8_t> want(Vga.Linear, Vga.Linear + 65536);
        for (int j = 0; j < b.DestWidth; ++j) {
            for (int i = 0; i < b.DestHeight; ++i) {
                want[static_cast<size_t>((b.Y + i) * 80 + (b.X + j) / 4)] =
                    bitmap[static_cast<size_t>(i * b.SourceHeight / b.DestHeight * b.SourceWidth +
                                               j * b.SourceWidth / b.DestWidth)];
            }
        }
        ScaleBlitPlanar(b.X, b.Y, b.DestWidth, b.DestHeight, b.SourceWidth, b.SourceHeight,
                        bitmap.data());
        EXPECT_TRUE(std::equal(want.begin(), want.end(), Vga.Linear));
        HeadlessFinish();
    }
}
