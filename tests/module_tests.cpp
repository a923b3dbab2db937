// The show's music module as built (tovra.mod beside the program): its bytes follow the
// four-channel ProTracker layout, libopenmpt plays it as such, every channel sounds, the
// mix stays below full scale, the song loops, and the generator gives the same bytes on
// every machine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <libopenmpt/libopenmpt.hpp>
#include <libopenmpt/libopenmpt_ext.hpp>
#include <openssl/evp.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/fixture_block.h"
#include "tests/support/tool_run.h"

namespace {

// Checks the built module in two ways, by decoding its bytes at fixed offsets and by rendering it
// through libopenmpt, then runs the score compiler on small scores. ModuleBytes supplies the file;
// Header, PatternCount and CellAt turn offsets into values, and Render turns the module into
// samples that Rms and the peak checks measure. Sample data has no offset of its own in the file:
// it follows the last pattern, so both the size check and the sample check depend on PatternCount.
// The notation tests go through CompileScore, which gives each score a fresh directory.
constexpr int Rate = 22000;

// The file is read once, on the first call. A missing file gives an empty vector, which is why the
// layout tests assert the size before they index.
const std::vector<uint8_t>& ModuleBytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(std::string(TOVRA_BUILD_DIR) + "/tovra.mod", std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// Words are stored high byte first: 01 90 is 400. There is no bounds check.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
    return b[at] << 8 | b[at + 1];
}

// Header has already doubled the stored word counts. A RepeatLength of 2, a single word, marks a
// sample without a loop.
struct SampleHeader {
    std::string Name;
    uint32_t Length, Finetune, Volume, RepeatStart, RepeatLength; // lengths in bytes
};

// SLOT counts from 0 to 30, while pattern cells number samples from 1, so sample 31 is slot 30.
// The 30-byte records start at byte 20; the last ends at 950, where the song length stands.
SampleHeader Header(const std::vector<uint8_t>& b, int slot) {
    const size_t at = 20 + 30 * static_cast<size_t>(slot);
    SampleHeader h;
    // A name may fill all 22 bytes with no terminating zero, so the count has to end the loop as
    // well.
    for (size_t i = 0; i < 22 && b[at + i]; ++i) {
        h.Name += static_cast<char>(b[at + i]);
    }
    h.Length = 2 * Word(b, at + 22);
    h.Finetune = b[at + 24];
    h.Volume = b[at + 25];
    h.RepeatStart = 2 * Word(b, at + 26);
    h.RepeatLength = 2 * Word(b, at + 28);
    return h;
}

// The highest number in the order list decides, not how many different patterns are played:
// entries 0 and 3 give 4. All 128 entries are searched, also those past the song length.
int PatternCount(const std::vector<uint8_t>& b) {
    return 1 + *std::max_element(b.begin() + 952, b.begin() + 1080);
}

// Mono render at 22000 Hz of SECONDS (or until the song ends), optionally with only
// channel SOLO audible.
std::vector<float> Render(double seconds, int32_t repeat, int solo = -1) {
    // The plain module class offers no muting; the extended one hands out the interactive
    // interface, which belongs to it and is valid only while MOD lives.
    openmpt::module_ext mod(ModuleBytes());
    // 0 plays the song once, -1 repeats it endlessly, so with -1 only the time limit ends the loop
    // below.
    mod.set_repeat_count(repeat);
    if (solo >= 0) {
        auto* interactive = static_cast<openmpt::ext::interactive*>(
            mod.get_interface(openmpt::ext::interactive_id));
        for (int c = 0; c < mod.get_num_channels(); ++c) {
            interactive->set_channel_mute_status(c, c != solo);
        }
    }
    std::vector<float> out;
    std::vector<float> block(4096);
    const size_t limit = static_cast<size_t>(seconds * Rate);
    while (out.size() < limit) {
        // Asking for no more than what is left makes the length exact: 60 seconds are 1320000
        // samples, or 322 full blocks and a last one of 1088.
        size_t got = mod.read(Rate, std::min(block.size(), limit - out.size()), block.data());
        // Zero means the song is over. Without the break OUT would stop growing short of the limit
        // and the loop would not end.
        if (got == 0) {
            break;
        }
        out.insert(out.end(), block.begin(), block.begin() + static_cast<long>(got));
    }
    return out;
}

// Root mean square of V from index FROM to its end. With nothing there it gives 0 instead of
// dividing by zero, so a render that is too short fails the loudness checks.
double Rms(const std::vector<float>& v, size_t from = 0) {
    double sum = 0;
    for (size_t i = from; i < v.size(); ++i) {
        sum += double{v[i]} * v[i];
    }
    return v.size() > from ? std::sqrt(sum / static_cast<double>(v.size() - from)) : 0;
}

TEST(Module, FileHasTheFourChannelLayout) {
    const std::vector<uint8_t>& b = ModuleBytes();
    ASSERT_GT(b.size(), 1084u) << "tovra.mod is missing or short";
    EXPECT_EQ(std::string(b.begin() + 1080, b.begin() + 1084), "M.K.");
    const int songLength = b[950];
    EXPECT_GE(songLength, 1);
    EXPECT_LE(songLength, 128);
    EXPECT_EQ(b[951], 127);
    for (int i = songLength; i < 128; ++i) {
        // PatternCount reads these unused entries too: a stray number here would raise the count
        // and move the place where sample data is looked for.
        EXPECT_EQ(b[952 + static_cast<size_t>(i)], 0) << "order entry " << i << " past the end";
    }
    size_t sampleBytes = 0;
    for (int s = 0; s < 31; ++s) {
        sampleBytes += Header(b, s).Length;
    }
    // A pattern takes 64 rows of 4 channels of 4 bytes, 1024 in all. With two patterns and 3000
    // sample bytes the file must have exactly 1084 + 2048 + 3000 = 6132 bytes.
    EXPECT_EQ(b.size(), 1084u + 1024u * static_cast<size_t>(PatternCount(b)) + sampleBytes);
}

TEST(Module, SampleHeadersAreSound) {
    const std::vector<uint8_t>& b = ModuleBytes();
    ASSERT_GT(b.size(), 1084u);
    std::set<std::string> names;
    for (int s = 0; s < 31; ++s) {
        SCOPED_TRACE("sample " + std::to_string(s + 1));
        const SampleHeader h = Header(b, s);
        EXPECT_LE(h.Volume, 64u);
        EXPECT_LE(h.Finetune, 15u);
        EXPECT_GE(h.RepeatLength, 2u);
        // The one-word repeat of an unlooped sample is not counted; otherwise an empty slot, with
        // length 0 and repeat 2, would fail.
        EXPECT_LE(h.RepeatStart + (h.RepeatLength > 2 ? h.RepeatLength : 0), h.Length);
        names.insert(h.Name);
    }
    // The sample names double as the credits; a set finds the lines in whichever slots they stand.
    EXPECT_TRUE(names.count("tovra invitation"));
    EXPECT_TRUE(names.count("by brastel"));
}

// Every cell: a period of the three-octave table (or none), a sample that has data, and an
// effect that ProTracker plays with a parameter that makes sense for it.
TEST(Module, PatternsUseOnlyPlayableNotesAndEffects) {
    const std::vector<uint8_t>& b = ModuleBytes();
    ASSERT_GT(b.size(), 1084u);
    // Twelve notes for each of three octaves, from C-1 (856) to B-3 (113). A period halves, up to
    // rounding, with each octave: C-2 is 428 and C-3 is 214.
    static const std::set<uint32_t> Periods = {
        856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
        302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
    const int patterns = PatternCount(b);
    for (int p = 0; p < patterns; ++p) {
        for (int row = 0; row < 64; ++row) {
            for (int ch = 0; ch < 4; ++ch) {
                // Cells lie row by row, the four channels side by side: pattern 1, row 2, channel
                // index 3 is at 1084 + 1024 + 32 + 12 = 2152.
                const size_t at = 1084 + 1024 * static_cast<size_t>(p) + 16 * row + 4 * ch;
                // The period has 12 bits, the top four in the low half of the first byte: 428 is
                // 1AC, stored as 1 and AC.
                const uint32_t period = (b[at] & 0x0f) << 8 | b[at + 1];
                // The sample number is split over two bytes: 31 is 1F, with the 1 in the high half
                // of the first byte and the F in the high half of the third.
                const int sample = (b[at] & 0xf0) | b[at + 2] >> 4;
                const int effect = b[at + 2] & 0x0f, param = b[at + 3];
                SCOPED_TRACE("pattern " + std::to_string(p) + " row " + std::to_string(row) +
                             " channel " + std::to_string(ch + 1));
                EXPECT_TRUE(period == 0 || Periods.count(period)) << period;
                if (sample) {
                    EXPECT_GT(Header(b, sample - 1).Length, 0u) << "sample " << sample;
                    EXPECT_NE(period, 0u) << "a sample number without a note";
                }
                EXPECT_TRUE(effect <= 4 || effect >= 0xa) << "effect " << effect;
                if (effect == 0xc) {
                    EXPECT_LE(param, 64);
                }
                if (effect == 0xb) {
                    // The parameter of a position jump is an index into the order list, so it must
                    // lie within the song length.
                    EXPECT_LT(param, b[950]);
                }
                if (effect == 0xd) {
                    // A pattern break gives its row in decimal digits, one per half byte: hex 63
                    // is row 63, the last one, and hex 64 is refused.
                    EXPECT_LT((param >> 4) * 10 + (param & 15), 64);
                }
                if (effect == 0xf) {
                    EXPECT_NE(param, 0) << "F00 stops the song";
                }
            }
        }
    }
}

// Every sample uses its 8 bits. A loop starts at a zero crossing and its seam is no sharper than
// the steps inside it; a one-shot starts with the zero word ProTracker repeats after it and dies
// away to silence.
TEST(Module, SamplesJoinWithoutClicks) {
    const std::vector<uint8_t>& b = ModuleBytes();
    ASSERT_GT(b.size(), 1084u);
    // Sample data is packed in slot order with no gaps, so AT has to advance by each length; empty
    // slots take up no bytes.
    size_t at = 1084 + 1024 * static_cast<size_t>(PatternCount(b));
    for (int s = 0; s < 31; ++s) {
        const SampleHeader h = Header(b, s);
        if (h.Length == 0) {
            continue;
        }
        SCOPED_TRACE("sample " + std::to_string(s + 1) + " " + h.Name);
        // Must come before the reads below: V does no bounds check of its own.
        ASSERT_LE(at + h.Length, b.size());
        // Samples are signed 8-bit values: the byte FF is -1, not 255.
        auto v = [&](uint32_t i) { return static_cast<int>(static_cast<int8_t>(b[at + i])); };
        int peak = 0;
        for (uint32_t i = 0; i < h.Length; ++i) {
            peak = std::max(peak, std::abs(v(i)));
        }
        EXPECT_GE(peak, 64) << "a sample far below full scale wastes its 8 bits";
        if (h.RepeatLength > 2) {
            const uint32_t start = h.RepeatStart, end = h.RepeatStart + h.RepeatLength;
            int steepest = 0;
            // Starts one past the loop start so that both values of each step lie inside the loop.
            // The seam, from the last value back to the first, is measured separately.
            for (uint32_t i = start + 1; i < end; ++i) {
                steepest = std::max(steepest, std::abs(v(i) - v(i - 1)));
            }
            EXPECT_LE(std::abs(v(start)), 2);
            // With a steepest inner step of 6, a loop that ends on -5 and restarts at 0 passes;
            // one that ends on -7 does not.
            EXPECT_LE(std::abs(v(start) - v(end - 1)), steepest);
        } else {
            EXPECT_EQ(v(0), 0);
            EXPECT_EQ(v(1), 0);
            EXPECT_LE(std::abs(v(h.Length - 1)), 2);
        }
        at += h.Length;
    }
}

TEST(Module, LoadsAsFourChannelModOfOneToThreeMinutes) {
    openmpt::module mod(ModuleBytes());
    EXPECT_EQ(mod.get_metadata("type"), "mod");
    EXPECT_EQ(mod.get_num_channels(), 4);
    EXPECT_EQ(mod.get_metadata("title"), "tovra invitation");
    // The player's order count has to agree with the song length byte, so no entry was dropped or
    // added on loading.
    EXPECT_EQ(mod.get_num_orders(), ModuleBytes()[950]);
    const double seconds = mod.get_duration_seconds();
    EXPECT_GE(seconds, 60.0);
    EXPECT_LE(seconds, 180.0);
}

// Each channel alone, the others muted, over the first minute.
TEST(Module, EveryChannelSoundsInTheFirstMinute) {
    for (int channel = 0; channel < 4; ++channel) {
        const std::vector<float> solo = Render(60.0, 0, channel);
        // The song is played once here, so a full minute of samples also proves that it did not
        // end early.
        ASSERT_EQ(solo.size(), static_cast<size_t>(60 * Rate));
        EXPECT_GT(Rms(solo), 0.02) << "channel " << channel + 1;
    }
}

TEST(Module, WholeSongStaysBelowFullScale) {
    // 400 seconds is well over the three minutes allowed above, so the end of the song stops the
    // render and the whole of it is measured.
    const std::vector<float> song = Render(400.0, 0);
    float peak = 0;
    for (float v : song) {
        peak = std::max(peak, std::fabs(v));
    }
    // Full scale is 1.0 in libopenmpt's float output.
    EXPECT_LT(peak, 0.98f);
    EXPECT_GT(peak, 0.25f) << "the mix is far too quiet";
}

// Played once, the song ends at its duration; played endlessly, it goes on sounding past
// that point.
TEST(Module, SongLoopsPastItsEnd) {
    const double duration = openmpt::module(ModuleBytes()).get_duration_seconds();
    const std::vector<float> once = Render(duration + 20.0, 0);
    // The limit leaves 20 seconds beyond the duration; stopping within the first of them shows
    // that the song ended by itself.
    EXPECT_LT(once.size(), static_cast<size_t>((duration + 1.0) * Rate));
    const std::vector<float> endless = Render(duration + 20.0, -1);
    ASSERT_EQ(endless.size(), static_cast<size_t>((duration + 20.0) * Rate));
    // Measuring starts two seconds past the end, so that notes still fading there cannot pass for
    // a repeat.
    EXPECT_GT(Rms(endless, static_cast<size_t>((duration + 2.0) * Rate)), 0.02);
}

TEST(Module, GeneratorIsReproducible) {
    const std::vector<uint8_t>& b = ModuleBytes();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ASSERT_EQ(EVP_Digest(b.data(), b.size(), digest, &length, EVP_sha256(), nullptr), 1);
    char hex[2 * EVP_MAX_MD_SIZE + 1] = {};
    for (unsigned int i = 0; i < length; ++i) {
        // Each call writes two digits and a terminator, which the next call overwrites; the last
        // terminator ends the string.
        std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
    }
    // A change to data/tune.txt or tools/module changes this on purpose: pin the new value.
    EXPECT_EQ(std::string(hex), "c7ea2ebc4a45fdb6ce6bc821ca95b9fe907f0ed53df4959b7029e21318859834");
}

// The score compiler (build/tools/module) run on a small score: exit status, what it said,
// and the module it wrote (empty if none is left behind).
struct Compiled {
    // Stays -1 unless the command exited normally, so it cannot be confused with an exit status.
    int Status = -1;
    std::string Message;
    std::vector<uint8_t> Bytes;
};

// Writes SCORE to a file, runs the compiler on it through the shell and collects all results
// before the directory is removed, so nothing in the returned value refers to the disk.
Compiled CompileScore(const std::string& score) {
    namespace fs = std::filesystem;
    // The process number separates test programs running side by side, the serial number the calls
    // within one of them.
    static int serial = 0;
    const fs::path dir = fs::temp_directory_path() / ("tovra-module-" + std::to_string(::getpid()) +
                                                      "-" + std::to_string(serial++));
    fs::create_directories(dir);
    // The temporary stream is closed at the end of this statement, so the score is completely on
    // disk before the compiler starts.
    std::ofstream(dir / "tune.txt") << score;
    const std::string command = std::string(TOVRA_BUILD_DIR) + "/tools/module " +
                                (dir / "out.mod").string() + " " + (dir / "tune.txt").string() +
                                " 2>" + (dir / "err.txt").string();
    Compiled c;
    const int raw = std::system(command.c_str());
    // std::system returns a wait status, not the exit code, which has to be extracted from it.
    c.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(dir / "err.txt");
    c.Message.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    // If the compiler left no file, the stream fails to open and Bytes stays empty; the refusal
    // tests rely on that.
    std::ifstream mod(dir / "out.mod", std::ios::binary);
    c.Bytes.assign(std::istreambuf_iterator<char>(mod), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    return c;
}

struct CellBytes {
    uint32_t Period;
    int Sample, Effect, Param;
};

// Decodes one cell, with all indexes counted from 0. The caller must know that the pattern exists.
CellBytes CellAt(const std::vector<uint8_t>& b, int pattern, int row, int channel) {
    const size_t at = 1084 + 1024 * static_cast<size_t>(pattern) + 16 * row + 4 * channel;
    return {(b[at] & 0x0fu) << 8 | b[at + 1], (b[at] & 0xf0) | b[at + 2] >> 4, b[at + 2] & 0x0f,
            b[at + 3]};
}

// Phrases, transposition, groups, repeats, aliases, '=', volume and effect columns, and the
// tempo and speed placed into free effect columns of the first row that plays.
TEST(ModuleNotation, CompilesToTheCellsWritten) {
    // Track a fills exactly 64 rows: the phrase takes 4, its copy two semitones up 4, the doubled
    // group 4, then come three single rows and 49 empty ones.
    const Compiled c = CompileScore(R"(title "notation check"
tempo 140
speed 5
sample 1 "beep" tone wave=square volume=40
sample 2 "hit" kick
sample 31 "credit line"
alias K C-3@2
def up C-2:401 . D-2:037 =
track a @1 $up $up+2 (. K)*2 -v32 -:a04 . .*49
pattern 1 a - - -
pattern 0 - a - -
order 1 0 1
)");
    ASSERT_EQ(c.Status, 0) << c.Message;
    const std::vector<uint8_t>& b = c.Bytes;
    // Only samples 1 and 2 have data, so their two length words, in the headers at 20 and 50,
    // account for everything after the two patterns.
    ASSERT_EQ(b.size(), 1084u + 2 * 1024 + 2 * (Word(b, 20 + 22) + Word(b, 50 + 22)));
    EXPECT_EQ(std::string(b.begin(), b.begin() + 14), "notation check");
    EXPECT_EQ(b[950], 3);
    EXPECT_EQ(std::vector<int>(b.begin() + 952, b.begin() + 956), (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(Header(b, 0).Volume, 40u);
    EXPECT_EQ(Header(b, 30).Name, "credit line");
    EXPECT_EQ(Header(b, 30).Length, 0u);
    struct Expected {
        int Row;
        CellBytes Cell;
    };
    // Rows 0 to 3 are the phrase and rows 4 to 7 its transposed copy, where C-2 (428) has become
    // D-2 (381) and D-2 has become E-2 (339). The '=' in rows 3 and 7 repeats the effect above it
    // without a note. K brings its own sample 2, and v32 comes out as effect C with parameter 32.
    const Expected table[] = {
        {0, {428, 1, 4, 0x01}}, {1, {0, 0, 0, 0}},      {2, {381, 1, 0, 0x37}},
        {3, {0, 0, 0, 0x37}},   {4, {381, 1, 4, 0x01}}, {6, {339, 1, 0, 0x37}},
        {7, {0, 0, 0, 0x37}},   {8, {0, 0, 0, 0}},      {9, {214, 2, 0, 0}},
        {11, {214, 2, 0, 0}},   {12, {0, 0, 0xc, 32}},  {13, {0, 0, 0xa, 0x04}},
        {63, {0, 0, 0, 0}},
    };
    for (const Expected& e : table) {
        // The same track stands in channel 0 of pattern 1 and in channel 1 of pattern 0, and must
        // give the same cells in both.
        for (auto [pattern, channel] : {std::pair{1, 0}, std::pair{0, 1}}) {
            const CellBytes got = CellAt(b, pattern, e.Row, channel);
            SCOPED_TRACE("pattern " + std::to_string(pattern) + " row " + std::to_string(e.Row));
            EXPECT_EQ(got.Period, e.Cell.Period);
            EXPECT_EQ(got.Sample, e.Cell.Sample);
            EXPECT_EQ(got.Effect, e.Cell.Effect);
            EXPECT_EQ(got.Param, e.Cell.Param);
        }
    }
    // Speed and tempo only in the pattern the song starts with, in its free columns.
    EXPECT_EQ(CellAt(b, 1, 0, 1).Effect, 0xf);
    // Effect F sets the speed for parameters below 32 and the tempo from 32 up. The track's own
    // effect 4 occupies channel 0 of this row, so speed 5 and tempo 140 move to the next two
    // channels.
    EXPECT_EQ(CellAt(b, 1, 0, 1).Param, 5);
    EXPECT_EQ(CellAt(b, 1, 0, 2).Effect, 0xf);
    EXPECT_EQ(CellAt(b, 1, 0, 2).Param, 140);
    EXPECT_EQ(CellAt(b, 0, 0, 0).Effect, 0);
    EXPECT_EQ(CellAt(b, 0, 0, 1).Effect, 4);
    openmpt::module mod(b);
    EXPECT_EQ(mod.get_num_channels(), 4);
    EXPECT_EQ(mod.get_num_orders(), 3);
}

// A fault in the score stops the compiler with a message that names the line and the
// fault, and leaves no module behind.
TEST(ModuleNotation, RefusesFaultyScores) {
    const std::string base = R"(title "refusals"
sample 1 "beep" tone wave=square
track t @1 (C-2 . . .)*16
pattern 0 t - - -
order 0
)";
    struct Case {
        std::string From, To, Message;
    };
    const Case cases[] = {
        {"(C-2 . . .)*16", "(C-2 . . .)*15 . . .", "line 3: track t has 63 rows, not 64"},
        {"track t @1 (C-2 . . .)*16", "def p B-3 .*63\ntrack t @1 $p+1", "leaves C-1..B-3"},
        {"(C-2 . . .)*16", "C-2:880 .*63", "not used"},
        {"(C-2 . . .)*16", "C-2:f00 .*63", "F00"},
        {"(C-2 . . .)*16", "C-2:a11 .*63", "either up or down"},
        {"(C-2 . . .)*16", "C-2v65 .*63", "0..64"},
        {"(C-2 . . .)*16", "C-2@32 .*63", "1..31"},
        {"(C-2 . . .)*16", "C-4 .*63", "is no row"},
        {"(C-2 . . .)*16", "= .*63", "first row"},
        {"(C-2 . . .)*16", "*3 .*63", "nothing to repeat"},
        {"(C-2 . . .)*16", "(C-2 . . . .*60", "'(' without ')'"},
        {"(C-2 . . .)*16", "$nowhere", "no phrase nowhere"},
        {"track t @1 (C-2 . . .)*16", "def p $p\ntrack t @1 $p", "nest too deep"},
        {"track t @1", "track t", "a note without a sample"},
        {"wave=square", "wave=square colour=3", "line 2: tone: unknown parameter colour"},
        {"wave=square", "wave=noise", "wave=noise is not known"},
        {"wave=square", "cycle=512 voices=2 spread=1024", "too long"},
        {"wave=square", "wave=square volume=65", "0..64"},
        {"title \"refusals\"", "title \"a title that is too long\"", "longer than 20"},
        {"title \"refusals\"", "title \"refusals", "unterminated quote"},
        {"order 0", "order 0 3", "line 5: order names pattern 3, which is not defined"},
        {"pattern 0 t - - -", "pattern 0 t - - nothing", "no track nothing"},
        {"order 0", "", "no order list"},
        {"(C-2 . . .)*16\npattern 0 t - - -\norder 0",
         "C-2:401 . . . (C-2 . . .)*15\npattern 0 t t t t\ntempo 130\norder 0",
         "line 5: no free effect column"},
        {"order 0", "ordre 0", "unknown statement ordre"},
    };
    const std::string dir = MakeTempDir("module-refused");
    for (const Case& k : cases) {
        std::string score = base;
        score.replace(score.find(k.From), k.From.size(), k.To);
        SCOPED_TRACE(score);
        std::ofstream(dir + "/tune.txt") << score;
        ExpectRefusal(BuildToolPath("module"), {dir + "/out.mod", dir + "/tune.txt"},
                      {dir + "/out.mod"}, k.Message, 1);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
