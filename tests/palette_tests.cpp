// The palette buffers and fades, seen through what reaches the DAC (the trace's uploads).
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "display/palette.h"
#include "machine/runtime.h"
#include "machine/vga.h"
#include "store/store.h"
#include "tests/support/fixture_block.h"
#include "tests/support/headless_run.h"

namespace {

// Drives the palette routines inside a headless run and checks both what they leave in the global
// palette buffers and what they send out. A test fills TargetPalette, CurrentPalette or a stored
// palette file, calls the routine in RunHeadless, then turns the recorded upload events back into
// colours. The buffers are globals shared by the tests, so the fixture zeroes them before each
// one.
struct Rgb {
    int R, G, B;
    bool operator==(const Rgb&) const = default;
};

// Lets a failed EXPECT_EQ print the colour; it has to stand in the namespace of Rgb for the test
// library to find it.
std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "(" << c.R << ", " << c.G << ", " << c.B << ")";
}

// One upload event "START HEX" as START and its bytes.
struct Upload {
    // The first DAC entry written; Bytes and Entry count from here, so Entry(0) is DAC entry
    // Start.
    int Start;
    std::vector<uint8_t> Bytes;
    Rgb Entry(int i) const { return {Bytes[3 * i], Bytes[3 * i + 1], Bytes[3 * i + 2]}; }
};

// Keeps the order of the trace, so index n is the nth upload of the run.
std::vector<Upload> Uploads(const HeadlessRun& run) {
    std::vector<Upload> out;
    for (const std::string& rest : run.Rests("upload")) {
        Upload u;
        const size_t space = rest.find(' ');
        u.Start = std::stoi(rest.substr(0, space));
        const std::string hex = rest.substr(space + 1);
        // Two hex digits make one byte, "3f" giving 63; the bound leaves out an unpaired last
        // digit.
        for (size_t k = 0; k + 1 < hex.size(); k += 2) {
            u.Bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
        }
        out.push_back(u);
    }
    return out;
}

// Stores the components as they are, without clamping to 63, so callers pass values within the
// DAC's range.
void SetEntry(Palette& p, int i, Rgb c) {
    p[3 * i] = static_cast<uint8_t>(c.R);
    p[3 * i + 1] = static_cast<uint8_t>(c.G);
    p[3 * i + 2] = static_cast<uint8_t>(c.B);
}

Rgb EntryOf(const Palette& p, int i) {
    return {p[3 * i], p[3 * i + 1], p[3 * i + 2]};
}

class PaletteTest : public testing::Test {
  protected:
    void SetUp() override {
        std::memset(CurrentPalette, 0, sizeof CurrentPalette);
        std::memset(TargetPalette, 0, sizeof TargetPalette);
        std::memset(RawPalette, 0, sizeof RawPalette);
    }
};

// The fade subtracts k from each target component and stops at 0, with k running from 63 down to
// 0. At k = 40 a target of 63 shows as 23, 62 as 22, and 30 is still black.
TEST_F(PaletteTest, FadeInFromBlackRisesSubtractively) {
    SetEntry(TargetPalette, 7, {63, 0, 30});
    SetEntry(TargetPalette, 255, {1, 62, 5});
    HeadlessRun run = RunHeadless([] { FadeInFromBlack(); });
    const std::vector<Upload> uploads = Uploads(run);
    ASSERT_EQ(uploads.size(), 64u);
    // Upload n is the step with k = 63 - n.
    const struct {
        int K;
        Rgb Entry7, Entry255;
    } steps[] = {
        {63, {0, 0, 0}, {0, 0, 0}},    {62, {1, 0, 0}, {0, 0, 0}},   {40, {23, 0, 0}, {0, 22, 0}},
        {20, {43, 0, 10}, {0, 42, 0}}, {4, {59, 0, 26}, {0, 58, 1}}, {0, {63, 0, 30}, {1, 62, 5}},
    };
    for (const auto& s : steps) {
        const Upload& u = uploads[static_cast<size_t>(63 - s.K)];
        EXPECT_EQ(u.Start, 0);
        ASSERT_EQ(u.Bytes.size(), 768u);
        EXPECT_EQ(u.Entry(7), s.Entry7) << "k = " << s.K;
        EXPECT_EQ(u.Entry(255), s.Entry255) << "k = " << s.K;
        // Its target is black, so a subtraction that wrapped below zero would show here.
        EXPECT_EQ(u.Entry(0), (Rgb{0, 0, 0}));
    }
    // The fade must end with CurrentPalette holding the full target, not just the DAC.
    EXPECT_EQ(std::memcmp(CurrentPalette, TargetPalette, 768), 0);
    // Each step is an upload followed by a wait of 4 ms.
    std::vector<std::string> paced;
    for (const std::string& a : run.Actions()) {
        // The bytes were checked above; here only the order and the pacing matter, so an upload is
        // cut down to its name.
        if (a.rfind("upload", 0) == 0) {
            paced.push_back("upload");
        } else {
            paced.push_back(a);
        }
    }
    std::vector<std::string> want;
    for (int k = 0; k < 64; ++k) {
        want.push_back("upload");
        want.push_back("wait 4");
    }
    // Comparing the whole list also rules out extra actions and a missing wait after the last
    // upload.
    EXPECT_EQ(paced, want);
}

