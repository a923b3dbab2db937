// The headless host's hooks, as the capture tool's recorder and workers and the page's video
// recorder rely on them: every refresh in order with whether it changed, each console line
// with the echo's result and the result the hook gives back, and the run's end.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "machine/host.h"
#include "machine/monitor.h"
#include "machine/vga.h"

namespace {

// A run in mode 13h that draws before some refreshes and not before others.
class HeadlessHooksTest : public testing::Test {
  protected:
    void PowerOn(const HeadlessHooks& hooks, int echoFd = -1) {
        HeadlessOptions options;
        options.EchoFd = echoFd;
        options.Hooks = hooks;
        HeadlessPowerOn(options);
        BiosSetMode(0x13);
        MonitorSettle();
        HostAwaitRefresh(); // the mode set shown: the refreshes below start from a still screen
    }
    void TearDown() override { HeadlessReset({}); }
    static void Draw(uint8_t colour) {
        LinearWindow(0, 0)[0] = colour;
        MonitorSettle();
    }
};

TEST_F(HeadlessHooksTest, EachRefreshIsSeenInOrderAndSaysWhetherItChanged) {
    std::vector<uint64_t> numbers;
    std::vector<bool> changed;
    std::vector<uint8_t> firstPixels;
    HeadlessHooks hooks;
    hooks.Refresh = [&](const HeadlessRefresh& refresh) {
        numbers.push_back(refresh.N);
        changed.push_back(refresh.Changed);
        firstPixels.push_back(refresh.Shown().Rgb[0]);
    };
    PowerOn(hooks);
    numbers.clear(), changed.clear(), firstPixels.clear();
    const uint64_t first = HeadlessRefreshCount() + 1;
    uint8_t red[3] = {63, 0, 0};
    BiosSetDacBlock(1, 1, red);
    Draw(1);
    HostAwaitRefresh();
    HostAwaitRefresh(); // nothing drawn since the one before
    Draw(0);
    HostAwaitRefresh();
    EXPECT_EQ(numbers, (std::vector<uint64_t>{first, first + 1, first + 2}));
    EXPECT_EQ(changed, (std::vector<bool>{true, false, true}));
    // The picture handed over is the one the refresh shows: red, red, then black again.
    EXPECT_EQ(firstPixels, (std::vector<uint8_t>{255, 255, 0}));
}

TEST_F(HeadlessHooksTest, TheWaitsRefreshesAreSeenToo) {
    uint64_t seen = 0;
    HeadlessHooks hooks;
    hooks.Refresh = [&](const HeadlessRefresh&) { ++seen; };
    PowerOn(hooks);
    const uint64_t before = HeadlessRefreshCount();
    const uint64_t seenBefore = seen;
    HostDelay(100); // seven refreshes of 14.3 ms
    EXPECT_EQ(HeadlessRefreshCount() - before, 7u);
    EXPECT_EQ(seen - seenBefore, 7u);
}

TEST_F(HeadlessHooksTest, TheEndIsTheLastRefreshAndWhatWasDrawnAfterIt) {
    struct Case {
        const char* Name;
        bool DrawAfterLast;
        bool HookSays;
    };
    const Case cases[] = {
        {"still screen, the hook's work done", false, true},
        {"a drawing not yet shown", true, true},
        {"the hook's work failed", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<HeadlessRefresh> ends;
        HeadlessHooks hooks;
        hooks.End = [&](const HeadlessRefresh& last) {
            ends.push_back(last);
            return c.HookSays;
        };
        PowerOn(hooks);
        HostAwaitRefresh();
        if (c.DrawAfterLast) {
            Draw(7);
        }
        EXPECT_EQ(HeadlessFinish(), c.HookSays);
        ASSERT_EQ(ends.size(), 1u);
        EXPECT_EQ(ends[0].N, HeadlessRefreshCount());
        EXPECT_EQ(ends[0].Changed, c.DrawAfterLast);
    }
}

TEST_F(HeadlessHooksTest, ARunWithoutHooksEndsWell) {
    PowerOn({});
    Draw(3);
    HostAwaitRefresh();
    EXPECT_TRUE(HeadlessFinish());
}

TEST_F(HeadlessHooksTest, AConsoleLineIsEchoedAndItsResultIsTheHooks) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    struct Seen {
        std::string Line;
        int Result;
    };
    std::vector<Seen> seen;
    HeadlessHooks hooks;
    hooks.ConsoleLine = [&](const std::string& line, int result) {
        seen.push_back({line, result});
        return line == "refused" ? EPIPE : result;
    };
    PowerOn(hooks, ends[1]);
    EXPECT_EQ(HostConsoleEcho("Hello"), 0);
    EXPECT_EQ(HostConsoleEcho("refused"), EPIPE);
    ::close(ends[1]);
    char echoed[64] = {};
    ssize_t n = ::read(ends[0], echoed, sizeof echoed - 1);
    ::close(ends[0]);
    // Both lines went to the echo first, whatever the hook made of them.
    EXPECT_EQ(std::string(echoed, n > 0 ? static_cast<size_t>(n) : 0), "Hello\nrefused\n");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].Line, "Hello");
    EXPECT_EQ(seen[0].Result, 0);
    EXPECT_EQ(seen[1].Line, "refused");
}

TEST_F(HeadlessHooksTest, AnEchoThatFailsHandsItsErrorToTheHook) {
    int result = -1;
    HeadlessHooks hooks;
    hooks.ConsoleLine = [&](const std::string&, int echoResult) {
        result = echoResult;
        return echoResult;
    };
    const int closed = 4000; // far above any the test binary opens
    ASSERT_EQ(::fcntl(closed, F_GETFD), -1);
    PowerOn(hooks, closed);
    EXPECT_EQ(HostConsoleEcho("lost"), EBADF);
    EXPECT_EQ(result, EBADF);
}

} // namespace
