// The headless host's own parts: its key scripts, and the virtual clock with its refreshes.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "machine/host.h"
#include "machine/runtime.h"
#include "tests/support/headless_run.h"

namespace {

std::vector<uint16_t> Keys(const std::string& spec) {
    std::vector<uint16_t> keys;
    std::string error;
    EXPECT_TRUE(ParseKeyScript(spec, keys, error)) << spec << ": " << error;
    return keys;
}

TEST(KeyScript, TokensBecomeBiosCodes) {
    struct Case {
        const char* Spec;
        std::vector<uint16_t> Codes;
    };
    const Case cases[] = {
        {"y", {0x1579}},
        {"Y", {0x1559}},
        {"3", {0x0433}},
        {"*", {0x092A}},
        {"esc", {0x011B}},
        {"enter", {0x1C0D}},
        {"space", {0x3920}},
        {"tab", {0x0F09}},
        {"backspace", {0x0E08}},
        {"comma", {0x332C}},
        {"ctrl+c", {0x2E03}},
        {"ctrl+break", {0x0003}},
        {"f1", {0x3B00}},
        {"f10", {0x4400}},
        {"f11", {0x8500}},
        {"f12", {0x8600}},
        {"up,down,left,right", {0x4800, 0x5000, 0x4B00, 0x4D00}},
        {"home,end,pgup,pgdn,ins,del", {0x4700, 0x4F00, 0x4900, 0x5100, 0x5200, 0x5300}},
        {"ESC,F1", {0x011B, 0x3B00}},
        {"space*3", {0x3920, 0x3920, 0x3920}},
        {"y,5,space*2,esc", {0x1579, 0x0635, 0x3920, 0x3920, 0x011B}},
        {"**2", {0x092A, 0x092A}},
        {"f1*2", {0x3B00, 0x3B00}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Keys(c.Spec), c.Codes) << c.Spec;
    }
}

TEST(KeyScript, BadScriptsAreRefused) {
    const char* cases[] = {
        "y,,n",          ",y", "y,", "escape", "f13",    "space*0", "space*", "space*x",
        "space*1000001", "*3", " ",  "é",      "ctrl+x", "y n"};
    for (const char* spec : cases) {
        std::vector<uint16_t> keys;
        std::string error;
        EXPECT_FALSE(ParseKeyScript(spec, keys, error)) << spec;
        EXPECT_FALSE(error.empty()) << spec;
    }
}

TEST(HeadlessClock, RefreshTicksFollowTheVgaTiming) {
    // 800 x 449 dots at 25.175 MHz: 1007 ticks are exactly 14.368 s.
    EXPECT_EQ(RefreshTickMicros(1), 14268u);
    EXPECT_EQ(RefreshTickMicros(2), 28536u);
    EXPECT_EQ(RefreshTickMicros(70), 998768u);
    EXPECT_EQ(RefreshTickMicros(1007), 14368000u);
    EXPECT_EQ(RefreshTickMicros(1008), 14382268u);
}

TEST(HeadlessClock, DelaysPassTheRefreshesInside) {
    struct Case {
        std::vector<uint32_t> Delays;
        uint64_t Refreshes;
        uint64_t Micros;
    };
    const Case cases[] = {
        {{14}, 0, 14000},      {{15}, 1, 15000},
        {{1000}, 70, 1000000}, {{14368}, 1007, 14368000}, // a wait that ends on a tick includes it
        {{7, 7}, 0, 14000},    {{7, 7, 1}, 1, 15000},
        {{0}, 0, 0},           {{2500, 4, 4}, 175, 2508000},
    };
    for (const Case& c : cases) {
        HeadlessReset({});
        for (uint32_t ms : c.Delays) {
            HostDelay(ms);
        }
        EXPECT_EQ(HeadlessRefreshCount(), c.Refreshes) << c.Micros;
        EXPECT_EQ(HostMicros(), c.Micros);
    }
}

TEST(HeadlessClock, AwaitingARefreshMovesToTheNextTick) {
    HeadlessReset({});
    HostAwaitRefresh();
    EXPECT_EQ(HostMicros(), 14268u);
    HostAwaitRefresh();
    EXPECT_EQ(HostMicros(), 28536u);
    HostDelay(1);
    HostAwaitRefresh();
    EXPECT_EQ(HostMicros(), 42804u);
    EXPECT_EQ(HeadlessRefreshCount(), 3u);
}

TEST(HeadlessClock, EveryRefreshIsTracedWithItsPicture) {
    HeadlessRun run = RunHeadless([] {
        Delay(30);
        ConsoleClear();
        Delay(15);
    });
    auto refreshes = run.All("refresh");
    ASSERT_EQ(refreshes.size(), 3u);
    for (size_t i = 0; i < refreshes.size(); ++i) {
        EXPECT_EQ(refreshes[i]->Time, RefreshTickMicros(i + 1));
        ASSERT_EQ(refreshes[i]->Fields.size(), 2u);
        EXPECT_EQ(refreshes[i]->Fields[0], std::to_string(i + 1));
        EXPECT_TRUE(std::regex_match(refreshes[i]->Fields[1], std::regex("[0-9a-f]{64}")));
    }
    EXPECT_EQ(run.Rests("wait"), (std::vector<std::string>{"30", "15"}));
    EXPECT_EQ(run.All("wait")[1]->Time, 30000u);
}

} // namespace