TEST_F(PaletteTest, DarkenStepLowersTargetAndUploadsIt) {
    const int values[] = {0, 1, 2, 30, 62, 63};
    // The counts from 62 to 65 straddle the point where the brightest value runs out: 63 is 1
    // after 62 calls, 0 after 63, and must stay 0 after that.
    for (const int calls : {1, 2, 31, 62, 63, 64, 65}) {
        // DarkenStep lowers TargetPalette in place, so each count starts again from cleared
        // buffers.
        SetUp();
        for (int i = 0; i < 6; ++i) {
            // Green takes the values in reverse order, so a component lowered in the wrong place
            // shows: entry 4 is (62, 1, 62) and becomes (31, 0, 31) after 31 calls.
            SetEntry(TargetPalette, i, {values[i], values[5 - i], values[i]});
        }
        HeadlessRun run = RunHeadless([&] {
            for (int n = 0; n < calls; ++n) {
                DarkenStep();
            }
        });
        const std::vector<Upload> uploads = Uploads(run);
        ASSERT_EQ(uploads.size(), static_cast<size_t>(calls));
        for (int i = 0; i < 6; ++i) {
            auto lowered = [&](int v) { return v > calls ? v - calls : 0; };
            const Rgb want{lowered(values[i]), lowered(values[5 - i]), lowered(values[i])};
            EXPECT_EQ(EntryOf(TargetPalette, i), want) << calls << " calls, entry " << i;
            EXPECT_EQ(uploads.back().Entry(i), want) << calls << " calls, entry " << i;
        }
        EXPECT_EQ(EntryOf(CurrentPalette, 0), (Rgb{0, 0, 0})); // not touched
    }
}

// A step with nothing left to lower must not be skipped: it still sends all 768 bytes.
TEST_F(PaletteTest, DarkenStepOnBlackStillUploads) {
    HeadlessRun run = RunHeadless([] { DarkenStep(); });
    const std::vector<Upload> uploads = Uploads(run);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].Bytes, std::vector<uint8_t>(768, 0));
}

TEST_F(PaletteTest, BlackOutKeepsTargetAndUploadRestoresIt) {
    for (int i = 0; i < 256; ++i) {
        // Each component stays within 0 to 63; entry 70, for example, is (6, 18, 57).
        SetEntry(TargetPalette, i, {i % 64, (i * 3) % 64, 63 - i % 64});
        // Not black beforehand, so the zeros found later must come from BlackOut.
        SetEntry(CurrentPalette, i, {5, 5, 5});
    }
    Palette saved;
    std::memcpy(saved, TargetPalette, 768);
    HeadlessRun run = RunHeadless([] {
        BlackOut();
        // Checked inside the run, because the next upload overwrites the DAC.
        EXPECT_EQ(std::vector<uint8_t>(Vga.Dac, Vga.Dac + 768), std::vector<uint8_t>(768, 0));
        UploadPalette(0, TargetPalette);
    });
    EXPECT_EQ(std::memcmp(TargetPalette, saved, 768), 0);
    // Still black after the second upload: UploadPalette changes the DAC and leaves CurrentPalette
    // alone.
    EXPECT_EQ(std::vector<uint8_t>(CurrentPalette, CurrentPalette + 768),
              std::vector<uint8_t>(768, 0));
    EXPECT_EQ(std::memcmp(Vga.Dac, saved, 768), 0);
    EXPECT_EQ(Uploads(run).size(), 2u);
}

TEST_F(PaletteTest, UploadFromAStartAboveZeroSendsOnlyWhatFits) {
    Palette p;
    for (int b = 0; b < 768; ++b) {
        p[b] = static_cast<uint8_t>(b % 64);
    }
    HeadlessRun run = RunHeadless([&] {
        // A marker value, to show which entries the upload leaves untouched.
        std::memset(Vga.Dac, 0x11, 768);
        UploadPalette(250, p);
    });
    for (int i = 0; i < 256; ++i) {
        const Rgb got{Vga.Dac[3 * i], Vga.Dac[3 * i + 1], Vga.Dac[3 * i + 2]};
        // The source is read from its own entry 0, not from entry 250: DAC entry 252 gets p's
        // entry 2, which is (6, 7, 8).
        EXPECT_EQ(got, (i < 250 ? Rgb{0x11, 0x11, 0x11} : EntryOf(p, i - 250))) << i;
    }
    const std::vector<Upload> uploads = Uploads(run);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].Start, 250);
    // Entries 250 to 255 are six, so 18 bytes go out and the rest of p is dropped.
    EXPECT_EQ(uploads[0].Bytes, std::vector<uint8_t>(p, p + 18));
}

