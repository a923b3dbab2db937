// The music player on the headless host: statuses and states of LoadAndPlay and
// StopPlaying, channel volumes as heard, the fade-out, the endless loop and the WAV.
// Every module here is a tiny one the test writes itself.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "hosts/headless/headless_audio.h"
#include "hosts/headless/headless_host.h"
#include "machine/host.h"
#include "machine/mod_mix.h"
#include "machine/modplayer.h"
#include "machine/runtime.h"
#include "music/player.h"
#include "tests/support/headless_run.h"

namespace {

// --- Modules -------------------------------------------------------------------------

struct Cell {
    uint16_t Period = 0; // 0: no note
    uint8_t Sample = 0;
    uint8_t Effect = 0, Param = 0;
};
using Pattern = std::vector<std::vector<Cell>>; // 64 rows of 4 cells

Pattern EmptyPattern() {
    return Pattern(64, std::vector<Cell>(4));
}

constexpr uint16_t MiddleC = 428;
constexpr uint16_t HighestNote = 113;

struct TestTune {
    std::vector<Pattern> Patterns{EmptyPattern()};
    std::vector<uint8_t> Orders{0};
    uint8_t Restart = 127;
    std::vector<int8_t> Sample; // sample 1, looped whole
};

// A sine of 32 samples a period: at C-2 about 259 Hz, smooth enough that a jump in its
// loudness shows as a jump between neighbouring output samples.
std::vector<int8_t> Sine(int amplitude = 100) {
    std::vector<int8_t> s(32);
    for (int i = 0; i < 32; ++i) {
        s[i] = static_cast<int8_t>(std::lround(amplitude * std::sin(2 * M_PI * i / 32)));
    }
    return s;
}

// Full-scale noise: the loudest a sample can be, with the most overshoot in the resampler.
std::vector<int8_t> LoudNoise() {
    std::vector<int8_t> s(4096);
    uint32_t r = 1;
    for (auto& v : s) {
        r = r * 1103515245 + 12345;
        v = (r >> 16) & 1 ? 127 : -128;
    }
    return s;
}

std::vector<uint8_t> BuildModule(const TestTune& tune) {
    uint32_t patterns = 0;
    for (uint8_t o : tune.Orders) {
        patterns = std::max<uint32_t>(patterns, o + 1u);
    }
    std::vector<uint8_t> m(1084 + patterns * 1024 + tune.Sample.size(), 0);
    const std::string title = "test tune", sampleName = "sample";
    std::copy(title.begin(), title.end(), m.begin());
    std::copy(sampleName.begin(), sampleName.end(), m.begin() + 20);
    uint8_t* s = m.data() + 20;
    uint16_t words = static_cast<uint16_t>(tune.Sample.size() / 2);
    s[22] = words >> 8;
    s[23] = words & 255;
    s[25] = 64;         // volume
    s[28] = words >> 8; // loop start 0, loop over the whole sample
    s[29] = words & 255;
    m[950] = static_cast<uint8_t>(tune.Orders.size());
    m[951] = tune.Restart;
    std::copy(tune.Orders.begin(), tune.Orders.end(), m.begin() + 952);
    std::memcpy(&m[1080], "M.K.", 4);
    for (uint32_t p = 0; p < patterns && p < tune.Patterns.size(); ++p) {
        for (int row = 0; row < 64; ++row) {
            for (int ch = 0; ch < 4; ++ch) {
                const Cell& c = tune.Patterns[p][row][ch];
                uint8_t* at = &m[1084 + p * 1024 + row * 16 + ch * 4];
                at[0] = (c.Sample & 0xF0) | (c.Period >> 8);
                at[1] = c.Period & 255;
                at[2] = static_cast<uint8_t>((c.Sample & 15) << 4 | (c.Effect & 15));
                at[3] = c.Param;
            }
        }
    }
    std::memcpy(&m[1084 + patterns * 1024], tune.Sample.data(), tune.Sample.size());
    return m;
}

// One pattern: the sine struck at row 0 on each channel of CHANNELS (1..4), held for ever.
TestTune HeldTone(std::vector<int> channels, std::vector<int8_t> sample = Sine()) {
    TestTune tune;
    for (int ch : channels) {
        tune.Patterns[0][0][ch - 1] = Cell{MiddleC, 1, 0, 0};
    }
    tune.Sample = std::move(sample);
    return tune;
}

std::string MakeTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "music-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    return pattern;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// --- Runs ----------------------------------------------------------------------------

// A fresh headless machine in a temp directory, without a trace (refreshes stay cheap), with
// every frame the sink renders collected in Pcm.
class MusicTest : public testing::Test {
  protected:
    void SetUp() override {
        HeadlessAudioFinish(); // whatever an earlier test left playing
        Dir = MakeTempDir();
        Here.emplace(Dir);
        HeadlessPowerOn({});
        HeadlessAudioSetTap([this](const int16_t* s, uint32_t frames) {
            Pcm.insert(Pcm.end(), s, s + 2 * frames);
        });
    }
    void TearDown() override {
        HeadlessAudioFinish();
        Here.reset();
        std::filesystem::remove_all(Dir);
    }

