// A user's module held to what the program does with tovra.mod: the verdicts and their
// messages, the same verdict as the player's for files on the edge of what it reads, and the
// heap's room for the module proven on the whole show.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#include "machine/modplayer.h"
#include "music/module_file.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/fixture_block.h"
#include "tests/support/headless_run.h"
#include "tools/invitation/module_check.h"
#include "tools/invitation/module_room.h"

using namespace invitation;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t SampleLimit = 2 * 65535; // a sample's length is 16 bits of words

// A four-channel module of exactly SIZE bytes (even, at least 2108): one pattern that strikes
// sample 1 on channel 1, then the samples that make up the rest, a soft saw.
Bytes ModuleOfSize(uint32_t size, const char* tag = "M.K.") {
    Bytes m(size, 0);
    std::memcpy(m.data(), "invitation test", 15);
    m[ModuleSongLengthAt] = 1;
    m[ModuleRestartAt] = 127;
    std::memcpy(&m[ModuleTagAt], tag, 4);
    uint8_t* note = &m[ModuleHeaderBytes];
    note[0] = 0x01; // sample 1, period 428 (C-2)
    note[1] = 0xAC;
    note[2] = 0x10;
    uint32_t rest = size - ModuleHeaderBytes - ModulePatternBytes;
    for (int s = 0; s < ModuleSampleSlots && rest > 0; ++s) {
        uint32_t bytes = std::min(rest, SampleLimit);
        uint8_t* h = &m[ModuleSampleHeadersAt + s * ModuleSampleHeaderBytes];
        h[22] = static_cast<uint8_t>(bytes / 2 >> 8);
        h[23] = static_cast<uint8_t>(bytes / 2);
        h[25] = 48; // volume
        rest -= bytes;
    }
    for (uint32_t i = ModuleHeaderBytes + ModulePatternBytes; i < size; ++i) {
        m[i] = static_cast<uint8_t>((i % 64) * 2);
    }
    return m;
}

