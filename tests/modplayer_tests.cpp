// The module player's look at a header, which lets it build libopenmpt's mixer only when
// samples are wanted: it may say "sure" only of bytes the mixer then plays as four channels,
// and the player's verdict on a start is the mixer's own either way. The mix of a mixer built
// late is the mix of one built at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/modplayer.h"
#include "platform/runtime.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& ShowModule() {
    static const Bytes bytes = [] {
        std::ifstream in(std::string(TOVRA_BUILD_DIR) + "/tovra.mod", std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

void Put(Bytes& m, size_t at, const std::string& text) {
    std::copy(text.begin(), text.end(), m.begin() + static_cast<long>(at));
}

void PutLe16(Bytes& m, size_t at, uint16_t v) {
    m[at] = static_cast<uint8_t>(v);
    m[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Sample header SLOT (0..30) of the module M.
uint8_t* Sample(Bytes& m, int slot) {
    return m.data() + 20 + 30 * slot;
}

// The show's module, changed by CHANGE.
Bytes Show(const std::function<void(Bytes&)>& change = {}) {
    Bytes m = ShowModule();
    if (change && m.size() > 1084) {
        change(m);
    }
    return m;
}

// Every sample header with a volume above 64 and no loop, the first FINETUNED with a finetune
// above 15: 31 + FINETUNED values the ProTracker reader counts as impossible.
Bytes ImpossibleValues(int finetuned) {
    return Show([finetuned](Bytes& m) {
        for (int s = 0; s < 31; ++s) {
            uint8_t* h = Sample(m, s);
            h[24] = s < finetuned ? 16 : 0;
            h[25] = 65;
            h[26] = h[27] = 0;
        }
    });
}

// A module as a converted 669 file looks: no finetune, volume 64, restart 0, one sample of 64
// bytes, order list all pattern 0, and EXTRA bytes beyond one four-channel pattern.
Bytes ShapedLike669(size_t extra) {
    Bytes m(1084 + 1024 + extra + 64, 0);
    Put(m, 0, "six six nine");
    Sample(m, 0)[23] = 32; // 32 words
    Sample(m, 0)[25] = 64;
    m[950] = 1;
    Put(m, 1080, "M.K.");
    return m;
}

struct Case {
    std::string Name;
    Bytes Module;
    bool Sure; // what the look at the header must say
};

std::vector<Case> Cases() {
    return {
        {"the show's module", Show(), true},
        {"tag M.K.", Show([](Bytes& m) { Put(m, 1080, "M.K."); }), true},
        {"tag M!K!", Show([](Bytes& m) { Put(m, 1080, "M!K!"); }), true},
        {"tag 4CHN", Show([](Bytes& m) { Put(m, 1080, "4CHN"); }), true},
        {"tag FLT4", Show([](Bytes& m) { Put(m, 1080, "FLT4"); }), true},
        // Tags the mixer reads too, but not four channels or not one of ours: doubts.
        {"tag N.T.", Show([](Bytes& m) { Put(m, 1080, "N.T."); }), false},
        {"tag 8CHN", Show([](Bytes& m) { Put(m, 1080, "8CHN"); }), false},
        {"tag FLT8", Show([](Bytes& m) { Put(m, 1080, "FLT8"); }), false},
        {"no tag", Show([](Bytes& m) { Put(m, 1080, "ABCD"); }), false},
        {"header one byte short", Bytes(ShowModule().begin(), ShowModule().begin() + 1083), false},
        {"header and nothing else", Bytes(ShowModule().begin(), ShowModule().begin() + 1084), true},
        {"40 impossible sample values", ImpossibleValues(9), true},
        {"41 impossible sample values", ImpossibleValues(10), false},
        {"eight-channel length of a 669 conversion", ShapedLike669(1024), false},
        {"one byte short of it", ShapedLike669(1023), true},
        {"two bytes short of it", ShapedLike669(1022), true},
        {"XM header", Show([](Bytes& m) {
             Put(m, 0, "Extended Module: ");
             m[37] = 0x1A;
             PutLe16(m, 58, 0x0104);
             PutLe16(m, 64, 1); // orders
             PutLe16(m, 68, 8); // channels
             PutLe16(m, 70, 1); // patterns
             PutLe16(m, 72, 1); // instruments
         }),
         false},
        {"S3M header", Show([](Bytes& m) {
             m[28] = 0x1A;
             m[29] = 0x10;
             PutLe16(m, 32, 2); // orders
             PutLe16(m, 34, 1); // samples
             PutLe16(m, 36, 1); // patterns
             PutLe16(m, 42, 2);
             Put(m, 44, "SCRM");
         }),
         false},
        {"STM header", Show([](Bytes& m) {
             Put(m, 20, "!Scream!");
             m[28] = 0x1A;
             m[29] = 2;
             m[30] = 2;
             m[31] = 21;
             m[33] = 1;
             m[34] = 64;
         }),
         false},
        {"MMCMP container", Show([](Bytes& m) {
             Put(m, 0, "ziRCONia");
             PutLe16(m, 8, 14);
             PutLe16(m, 10, 0x131);
             PutLe16(m, 12, 1);
             PutLe16(m, 14, 4096);
             PutLe16(m, 18, 24);
         }),
         false},
        {"PP20 container", Show([](Bytes& m) {
             Put(m, 0, "PP20");
             std::fill_n(m.begin() + 4, 4, uint8_t{9});
         }),
         false},
        {"Unreal package", Show([](Bytes& m) {
             const uint8_t magic[] = {0xC1, 0x83, 0x2A, 0x9E};
             std::copy(std::begin(magic), std::end(magic), m.begin());
         }),
         false},
    };
}

// The verdict of ModPlayerStart on a copy of MODULE in the heap, played once.
bool Starts(const Bytes& module) {
    RunTimeReset();
    auto* block = static_cast<uint8_t*>(HeapTryGet(static_cast<uint32_t>(module.size())));
    if (!block) {
        ADD_FAILURE() << "no heap for " << module.size() << " bytes";
        return false;
    }
    std::copy(module.begin(), module.end(), block);
    return ModPlayerStart(block, static_cast<uint32_t>(module.size()),
                          {.Rate = 8000, .Loop = false, .ToOutput = false});
}

TEST(ModPlayerHeaderLook, SaysSureOnlyOfWhatTheMixerPlaysAndTheStartGivesTheMixersVerdict) {
    ASSERT_GT(ShowModule().size(), 1084u) << "tovra.mod is not built";
    for (const Case& c : Cases()) {
        const auto size = static_cast<uint32_t>(c.Module.size());
        const bool sure = ModPlayerSureToLoad(c.Module.data(), size);
        const bool loads = ModPlayerMixerLoads(c.Module.data(), size);
        EXPECT_EQ(sure, c.Sure) << c.Name;
        EXPECT_TRUE(!sure || loads) << c.Name << ": sure, but the mixer does not play it";
        EXPECT_EQ(Starts(c.Module), loads) << c.Name;
        if (ModPlayerPlaying()) {
            EXPECT_EQ(ModPlayerChannels(), 4) << c.Name;
            ModPlayerSource()->Prepare();
            EXPECT_EQ(ModPlayerChannels(), 4) << c.Name << ", once the mixer is built";
        }
        ModPlayerReset();
    }
}

// Two seconds of the show's module at 8000 Hz: the volumes VOLUMES set in turn, the mixer
// built before them or after them, all before the first sample.
std::vector<int16_t> Mix(const std::vector<std::vector<uint8_t>>& volumes, bool buildFirst,
                         bool loop) {
    RunTimeReset();
    const Bytes& module = ShowModule();
    auto* block = static_cast<uint8_t*>(HeapTryGet(static_cast<uint32_t>(module.size())));
    std::copy(module.begin(), module.end(), block);
    EXPECT_TRUE(ModPlayerStart(block, static_cast<uint32_t>(module.size()),
                               {.Rate = 8000, .Loop = loop, .ToOutput = false}));
    AudioSource* source = ModPlayerSource();
    std::vector<int16_t> pcm(2 * 16000);
    if (!source) {
        return pcm;
    }
    if (buildFirst) {
        source->Prepare();
    }
    for (const std::vector<uint8_t>& v : volumes) {
        ModPlayerSetVolumes(v[0], v[1], v[2], v[3]);
    }
    source->Prepare();
    source->Prepare(); // a second call changes nothing
    source->Render(pcm.data(), 16000);
    ModPlayerReset();
    return pcm;
}

TEST(ModPlayerHeaderLook, AMixerBuiltLateHearsWhatWasSetBefore) {
    ASSERT_TRUE(
        ModPlayerSureToLoad(ShowModule().data(), static_cast<uint32_t>(ShowModule().size())))
        << "the show's module would be mixed at once, and this test would show nothing";
    const std::vector<std::vector<std::vector<uint8_t>>> settings = {
        {},
        {{128, 128, 128, 128}},
        {{0, 0, 0, 0}},
        {{255, 64, 0, 128}},
        {{255, 64, 0, 128}, {0, 0, 0, 0}},
        {{200, 50, 100, 25}, {10, 255, 255, 255}},
    };
    for (bool loop : {false, true}) {
        for (const auto& volumes : settings) {
            const std::vector<int16_t> late = Mix(volumes, false, loop);
            EXPECT_EQ(late, Mix(volumes, true, loop)) << volumes.size() << " settings";
            if (volumes.empty()) {
                EXPECT_GT(*std::max_element(late.begin(), late.end()), 1000) << "no music";
            }
        }
    }
}

TEST(ModPlayerHeaderLook, AnUnpreparedSourceRendersSilence) {
    ASSERT_TRUE(Starts(ShowModule()));
    std::vector<int16_t> pcm(2 * 1000, 1);
    ModPlayerSource()->Render(pcm.data(), 1000);
    EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](int16_t s) { return s == 0; }));
    ModPlayerReset();
}

} // namespace