    std::string Put(const std::string& name, const TestTune& tune) {
        WriteFile(name, BuildModule(tune));
        return name;
    }
    int16_t Load(const std::string& name, uint16_t rate = 8000, uint8_t playMode = 4,
                 uint8_t noSlides = 0, int16_t device = 7) {
        int16_t status = -1;
        LoadAndPlay(status, device, rate, noSlides, playMode, name);
        return status;
    }
    size_t Frames() const { return Pcm.size() / 2; }
    // The largest sample magnitude of frames [FROM, TO), both channels.
    int Peak(size_t from, size_t to) const {
        int peak = 0;
        for (size_t i = 2 * from; i < 2 * std::min(to, Frames()); ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(Pcm[i])));
        }
        return peak;
    }
    int PeakOfNext(uint16_t ms, uint32_t rate) {
        size_t from = Frames();
        Delay(ms);
        // A player with an output renders exactly what is due; none renders nothing.
        EXPECT_EQ(Frames() - from, ModPlayerPlaying() ? static_cast<size_t>(ms) * rate / 1000 : 0);
        return Peak(from, Frames());
    }
    // The largest step between neighbouring samples of one channel over frames [FROM, TO).
    int LargestStep(size_t from, size_t to) const {
        int step = 0;
        for (size_t i = 2 * std::max<size_t>(from, 1); i < 2 * std::min(to, Frames()); ++i) {
            step = std::max(step, std::abs(Pcm[i] - Pcm[i - 2]));
        }
        return step;
    }

    std::string Dir;
    std::optional<ScopedDirectory> Here;
    std::vector<int16_t> Pcm;
};

// --- Statuses and states -------------------------------------------------------------

struct LoadCase {
    const char* Name;
    std::function<void()> Prepare; // writes what lies at "tovra.mod"
    uint32_t Arena;                // 0: the default heap
    int16_t Status;
};

std::vector<uint8_t> ToneBytes() {
    return BuildModule(HeldTone({1}));
}

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.Name;
}