// A file of stored palettes (blue, green, red per entry) to read through ResourceFile.
std::string WritePaletteFile(const std::vector<uint8_t>& bytes) {
    const std::string path = MakeTempDir("palette") + "/palettes.bin";
    // The stream closes on return, so the bytes are in the file before the caller opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path;
}

TEST_F(PaletteTest, LoadPaletteReversesClampsAndBlacksOut) {
    // Stored (blue, green, red) of entries 0.. and the Palette entry each must become.
    const struct {
        uint8_t Blue, Green, Red;
        Rgb Want;
    } entries[] = {
        {0, 0, 0, {0, 0, 0}},       {10, 20, 70, {63, 20, 10}},   {1, 2, 3, {3, 2, 1}},
        {63, 63, 63, {63, 63, 63}}, {64, 255, 128, {63, 63, 63}}, {62, 0, 63, {63, 0, 62}},
    };
    std::vector<uint8_t> stored(768, 0);
    for (size_t i = 0; i < std::size(entries); ++i) {
        stored[3 * i] = entries[i].Blue;
        stored[3 * i + 1] = entries[i].Green;
        stored[3 * i + 2] = entries[i].Red;
    }
    const std::string path = WritePaletteFile(stored);
    // Not black beforehand, so that the load has to clear it.
    std::memset(CurrentPalette, 9, 768);
    HeadlessRun run = RunHeadless([&] {
        IoCheck(FileOpen(ResourceFile, path));
        LoadPalette();
        IoCheck(FileClose(ResourceFile));
    });
    EXPECT_FALSE(run.Ended) << run.Stderr;
    for (size_t i = 0; i < std::size(entries); ++i) {
        EXPECT_EQ(EntryOf(TargetPalette, static_cast<int>(i)), entries[i].Want) << i;
    }
    // RawPalette keeps the bytes as stored, blue first and unclamped; only TargetPalette gets the
    // converted colours.
    EXPECT_EQ(std::vector<uint8_t>(RawPalette, RawPalette + 768), stored);
    EXPECT_EQ(std::vector<uint8_t>(CurrentPalette, CurrentPalette + 768),
              std::vector<uint8_t>(768, 0));
    const std::vector<Upload> uploads = Uploads(run);
    // Loading sends black alone; the new colours wait in TargetPalette until something uploads or
    // fades them in.
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].Bytes, std::vector<uint8_t>(768, 0));
    EXPECT_EQ(run.Rests("file")[1], "read 768 768");
}

TEST_F(PaletteTest, ShortReadKeepsThePreviousStoredBytes) {
    std::vector<uint8_t> first(768), second(768);
    for (int b = 0; b < 768; ++b) {
        // Both palettes stay below 64, so clamping changes nothing and the expected entries are a
        // plain reversal.
        first[static_cast<size_t>(b)] = static_cast<uint8_t>(b % 50);
        second[static_cast<size_t>(b)] = static_cast<uint8_t>(60 - b % 40);
    }
    std::vector<uint8_t> file = first;
    file.insert(file.end(), second.begin(), second.begin() + 300); // cut inside entry 100
    const std::string path = WritePaletteFile(file);
    HeadlessRun run = RunHeadless([&] {
        IoCheck(FileOpen(ResourceFile, path));
        LoadPalette();
        // This read gets only 300 bytes and must not count as an error.
        LoadPalette();
        IoCheck(FileClose(ResourceFile));
    });
    EXPECT_FALSE(run.Ended) << run.Stderr;
    // Entries 0 to 99 come from the second palette and 100 to 255 from the first, since the short
    // read overwrites just the front of RawPalette.
    std::vector<uint8_t> mixed(second.begin(), second.begin() + 300);
    mixed.insert(mixed.end(), first.begin() + 300, first.end());
    EXPECT_EQ(std::vector<uint8_t>(RawPalette, RawPalette + 768), mixed);
    for (int i = 0; i < 256; ++i) {
        const size_t b = static_cast<size_t>(3 * i);
        // The whole of RawPalette is converted again, the bytes kept from the first load included.
        EXPECT_EQ(EntryOf(TargetPalette, i), (Rgb{mixed[b + 2], mixed[b + 1], mixed[b]})) << i;
    }
}

TEST_F(PaletteTest, FailedReadStops) {
    // ResourceFile is a global that other tests open, so it is reset to make the read fail
    // whatever ran before.
    ResourceFile = FileRec{}; // not open
    HeadlessRun run = RunHeadless([] { LoadPalette(); });
    EXPECT_TRUE(run.Ended);
    EXPECT_NE(run.Status, 0);
    EXPECT_NE(run.Stderr.find("Runtime error"), std::string::npos) << run.Stderr;
    // The stop comes before the black upload, so a failed load leaves the screen's colours as they
    // were.
    EXPECT_TRUE(Uploads(run).empty());
}

} // namespace
