// The module player's look at a header, which lets it build libopenmpt's mixer only when
// samples are wanted: it may say "sure" only of bytes the mixer then plays as four channels,
// and the player's verdict on a start is the mixer's own either way. The mix of a mixer built
// late is the mix of one built at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/host.h"
#include "machine/modplayer.h"
#include "machine/runtime.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes& ShowModule() {
    static const Bytes bytes = [] {
        std::ifstream in(std::string(TOVRA_BUILD_DIR) + "/tovra.mod", std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    return bytes;
}

// The show's module with TAG at byte 1080.
Bytes Tagged(const std::string& tag) {
    Bytes m = ShowModule();
    if (m.size() >= 1084) {
        std::copy(tag.begin(), tag.end(), m.begin() + 1080);
    }
    return m;
}

// The module fuzzer's seed NAME, made from the show's module.
Bytes Seed(const std::string& name) {
    for (const FuzzSeed& seed : ModuleSeeds(ShowModule())) {
        if (seed.Name == name) {
            return seed.Bytes;
        }
    }
    ADD_FAILURE() << "no seed " << name;
    return {};
}

struct Case {
    std::string Name;
    Bytes Module;
    bool Sure; // what the look at the header must say
};

std::vector<Case> Cases() {
    return {
        {"the show's module", ShowModule(), true},
        {"tag M.K.", Tagged("M.K."), true},
        {"tag M!K!", Tagged("M!K!"), true},
        {"tag 4CHN", Tagged("4CHN"), true},
        {"tag FLT4", Tagged("FLT4"), true},
        // Tags the mixer reads too, but not four channels or not one of ours: doubts.
        {"tag N.T.", Tagged("N.T."), false},
        {"tag 8CHN", Tagged("8CHN"), false},
        {"tag FLT8", Tagged("FLT8"), false},
        {"no tag", Tagged("ABCD"), false},
        {"header one byte short", Seed("header-one-short"), false},
        {"header and nothing else", Seed("header-only"), true},
        {"40 impossible sample values", Seed("impossible-values-40"), true},
        {"41 impossible sample values", Seed("impossible-values-41"), false},
        {"eight-channel length of a 669 conversion", Seed("669-eight-channel-length"), false},
        {"one byte short of it", Seed("669-one-short"), true},
        {"two bytes short of it", Seed("669-two-short"), true},
        // Claimed by their own readers (XM, S3M) or tried as theirs first: doubts.
        {"XM header", Seed("xm-header"), false},
        {"S3M header", Seed("s3m-header"), false},
        {"STM header", Seed("stm-header"), false},
        {"MMCMP container", Seed("mmcmp-container"), false},
        {"PP20 container", Seed("pp20-container"), false},
        {"Unreal package", Seed("unreal-package"), false},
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