class LoadStatusTest : public MusicTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadStatusTest, StatusStateAndMemory) {
    const LoadCase& c = GetParam();
    c.Prepare();
    if (c.Arena) {
        HeapSetArena(c.Arena);
    }
    EXPECT_EQ(Load("tovra.mod"), c.Status);
    EXPECT_EQ(ModPlayerPlaying(), c.Status == 0);
    // Playing or not, the sink renders exactly what is due; a failed load sounds nothing.
    int peak = PeakOfNext(300, 8000);
    EXPECT_EQ(peak > 1000, c.Status == 0) << peak;
    StopPlaying();
    EXPECT_FALSE(ModPlayerPlaying());
    // Every path gave its block back: the whole arena is free again.
    uint32_t arena = c.Arena ? c.Arena : HeapDefaultArena;
    void* all = HeapTryGet(arena);
    EXPECT_NE(all, nullptr);
    HeapTryFree(all, arena);
    // And the player is idle: the next load starts.
    WriteFile("again.mod", ToneBytes());
    HeapSetArena(HeapDefaultArena);
    EXPECT_EQ(Load("again.mod"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Music, LoadStatusTest,
    testing::Values(
        LoadCase{"Plays", [] { WriteFile("tovra.mod", ToneBytes()); }, 0, 0},
        LoadCase{"Missing", [] {}, 0, 1},
        LoadCase{"Directory", [] { std::filesystem::create_directory("tovra.mod"); }, 0, 1},
        LoadCase{"CutInHeader",
                 [] {
                     auto m = ToneBytes();
                     m.resize(1000);
                     WriteFile("tovra.mod", m);
                 },
                 0, 1},
        LoadCase{"CutInSamples",
                 [] {
                     auto m = ToneBytes();
                     m.pop_back();
                     WriteFile("tovra.mod", m);
                 },
                 0, 1},
        LoadCase{"LongerThanModule",
                 [] {
                     auto m = ToneBytes();
                     m.resize(m.size() + 777, 0x55);
                     WriteFile("tovra.mod", m);
                 },
                 0, 0},
        LoadCase{"Garbage",
                 [] {
                     std::vector<uint8_t> m(5000);
                     for (size_t i = 0; i < m.size(); ++i) {
                         m[i] = static_cast<uint8_t>(i * 7 + 3);
                     }
                     WriteFile("tovra.mod", m);
                 },
                 0, 1},
        LoadCase{"EmptySong",
                 [] {
                     auto m = ToneBytes();
                     m[950] = 0;
                     WriteFile("tovra.mod", m);
                 },
                 0, 1},
        LoadCase{"EightChannelTag",
                 [] {
                     auto m = ToneBytes();
                     std::memcpy(&m[1080], "8CHN", 4);
                     WriteFile("tovra.mod", m);
                 },
                 0, 1},
        // The four-channel tag, but the file begins like an Impulse Tracker one: the mixer
        // would take it for that format, with its own channels.
        LoadCase{"OtherTrackersSignature",
                 [] {
                     auto m = ToneBytes();
                     std::memcpy(&m[0], "IMPM", 4);
                     WriteFile("tovra.mod", m);
                 },
                 0, 1},
        // Every sample slot 128 KiB long: 4 MiB, far beyond the heap.
        LoadCase{"SamplesBeyondTheHeap",
                 [] {
                     auto m = ToneBytes();
                     for (int slot = 0; slot < 31; ++slot) {
                         m[20 + 30 * slot + 22] = 0xFF;
                         m[20 + 30 * slot + 23] = 0xFF;
                     }
                     WriteFile("tovra.mod", m);
                 },
                 0, 4},
        // An order entry behind the song's end still counts: 201 patterns that are not there.
        LoadCase{"PatternsBeyondTheFile",
                 [] {
                     auto m = ToneBytes();
                     m[952 + 127] = 200;
                     WriteFile("tovra.mod", m);
                 },
                 0, 1},
        // The tone module is 1084 + 1024 + 32 = 2140 bytes: 2144 in 8-byte heap units.
        LoadCase{"HeapOneUnitShort", [] { WriteFile("tovra.mod", ToneBytes()); }, 2136, 4},
        LoadCase{"HeapJustRoom", [] { WriteFile("tovra.mod", ToneBytes()); }, 2144, 0},
        LoadCase{"HeapFarTooSmall", [] { WriteFile("tovra.mod", ToneBytes()); }, 512, 4}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.Name); });

// Scrambled headers and cut files: whatever the bytes, the load ends with a status and the
// mixing stays inside its buffers (the ASan pass runs this too).
TEST_F(MusicTest, ScrambledModulesEndInAStatus) {
    uint32_t r = 12345;
    auto next = [&r] {
        r = r * 1103515245 + 12345;
        return r >> 8;
    };
    for (int round = 0; round < 200; ++round) {
        TestTune tune = HeldTone({1, 3});
        tune.Patterns[0][5][0] =
            Cell{HighestNote, 1, static_cast<uint8_t>(next() % 16), static_cast<uint8_t>(next())};
        std::vector<uint8_t> m = BuildModule(tune);
        for (uint32_t flips = next() % 24; flips > 0; --flips) {
            m[next() % m.size()] = static_cast<uint8_t>(next());
        }
        if (next() % 4 == 0) {
            m.resize(next() % m.size());
        }
        WriteFile("scrambled.mod", m);
        int16_t status = Load("scrambled.mod", 8000);
        EXPECT_TRUE(status == 0 || status == 1 || status == 4) << "round " << round;
        Delay(30);
        StopPlaying();
    }
}

TEST_F(MusicTest, SecondLoadWhilePlayingLeavesTheFirstModule) {
    Put("tone.mod", HeldTone({1}));
    Put("silent.mod", TestTune{.Sample = Sine()});
    ASSERT_EQ(Load("tone.mod", 22000), 0);
    int before = PeakOfNext(200, 22000);
    ASSERT_GT(before, 1000);
    EXPECT_EQ(Load("silent.mod", 8000), 2);
    EXPECT_EQ(Load("missing.mod", 8000), 2);
    // Same module at the same rate: still sounding, still 22000 frames a second.
    EXPECT_EQ(PeakOfNext(200, 22000), before);
}

TEST_F(MusicTest, StopSilencesAtOnceAndTwiceIsHarmless) {
    StopPlaying(); // idle: nothing
    Put("tone.mod", HeldTone({1}));
    ASSERT_EQ(Load("tone.mod"), 0);
    Delay(100);
    StopPlaying();
    size_t frames = Frames();
    EXPECT_EQ(frames, 800u);
    StopPlaying();
    Delay(500);
    EXPECT_EQ(Frames(), frames); // nothing pulled after the stop
    EXPECT_FALSE(ModPlayerPlaying());
}

TEST_F(MusicTest, ADeviceWithoutOutputPlaysUnheard) {
    Put("tone.mod", HeldTone({1}));
    ASSERT_EQ(Load("tone.mod", 8000, 4, 0, 1), 0);
    EXPECT_TRUE(ModPlayerPlaying());
    Delay(200);
    EXPECT_EQ(Frames(), 0u);
    EXPECT_EQ(Load("tone.mod"), 2);
}

TEST(MusicTrace, TheProgramsCallsAreTracedButNotThePlayersReads) {
    std::string dir = MakeTempDir();
    WriteFile(dir + "/tovra.mod", ToneBytes());
    HeadlessAudioFinish();
    HeadlessRun run;
    {
        ScopedDirectory here(dir);
        run = RunHeadless([] {
            int16_t status = -1;
            DetectHardware();
            SetChannelVolumes(255, 254, 3, 0);
            LoadAndPlay(status, 7, 22000, 0, 4, "tovra.mod");
            LoadAndPlay(status, 7, 8000, 0, 4, "tovra.mod");
            StopPlaying();
            StopPlaying();
            LoadAndPlay(status, 7, 12000, 0, 4, "nothing.mod");
            HeadlessAudioFinish();
        });
    }
    std::filesystem::remove_all(dir);
    EXPECT_EQ(run.Rests("music"), (std::vector<std::string>{
                                      "detect",
                                      "volumes 255 254 3 0",
                                      "load 0 7 22000 0 4 tovra.mod",
                                      "load 2 7 8000 0 4 tovra.mod",
                                      "stop",
                                      "stop",
                                      "load 1 7 12000 0 4 nothing.mod",
                                  }));
    EXPECT_TRUE(run.All("file").empty());
    EXPECT_TRUE(run.All("heap").empty());
}

// --- Channel volumes ----------------------------------------------------------------

struct VolumeCase {
    const char* Name;
    int Channel; // the one channel that plays
    uint8_t V[4];
    double Loudness; // expected share of the full loudness
};

void PrintTo(const VolumeCase& c, std::ostream* os) {
    *os << c.Name;
}

class ChannelVolumeTest : public MusicTest, public testing::WithParamInterface<VolumeCase> {};

TEST_P(ChannelVolumeTest, EachChannelScalesInProportion) {
    const VolumeCase& c = GetParam();
    Put("tone.mod", HeldTone({c.Channel}));
    ASSERT_EQ(Load("tone.mod", 16000), 0);
    Delay(100);
    int full = PeakOfNext(200, 16000);
    ASSERT_GT(full, 3000);
    SetChannelVolumes(c.V[0], c.V[1], c.V[2], c.V[3]);
    Delay(100); // libopenmpt takes a channel's share at its next tick
    int heard = PeakOfNext(200, 16000);
    if (c.Loudness == 0) {
        EXPECT_EQ(heard, 0);
    } else {
        EXPECT_NEAR(heard, c.Loudness * full, std::max(0.03 * c.Loudness * full, 2.0));
    }
    for (int ch = 1; ch <= 4; ++ch) {
        EXPECT_EQ(ModPlayerVolume(ch), c.V[ch - 1]);
    }
    SetChannelVolumes(255, 255, 255, 255);
    Delay(100);
    EXPECT_EQ(PeakOfNext(200, 16000), full); // 255 restores the full loudness
}

INSTANTIATE_TEST_SUITE_P(
    Music, ChannelVolumeTest,
    testing::Values(VolumeCase{"AllFull", 1, {255, 255, 255, 255}, 1.0},
                    VolumeCase{"AllSilent", 2, {0, 0, 0, 0}, 0.0},
                    VolumeCase{"OwnChannelSilent1", 1, {0, 255, 255, 255}, 0.0},
                    VolumeCase{"OwnChannelSilent3", 3, {255, 255, 0, 255}, 0.0},
                    VolumeCase{"OthersSilent1", 1, {255, 0, 0, 0}, 1.0},
                    VolumeCase{"OthersSilent4", 4, {0, 0, 0, 255}, 1.0},
                    VolumeCase{"AllHalf", 2, {128, 128, 128, 128}, 128 / 255.0},
                    VolumeCase{"AllLowest", 4, {1, 1, 1, 1}, 1 / 255.0},
                    VolumeCase{"OwnQuarter", 2, {255, 64, 255, 255}, 64 / 255.0},
                    VolumeCase{"OwnLoudest", 3, {10, 10, 200, 10}, 200 / 255.0}),
    [](const testing::TestParamInfo<VolumeCase>& info) { return std::string(info.param.Name); });

TEST_F(MusicTest, VolumesSetBeforeTheLoadAreReplacedByFull) {
    SetChannelVolumes(0, 0, 0, 0);
    EXPECT_EQ(ModPlayerVolume(1), 0);
    Put("tone.mod", HeldTone({1}));
    ASSERT_EQ(Load("tone.mod"), 0);
    for (int ch = 1; ch <= 4; ++ch) {
        EXPECT_EQ(ModPlayerVolume(ch), 255);
    }
    EXPECT_GT(PeakOfNext(200, 8000), 3000);
}

TEST_F(MusicTest, CutToSilenceAndBackRampsWithoutAClick) {
    Put("tone.mod", HeldTone({1}));
    ASSERT_EQ(Load("tone.mod", 32000), 0);
    Delay(300);
    size_t cut = Frames();
    int steady = LargestStep(3200, cut);
    int full = Peak(3200, cut);
    SetChannelVolumes(0, 0, 0, 0);
    Delay(300);
    size_t back = Frames();
    SetChannelVolumes(255, 255, 255, 255);
    Delay(300);
    EXPECT_LE(LargestStep(cut, Frames()), steady * 1.05 + 2);
    // The ramp ends within 10 ms: exact silence from there to the volumes coming back.
    EXPECT_EQ(Peak(cut + 320, back), 0);
    EXPECT_GT(Peak(cut, cut + 32), full / 2); // but the cut is not instant either
}

// --- The fade-out --------------------------------------------------------------------

TEST(MusicFade, TwoHundredFiftySixStepsOfSixMillisecondsEndSilentStillPlaying) {
    std::string dir = MakeTempDir();
    WriteFile(dir + "/tovra.mod", ToneBytes());
    HeadlessAudioFinish();
    std::vector<int16_t> pcm;
    uint64_t fadeStart = 0, fadeEnd = 0, opened = 0;
    int steady = 0;
    bool playingAfter = false;
    uint8_t volumesAfter[4] = {9, 9, 9, 9};
    HeadlessRun run;
    {
        ScopedDirectory here(dir);
        run = RunHeadless([&] {
            HeadlessAudioSetTap([&](const int16_t* s, uint32_t frames) {
                pcm.insert(pcm.end(), s, s + 2 * frames);
            });
            int16_t status = -1;
            opened = HostMicros();
            LoadAndPlay(status, 7, 32000, 0, 4, "tovra.mod");
            Delay(200);
            fadeStart = HostMicros();
            FadeOutMusic();
            fadeEnd = HostMicros();
            Delay(100);
            playingAfter = ModPlayerPlaying();
            for (int ch = 0; ch < 4; ++ch) {
                volumesAfter[ch] = ModPlayerVolume(ch + 1);
            }
            HeadlessAudioFinish();
        });
    }
    std::filesystem::remove_all(dir);
    EXPECT_EQ(fadeEnd - fadeStart, 1536000u);
    EXPECT_TRUE(playingAfter);
    EXPECT_EQ(std::vector<uint8_t>(volumesAfter, volumesAfter + 4),
              (std::vector<uint8_t>{0, 0, 0, 0}));
    // The calls: 255 down to 0, each followed by a 6 ms wait.
    std::vector<std::string> expected, actual;
    for (int v = 255; v >= 0; --v) {
        expected.push_back("music volumes " + std::to_string(v) + " " + std::to_string(v) + " " +
                           std::to_string(v) + " " + std::to_string(v));
        expected.push_back("wait 6");
    }
    for (const std::string& a : run.Actions()) {
        if (a.rfind("music volumes", 0) == 0 || a == "wait 6") {
            actual.push_back(a);
        }
    }
    EXPECT_EQ(actual, expected);

    // As heard: window k of 6 ms sounds at (255 - k) / 255 of the full tone, never louder
    // than the one before, and the mixing went on after the fade, silently.
    auto frameAt = [&](uint64_t t) { return static_cast<size_t>((t - opened) * 32000 / 1000000); };
    auto peak = [&](size_t from, size_t to) {
        int p = 0;
        for (size_t i = 2 * from; i < 2 * to && i < pcm.size(); ++i) {
            p = std::max(p, std::abs(static_cast<int>(pcm[i])));
        }
        return p;
    };
    ASSERT_EQ(pcm.size() / 2, frameAt(fadeEnd + 100000));
    steady = peak(frameAt(fadeStart) - 3200, frameAt(fadeStart));
    ASSERT_GT(steady, 3000);
    int previous = steady;
    for (int k = 0; k < 256; ++k) {
        // Skip the first frames of a window, where the gain is still on its way.
        int p = peak(frameAt(fadeStart + 6000 * k) + 8, frameAt(fadeStart + 6000 * (k + 1)));
        EXPECT_LE(p, previous + 2 + steady / 100) << "step " << k;
        EXPECT_NEAR(p, steady * (255 - k) / 255.0, 3 + steady * 0.02) << "step " << k;
        previous = p;
    }
    EXPECT_EQ(peak(frameAt(fadeEnd) - 100, pcm.size() / 2), 0);
}

// --- Playing on ----------------------------------------------------------------------

// Two patterns at speed 1 (1.28 s each): the tone struck at the start of the first, silenced
// at the start of the second. Byte 951 points at the silent one.
TestTune StruckThenSilenced() {
    TestTune tune;
    tune.Patterns = {EmptyPattern(), EmptyPattern()};
    tune.Orders = {0, 1};
    tune.Restart = 1;
    tune.Patterns[0][0][0] = Cell{MiddleC, 1, 0x0F, 1};
    tune.Patterns[1][0][0] = Cell{0, 0, 0x0C, 0};
    tune.Sample = Sine();
    return tune;
}

struct LoopCase {
    const char* Name;
    uint8_t PlayMode;
    bool SoundsAgain;
};

void PrintTo(const LoopCase& c, std::ostream* os) {
    *os << c.Name;
}

class LoopTest : public MusicTest, public testing::WithParamInterface<LoopCase> {};

TEST_P(LoopTest, PastTheEndOfTheOrderList) {
    Put("tovra.mod", StruckThenSilenced());
    ASSERT_EQ(Load("tovra.mod", 8000, GetParam().PlayMode), 0);
    auto window = [&](double from, double to) {
        return Peak(static_cast<size_t>(from * 8000), static_cast<size_t>(to * 8000));
    };
    Delay(7000);
    EXPECT_GT(window(0.1, 1.2), 1000);
    EXPECT_EQ(window(1.4, 2.5), 0);
    // The order list ends at 2.56 s: the loop goes on at position 0, not at byte 951's.
    EXPECT_EQ(window(2.7, 3.8) > 1000, GetParam().SoundsAgain);
    EXPECT_EQ(window(4.0, 5.0), 0);
    EXPECT_EQ(window(5.3, 6.3) > 1000, GetParam().SoundsAgain);
    EXPECT_TRUE(ModPlayerPlaying()); // a song that played out still holds the player
}

INSTANTIATE_TEST_SUITE_P(Music, LoopTest,
                         testing::Values(LoopCase{"Endless", 4, true}, LoopCase{"Once", 0, false}),
                         [](const testing::TestParamInfo<LoopCase>& info) {
                             return std::string(info.param.Name);
                         });

struct SlideCase {
    const char* Name;
    uint8_t Effect, Param;
    uint8_t NoVolumeSlides;
    bool Sounding; // after a second
};

void PrintTo(const SlideCase& c, std::ostream* os) {
    *os << c.Name;
}

class VolumeSlideTest : public MusicTest, public testing::WithParamInterface<SlideCase> {};

TEST_P(VolumeSlideTest, NoVolumeSlidesLeavesThemOut) {
    const SlideCase& c = GetParam();
    TestTune tune = HeldTone({1});
    for (int row = 0; row < 64; ++row) {
        tune.Patterns[0][row][0].Effect = c.Effect;
        tune.Patterns[0][row][0].Param = c.Param;
    }
    Put("tovra.mod", tune);
    ASSERT_EQ(Load("tovra.mod", 8000, 4, c.NoVolumeSlides), 0);
    Delay(1000);
    EXPECT_EQ(PeakOfNext(300, 8000) > 1000, c.Sounding);
}

INSTANTIATE_TEST_SUITE_P(Music, VolumeSlideTest,
                         testing::Values(SlideCase{"SlidePlayed", 0x0A, 0x0F, 0, false},
                                         SlideCase{"SlideLeftOut", 0x0A, 0x0F, 1, true},
                                         SlideCase{"VibratoSlidePlayed", 0x06, 0x0F, 0, false},
                                         SlideCase{"VibratoSlideLeftOut", 0x06, 0x0F, 1, true},
                                         SlideCase{"FineSlidePlayed", 0x0E, 0xBF, 0, false},
                                         SlideCase{"FineSlideLeftOut", 0x0E, 0xBF, 1, true}),
                         [](const testing::TestParamInfo<SlideCase>& info) {
                             return std::string(info.param.Name);
                         });

class ClippingTest : public MusicTest, public testing::WithParamInterface<uint16_t> {};

TEST_P(ClippingTest, FourFullScaleChannelsInPhaseStayClear) {
    TestTune tune = HeldTone({1, 2, 3, 4}, LoudNoise());
    for (int ch = 0; ch < 4; ++ch) {
        tune.Patterns[0][0][ch].Period = HighestNote;
    }
    Put("tovra.mod", tune);
    ASSERT_EQ(Load("tovra.mod", GetParam()), 0);
    int peak = PeakOfNext(500, GetParam());
    EXPECT_GT(peak, 16000); // loud
    EXPECT_LT(peak, 32767); // but never at the rail
}

INSTANTIATE_TEST_SUITE_P(Music, ClippingTest, testing::Values(8000, 22000, 32000));

// --- The WAV -------------------------------------------------------------------------

struct WavFile {
    bool Valid = false;
    uint32_t Rate = 0, Channels = 0, Bits = 0, DataBytes = 0;
    std::vector<int16_t> Samples;
};

WavFile ReadWav(const std::string& path) {
    std::string b = ReadWholeFile(path);
    WavFile w;
    if (b.size() < 44 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 8, "WAVEfmt ") != 0 ||
        b.compare(36, 4, "data") != 0) {
        return w;
    }
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
    };
    w.Channels = u32(22) & 0xFFFF;
    w.Rate = u32(24);
    w.Bits = u32(34) & 0xFFFF;
    w.DataBytes = u32(40);
    w.Valid = u32(4) == b.size() - 8 && w.DataBytes == b.size() - 44 && u32(20) % 65536 == 1;
    for (size_t i = 44; i + 1 < b.size(); i += 2) {
        w.Samples.push_back(
            static_cast<int16_t>(static_cast<uint8_t>(b[i]) | static_cast<uint8_t>(b[i + 1]) << 8));
    }
    return w;
}