Bytes OwnModule() {
    std::ifstream in(std::string(TOVRA_BUILD_DIR) + "/tovra.mod", std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct VerdictCase {
    const char* Name;
    Bytes (*Make)();
    const char* Why; // what follows "music: song.mod "; empty when the module is taken
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.Name;
}

const VerdictCase VerdictCases[] = {
    {"OwnModule", OwnModule, ""},
    {"Small", [] { return ModuleOfSize(4000); }, ""},
    {"EveryFourChannelTag", [] { return ModuleOfSize(4000, "FLT4"); }, ""},
    {"BytesBehindTheModule",
     [] {
         Bytes m = ModuleOfSize(4000);
         m.resize(m.size() + 333, 0xAA);
         return m;
     },
     ""},
    {"AsLargeAsTheShowHasRoomFor", [] { return ModuleOfSize(ModuleRoom()); }, ""},
    {"Empty", [] { return Bytes{}; }, "is not a four-channel ProTracker MOD"},
    {"ShorterThanAHeader",
     [] {
         Bytes m = ModuleOfSize(4000);
         m.resize(ModuleHeaderBytes - 1);
         return m;
     },
     "is not a four-channel ProTracker MOD"},
    {"EightChannels", [] { return ModuleOfSize(4000, "8CHN"); },
     "is not a four-channel ProTracker MOD"},
    {"NoTag", [] { return ModuleOfSize(4000, "\0\0\0\0"); },
     "is not a four-channel ProTracker MOD"},
    {"ExtendedModule",
     [] {
         Bytes m(3000, 0);
         std::memcpy(m.data(), "Extended Module: song", 21);
         return m;
     },
     "is not a four-channel ProTracker MOD"},
    {"SongLengthZero",
     [] {
         Bytes m = ModuleOfSize(4000);
         m[ModuleSongLengthAt] = 0;
         return m;
     },
     "is not a four-channel ProTracker MOD: its song length is 0, not 1 to 128"},
    {"SongLengthOver128",
     [] {
         Bytes m = ModuleOfSize(4000);
         m[ModuleSongLengthAt] = 129;
         return m;
     },
     "is not a four-channel ProTracker MOD: its song length is 129, not 1 to 128"},
    {"CutShort",
     [] {
         Bytes m = ModuleOfSize(4000);
         m.pop_back();
         return m;
     },
     "is cut short: its header describes a module of 4000 bytes, but the file has 3999"},
    {"PatternsMissing",
     [] {
         Bytes m = ModuleOfSize(4000);
         m[ModuleOrderListAt + 5] = 9; // ten patterns stored, by the order list
         return m;
     },
     "is cut short: its header describes a module of 13216 bytes, but the file has 4000"},
    {"LargerThanTheShowHasRoomFor", [] { return ModuleOfSize(ModuleRoom() + 2); },
     "is 525826 bytes: the show leaves room for 525824"},
    {"ModuleTooLargeWithBytesBehind",
     [] {
         Bytes m = ModuleOfSize(600000);
         m.resize(612000, 0);
         return m;
     },
     "holds a module of 600000 bytes: the show leaves room for 525824"},
};

class ModuleVerdict : public testing::TestWithParam<VerdictCase> {};

TEST_P(ModuleVerdict, AsTheProgramsStartWouldHaveIt) {
    const VerdictCase& c = GetParam();
    const Bytes bytes = c.Make();
    ASSERT_FALSE(std::string(c.Name) == "OwnModule" && bytes.empty()) << "no built tovra.mod";
    Faults faults;
    const bool taken = CheckModule(bytes, "song.mod", faults);
    EXPECT_EQ(taken, *c.Why == 0);
    if (*c.Why == 0) {
        EXPECT_TRUE(faults.empty()) << faults[0].message;
    } else {
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_EQ(faults[0].field, "music");
        EXPECT_EQ(faults[0].message, std::string("music: song.mod ") + c.Why);
    }
}

INSTANTIATE_TEST_SUITE_P(Invitation, ModuleVerdict, testing::ValuesIn(VerdictCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// Files on the edge of what the player reads as a four-channel ProTracker module (another
// format's header over ours, containers, impossible values, a converted 669): taken exactly
// when the player's mixer plays them, and refused as unreadable otherwise.
TEST(ModuleVerdict, TheMixersOwnOnFilesOnTheEdge) {
    const Bytes own = OwnModule();
    ASSERT_FALSE(own.empty());
    int refused = 0;
    for (const FuzzSeed& seed : ModuleLookalikeSeeds(own)) {
        const uint32_t size =
            seed.Bytes.size() >= ModuleHeaderBytes ? ModuleSize(seed.Bytes.data()) : 0;
        if (size == 0 || size > seed.Bytes.size()) {
            continue; // refused before the player is asked, as the cases above show
        }
        Faults faults;
        bool plays = ModPlayerMixerLoads(seed.Bytes.data(), size);
        EXPECT_EQ(CheckModule(seed.Bytes, seed.Name, faults), plays) << seed.Name;
        if (!plays) {
            ++refused;
            ASSERT_EQ(faults.size(), 1u) << seed.Name;
            EXPECT_EQ(faults[0].message,
                      "music: " + seed.Name + " is a four-channel MOD that the player cannot read");
        }
    }
    EXPECT_GT(refused, 0) << "no file on the edge that the player refuses";
}

// The room is the heap's: the show with music runs to its end with a module of exactly that
// size, and one the next size up (modules come in whole words) stops it with the heap's
// overflow when the reveal asks for its picture.
TEST(ModuleRoom, TheWholeShowHasRoomForItAndNoMore) {
    struct Case {
        uint32_t Size;
        int Status;
    };
    for (Case c : {Case{ModuleRoom(), 0}, Case{ModuleRoom() + 2, 203}}) {
        SCOPED_TRACE(std::to_string(c.Size) + " bytes");
        const std::string dir = FixtureShowDir("room", false);
        const Bytes module = ModuleOfSize(c.Size);
        std::ofstream(dir + "/tovra.mod", std::ios::binary)
            .write(reinterpret_cast<const char*>(module.data()),
                   static_cast<std::streamsize>(module.size()));
        CaptureResult run = RunCaptureTool(dir, {"--keys", "y,1,esc", "--trace", "trace.txt"});
        EXPECT_EQ(run.Status, c.Status) << run.Stderr;
        const std::vector<TraceLine> trace = ReadTraceFile(dir + "/trace.txt");
        auto loaded = std::find_if(trace.begin(), trace.end(),
                                   [](const TraceLine& l) { return l.Name == "music"; });
        bool played = std::any_of(trace.begin(), trace.end(), [](const TraceLine& l) {
            return l.Name == "music" && l.Rest.rfind("load 0 ", 0) == 0;
        });
        EXPECT_TRUE(played) << (loaded == trace.end() ? "no music" : loaded->Rest);
        if (c.Status == 203) {
            EXPECT_EQ(run.Stderr.rfind("Runtime error 203 at ", 0), 0u) << run.Stderr;
            EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](const TraceLine& l) {
                return l.Name == "heap" && l.Rest == "get 64000 fail";
            }));
        }
    }
}

} // namespace