struct WavCase {
    const char* Name;
    uint16_t Rate;
    std::vector<uint16_t> Delays; // ms, between the start and the stop
    bool Stop;                    // false: the run ends with the music playing
};

void PrintTo(const WavCase& c, std::ostream* os) {
    *os << c.Name;
}

class WavTest : public MusicTest, public testing::WithParamInterface<WavCase> {};

TEST_P(WavTest, HoldsExactlyTheFramesOfTheVirtualTime) {
    const WavCase& c = GetParam();
    ASSERT_TRUE(HeadlessAudioSetWav(Dir + "/music.wav"));
    Put("tovra.mod", HeldTone({2}));
    Delay(13); // the WAV starts with the music, not with the run
    uint64_t start = HostMicros();
    ASSERT_EQ(Load("tovra.mod", c.Rate), 0);
    for (uint16_t ms : c.Delays) {
        Delay(ms);
    }
    uint64_t end = HostMicros();
    if (c.Stop) {
        StopPlaying();
        Delay(250);
    }
    EXPECT_EQ(HeadlessAudioWavStart(), start);
    std::vector<int16_t> heard = Pcm;
    ASSERT_TRUE(HeadlessAudioFinish());
    WavFile wav = ReadWav(Dir + "/music.wav");
    ASSERT_TRUE(wav.Valid);
    EXPECT_EQ(wav.Rate, c.Rate);
    EXPECT_EQ(wav.Channels, 2u);
    EXPECT_EQ(wav.Bits, 16u);
    EXPECT_EQ(wav.DataBytes / 4, (end - start) * c.Rate / 1000000);
    EXPECT_EQ(wav.Samples, heard);
}

INSTANTIATE_TEST_SUITE_P(
    Music, WavTest,
    testing::Values(WavCase{"OneSecond", 8000, {1000}, true},
                    WavCase{"OddSteps", 22000, {7, 7, 7, 1234, 1}, true},
                    WavCase{"RefreshesWithin", 32000, {3, 14, 15, 92, 65}, true},
                    WavCase{"EndsPlaying", 10000, {333}, false}),
    [](const testing::TestParamInfo<WavCase>& info) { return std::string(info.param.Name); });

TEST_F(MusicTest, AWavWithoutMusicIsAnEmptyValidFile) {
    ASSERT_TRUE(HeadlessAudioSetWav(Dir + "/none.wav"));
    Delay(500);
    ASSERT_TRUE(HeadlessAudioFinish());
    WavFile wav = ReadWav(Dir + "/none.wav");
    EXPECT_TRUE(wav.Valid);
    EXPECT_EQ(wav.DataBytes, 0u);
    EXPECT_FALSE(HeadlessAudioSetWav(Dir + "/no/such/dir/x.wav"));
}

// --- How the host pulls the mix ------------------------------------------------------

// The first ten seconds of the show's own module at 22000 Hz, pulled from the player's
// output in pieces of the sizes PIECES, taken in turn.
std::vector<int16_t> PullShowModule(const std::vector<uint32_t>& pieces) {
    std::ifstream in(std::string(TOVRA_BUILD_DIR) + "/tovra.mod", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    EXPECT_GT(bytes.size(), 1084u) << "tovra.mod is missing or short";
    RunTimeReset();
    auto* block = static_cast<uint8_t*>(HeapTryGet(static_cast<uint32_t>(bytes.size())));
    std::copy(bytes.begin(), bytes.end(), block);
    EXPECT_TRUE(ModPlayerStart(block, static_cast<uint32_t>(bytes.size()),
                               {.Rate = 22000, .Loop = true, .ToOutput = false}));
    std::vector<int16_t> pcm(2 * 220000);
    AudioSource* source = ModPlayerSource();
    if (source) {
        source->Prepare();
    }
    for (size_t at = 0, k = 0; source && at < pcm.size() / 2; ++k) {
        uint32_t piece = std::min<uint32_t>(pieces[k % pieces.size()],
                                            static_cast<uint32_t>(pcm.size() / 2 - at));
        source->Render(pcm.data() + 2 * at, piece);
        at += piece;
    }
    ModPlayerReset();
    return pcm;
}

// Hosts pull as their outputs want: the headless sink what virtual time makes due, a window
// or a browser what its device asks for. All of them must hear the same samples.
TEST(MusicMix, TheSamplesDoNotDependOnThePiecesTheHostPulls) {
    const std::vector<int16_t> reference = PullShowModule({512});
    ASSERT_GT(*std::max_element(reference.begin(), reference.end()), 1000) << "no music";
    const std::vector<std::vector<uint32_t>> patterns = {{1}, {500}, {333, 7, 4096}, {220000}};
    for (const std::vector<uint32_t>& pattern : patterns) {
        const std::vector<int16_t> pulled = PullShowModule(pattern);
        size_t differ = 0;
        for (size_t i = 0; i < pulled.size(); ++i) {
            differ += pulled[i] != reference[i];
        }
        EXPECT_EQ(differ, 0u) << "pieces starting with " << pattern[0];
    }
}

} // namespace

namespace {

// --- Seeking: the page's mixer after a long hold -----------------------------------------

// COUNT frames of the show's module at 22000 Hz from FRAME, mixed through to it or sought.
std::vector<int16_t> ShowMusicAt(uint32_t frame, uint32_t count, bool seek, bool loop = true) {
    std::ifstream in(std::string(TOVRA_BUILD_DIR) + "/tovra.mod", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    ModMix mix(22000, loop);
    const uint8_t full[4] = {255, 255, 255, 255};
    mix.Apply(full, true);
    mix.Take(ModMixerBuild(bytes.data(), static_cast<uint32_t>(bytes.size())));
    EXPECT_TRUE(mix.HasMixer());
    std::vector<int16_t> pcm(2 * size_t{std::max(frame, count)});
    if (seek) {
        mix.Render(pcm.data(), 1000); // as the page's mixer, which has played before a hold
        mix.SeekTo(frame);
    } else {
        mix.Render(pcm.data(), frame);
    }
    pcm.resize(2 * size_t{count});
    mix.Render(pcm.data(), count);
    return pcm;
}

// A seek lands within a few milliseconds of where mixing through would be, whatever the
// distance, and plays the same samples from there; round the loop too. (libopenmpt begins
// a row sought to about 1.7 ms later than one played into: far inside the page's lead.)
TEST(MusicMix, ASeekGoesOnWithTheMusicThatMixingThroughGives) {
    constexpr int MaxShift = 110; // 5 ms
    constexpr uint32_t Count = 22000;
    constexpr uint32_t LoopFrames = 2386176; // the show's module: 108.46 s
    for (uint32_t frame : {22000u * 3 + 17, 22000u * 17 + 4093, LoopFrames + 22000u * 20 + 5}) {
        const std::vector<int16_t> through = ShowMusicAt(frame, Count + MaxShift, false);
        const std::vector<int16_t> sought = ShowMusicAt(frame, Count + MaxShift, true);
        ASSERT_GT(*std::max_element(through.begin(), through.end()), 1000) << "no music";
        int best = 0;
        size_t bestSame = 0;
        for (int shift = 0; shift <= MaxShift; ++shift) {
            size_t same = 0;
            for (size_t f = 0; f < Count; ++f) {
                same += through[2 * f] == sought[2 * (f + shift)] &&
                        through[2 * f + 1] == sought[2 * (f + shift) + 1];
            }
            if (same > bestSame) {
                best = shift;
                bestSame = same;
            }
        }
        EXPECT_GE(bestSame, Count * 99 / 100)
            << "sought to frame " << frame << ": at best " << bestSame << " of " << Count
            << " frames equal, " << best << " frames later";
    }
}

TEST(MusicMix, ASeekPastTheEndOfAModulePlayedOnceIsSilent) {
    const std::vector<int16_t> sought = ShowMusicAt(2386176 + 22000, 4096, true, false);
    EXPECT_EQ(*std::max_element(sought.begin(), sought.end()), 0);
    EXPECT_EQ(*std::min_element(sought.begin(), sought.end()), 0);
}

} // namespace
