// Golden replays: the capture tool plays recorded key scripts on a fixture block, and the
// trace it writes is checked against what the show must do, event by event.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

#include "hosts/headless/digest.h"
#include "machine/trace.h"
#include "tests/support/fixture_block.h"

namespace {

struct Event {
    uint64_t Time;
    std::string Name;
    std::string Rest; // everything after the event name
    std::vector<std::string> Fields;
};

struct CaptureRun {
    int Status = -1;
    std::vector<Event> Events;
    std::string Stdout, Stderr;

    std::vector<const Event*> All(const std::string& name) const {
        std::vector<const Event*> out;
        for (const Event& e : Events) {
            if (e.Name == name) {
                out.push_back(&e);
            }
        }
        return out;
    }
    std::vector<std::string> Rests(const std::string& name) const {
        std::vector<std::string> out;
        for (const Event* e : All(name)) {
            out.push_back(e->Rest);
        }
        return out;
    }
    size_t Count(const std::string& name, const std::string& rest) const {
        auto r = Rests(name);
        return static_cast<size_t>(std::count(r.begin(), r.end(), rest));
    }
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

uint32_t ImageSize() {
    return BuiltImageSize();
}

CaptureRun Capture(const std::string& dir, const std::string& keys, const std::string& extra = "") {
    std::string cmd = "cd '" + dir + "' && '" TOVRA_CAPTURE "' --keys '" + keys +
                      "' --trace trace.txt " + extra + " > stdout.txt 2> stderr.txt";
    int raw = std::system(cmd.c_str());
    CaptureRun run;
    run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.Stdout = ReadFile(dir + "/stdout.txt");
    run.Stderr = ReadFile(dir + "/stderr.txt");
    std::istringstream trace(ReadFile(dir + "/trace.txt"));
    std::string line;
    while (std::getline(trace, line)) {
        Event e;
        std::istringstream words(line);
        words >> e.Time >> e.Name;
        size_t at = line.find(e.Name) + e.Name.size();
        e.Rest = at < line.size() ? line.substr(at + 1) : "";
        std::string w;
        while (words >> w) {
            e.Fields.push_back(w);
        }
        run.Events.push_back(e);
    }
    return run;
}

std::string FixtureDir(const std::string& tag, bool withModule) {
    return FixtureShowDir(tag, withModule);
}

const std::string Title = "Party Invitation by Brastel.";
const std::string Question = "Do you have a Sound Blaster? (and a 486? |:-)";
const std::string Closing = "Really sorry about the GUS player.I couldn`t finish it. <:-(";
const std::vector<std::string> RateLines = {"1 - 8000Hz",  "2 - 10000Hz", "3 - 12000Hz",
                                            "4 - 16000Hz", "5 - 22000Hz", "6 - 28000Hz",
                                            "7 - 32000Hz"};

// The heap traffic of one run of the text pages.
std::vector<std::string> TextPagesHeap() {
    std::vector<std::string> h(42, "get 168 ok");
    for (int i = 0; i < 42; ++i) {
        h.push_back("free 168");
    }
    return h;
}

std::vector<std::string> ShowHeap(int textPageRuns) {
    std::vector<std::string> h = {"get 3094 ok",  "get 5082 ok", "get 5214 ok",  "get 1749 ok",
                                  "free 3094",    "free 5082",   "free 5214",    "free 1749",
                                  "get 64000 ok", "free 64000",  "get 36337 ok", "free 36337"};
    for (int i = 0; i < textPageRuns; ++i) {
        auto t = TextPagesHeap();
        h.insert(h.end(), t.begin(), t.end());
    }
    return h;
}

// The video memory that the first text page leaves before its key is read: the planar
// picture at (141, 0) and page 1's cells over it; the linear buffer cleared by the mode set.
std::string FirstPageVram() {
    std::vector<uint8_t> mem(5 * 65536, 0);
    auto put = [&](int x, int y, uint8_t v) { mem[65536 * (1 + x % 4) + y * 80 + x / 4] = v; };
    for (int y = 0; y < 203; ++y) {
        for (int x = 0; x < 179; ++x) {
            put(141 + x, y, FixtureBlock::PlanarPixel(x, y));
        }
    }
    const int lengths[10] = {14, 15, 18, 19, 20, 25, 25, 25, 25, 25};
    int position = 0;
    for (int l = 1; l <= 10; ++l) {
        for (int c = 1; c <= lengths[l - 1]; ++c, ++position) {
            int g = FixtureBlock::PageGlyph(position);
            for (int y = 0; y < 14; ++y) {
                for (int x = 0; x < 12; ++x) {
                    put(12 * c + x, 25 * l + 100 + y,
                        g == 42 ? 0 : FixtureBlock::GlyphPixel(g, x, y));
                }
            }
        }
    }
    return Sha256Hex(mem.data(), mem.size());
}

class Replay : public ::testing::Test {
  protected:
    void SetUp() override {
        if (ImageSize() == 0) {
            GTEST_SKIP() << "build/tovrainv.exe is not built";
        }
    }
};

TEST_F(Replay, ShowWithoutMusic) {
    CaptureRun run = Capture(FixtureDir("nomusic", false), "n,space*5,esc");
    ASSERT_EQ(run.Status, 0) << run.Stderr;
    ASSERT_GE(run.Events.size(), 3u);
    EXPECT_EQ(run.Events[0].Name, "console-clear");
    EXPECT_EQ(run.Events[1].Name, "break-off");
    EXPECT_EQ(run.Rests("console-line"), (std::vector<std::string>{Title, Question, Closing}));
    EXPECT_TRUE(run.All("music").empty());
    EXPECT_EQ(run.Rests("mode"), (std::vector<std::string>{"13h", "13h", "13h", "03h"}));
    EXPECT_EQ(run.Rests("heap"), ShowHeap(1));
    EXPECT_EQ(run.Rests("key"),
              (std::vector<std::string>{"110", "32", "32", "32", "32", "32", "27"}));

    // Waits: 792 zoom steps of 6 ms; after each sprite 10 and 400 ms; the fades' 4 ms steps
    // (title fade-in, darkening, planar fade-in, final darkening); the white fade's 10 ms.
    EXPECT_EQ(run.Count("wait", "6"), 792u);
    EXPECT_EQ(run.Count("wait", "10"), 4u + 64u);
    EXPECT_EQ(run.Count("wait", "400"), 4u);
    EXPECT_EQ(run.Count("wait", "4"), 64u + 64u + 64u + 65u);
    EXPECT_EQ(run.Count("wait", "2500"), 1u);
    EXPECT_EQ(run.Count("wait", "1000"), 1u);
    EXPECT_EQ(run.Count("wait", "1"), 0u);

    // Uploads: title 1 + 64 + 4 x 2; reveal 1 + 1 + 1 + 64; darkening 64; planar 1 + 64;
    // text pages 1 + 6 x 128; final darkening 65. All start at entry 0.
    auto uploads = run.All("upload");
    EXPECT_EQ(uploads.size(), 73u + 67u + 64u + 65u + 769u + 65u);
    for (const Event* u : uploads) {
        ASSERT_EQ(u->Fields.size(), 2u);
        EXPECT_EQ(u->Fields[0], "0");
        EXPECT_EQ(u->Fields[1].size(), 1536u);
    }
    EXPECT_EQ(uploads.front()->Fields[1], std::string(1536, '0'));
    EXPECT_EQ(uploads.back()->Fields[1], std::string(1536, '0'));

    // Each wait lasts exactly its milliseconds before the next action of the program.
    for (size_t i = 0; i + 1 < run.Events.size(); ++i) {
        const Event& e = run.Events[i];
        if (e.Name == "wait" && e.Rest == "2500") {
            size_t j = i + 1;
            while (run.Events[j].Name == "refresh") {
                ++j;
            }
            EXPECT_EQ(run.Events[j].Time - e.Time, 2500000u);
        }
    }
    EXPECT_EQ(run.Events.back().Name, "exit");
    EXPECT_EQ(run.Events.back().Rest, "0");
    EXPECT_NE(run.Stdout.find(Closing), std::string::npos);
}

// With a hold, each text page's key comes that much after the program asked for it, and
// only those keys: the dialogue's keys on the text screen come at once. Everything else the
// show does is the same, and so is every picture up to the closing line's text screen, whose
// cursor blinks on a clock that started later.
TEST_F(Replay, AHoldDelaysOnlyTheTextPagesKeys) {
    const std::string dir = FixtureDir("hold", true);
    const std::string keys = "y,5,space*7,esc"; // the pages go round once more
    CaptureRun plain = Capture(dir, keys);
    ASSERT_EQ(plain.Status, 0) << plain.Stderr;
    auto actions = [](const CaptureRun& run) {
        std::vector<std::string> out;
        for (const Event& e : run.Events) {
            if (e.Name != "refresh") {
                out.push_back(e.Name + " " + e.Rest);
            }
        }
        return out;
    };
    // The picture shown last before each text-mode set, consecutive repeats dropped.
    auto pictures = [](const CaptureRun& run) {
        std::vector<std::string> out;
        for (const Event& e : run.Events) {
            if (e.Name == "mode" && e.Rest == "03h" && !out.empty()) {
                break;
            }
            if (e.Name == "refresh" && (out.empty() || out.back() != e.Fields[1])) {
                out.push_back(e.Fields[1]);
            }
        }
        return out;
    };
    // For every key, how long after the program asked for it (its "vram" event) it came.
    auto waits = [](const CaptureRun& run) {
        std::vector<uint64_t> out;
        uint64_t asked = 0;
        for (const Event& e : run.Events) {
            if (e.Name == "vram") {
                asked = e.Time;
            } else if (e.Name == "key") {
                out.push_back(e.Time - asked);
            }
        }
        return out;
    };
    ASSERT_EQ(waits(plain), std::vector<uint64_t>(10, 0));

    const struct {
        const char* Hold;
        uint64_t Micros;
    } holds[] = {{"0", 0}, {"0.000001", 1}, {"0.25", 250000}, {"1", 1000000}, {"5.5", 5500000}};
    for (const auto& hold : holds) {
        CaptureRun run = Capture(dir, keys, std::string("--hold ") + hold.Hold);
        ASSERT_EQ(run.Status, 0) << hold.Hold << ": " << run.Stderr;
        std::vector<uint64_t> expected(10, hold.Micros);
        expected[0] = expected[1] = 0; // y and 5, on the text screen
        EXPECT_EQ(waits(run), expected) << hold.Hold;
        EXPECT_EQ(actions(run), actions(plain)) << hold.Hold;
        EXPECT_EQ(pictures(run), pictures(plain)) << hold.Hold;
        // The show is longer by the eight holds, give or take the refresh each page's fade
        // waits for, which now falls elsewhere on the refresh grid.
        const int64_t longer = static_cast<int64_t>(run.Events.back().Time) -
                               static_cast<int64_t>(plain.Events.back().Time);
        EXPECT_NEAR(static_cast<double>(longer), 8.0 * hold.Micros, 8.0 * 14268) << hold.Hold;
    }
}

TEST_F(Replay, FirstPageCellsHoldTheText) {
    CaptureRun run = Capture(FixtureDir("cells", false), "n,esc");
    ASSERT_EQ(run.Status, 0) << run.Stderr;
    // The vram event just before the page's key shows the drawn page.
    const Event* vram = nullptr;
    int keys = 0;
    for (const Event& e : run.Events) {
        if (e.Name == "vram") {
            vram = &e;
        }
        if (e.Name == "key" && ++keys == 2) {
            break;
        }
    }
    ASSERT_NE(vram, nullptr);
    EXPECT_EQ(vram->Rest, FirstPageVram());
    // Esc on page 1: one run of the text pages.
    EXPECT_EQ(run.Rests("heap"), ShowHeap(1));
    EXPECT_EQ(run.Count("file", "open tovrainv.exe 0"), 4u);
}

TEST_F(Replay, ShowWithMusicAt22000) {
    CaptureRun run = Capture(FixtureDir("music", true), "y,0,8,a,enter,esc,ctrl+c,5,space*5,esc");
    ASSERT_EQ(run.Status, 0) << run.Stderr;
    std::vector<std::string> lines = {Title, Question};
    lines.insert(lines.end(), RateLines.begin(), RateLines.end());
    lines.push_back(Closing);
    EXPECT_EQ(run.Rests("console-line"), lines);

    auto music = run.Rests("music");
    ASSERT_GE(music.size(), 4u);
    EXPECT_EQ(music[0], "detect");
    EXPECT_EQ(music[1], "volumes 255 255 255 255");
    EXPECT_EQ(music[2], "load 0 7 22000 0 4 tovra.mod");
    EXPECT_EQ(music.back(), "stop");
    // The fade-out: 256 volume steps from 255 to 0, 6 ms apart, then the stop.
    ASSERT_EQ(music.size(), 3u + 256u + 1u);
    for (int v = 255; v >= 0; --v) {
        std::string s = std::to_string(v);
        EXPECT_EQ(music[3 + 255 - v], "volumes " + s + " " + s + " " + s + " " + s);
    }
    EXPECT_EQ(run.Count("wait", "1"), 792u);
    EXPECT_EQ(run.Count("wait", "6"), 256u);
    // Music set-up keys: the ignored ones are read but nothing is written for them.
    EXPECT_EQ(run.Rests("key"),
              (std::vector<std::string>{"121", "48", "56", "97", "13", "27", "3", "53", "32", "32",
                                        "32", "32", "32", "27"}));
    // The text mode returns only after the fade-out and the stop.
    auto modes = run.All("mode");
    auto stops = run.All("music");
    EXPECT_GT(modes.back(), stops.back());
    EXPECT_GE(stops.back()->Time - stops[3]->Time, 256u * 6000u);
}

TEST_F(Replay, FunctionKeyAtTheQuestionTurnsTheFirstPage) {
    CaptureRun run = Capture(FixtureDir("fkey", false), "f1,space*4,esc");
    ASSERT_EQ(run.Status, 0) << run.Stderr;
    EXPECT_TRUE(run.All("music").empty());
    EXPECT_EQ(run.Rests("key"),
              (std::vector<std::string>{"0", "59", "32", "32", "32", "32", "27"}));
    EXPECT_EQ(run.Rests("console-line"), (std::vector<std::string>{Title, Question, Closing}));
}

TEST_F(Replay, PagesStartOverUntilEsc) {
    CaptureRun run = Capture(FixtureDir("cycle", false), "n,space*6,space*2,esc");
    ASSERT_EQ(run.Status, 0) << run.Stderr;
    EXPECT_EQ(run.Rests("heap"), ShowHeap(2));
    EXPECT_EQ(run.Count("file", "open tovrainv.exe 0"), 5u);
    // Text pages: 1 + 6 x 128 uploads, then 1 + 3 x 128.
    EXPECT_EQ(run.All("upload").size(), 73u + 67u + 64u + 65u + 769u + 385u + 65u);
}

TEST_F(Replay, KeyScriptRunningOutEndsTheRun) {
    CaptureRun run = Capture(FixtureDir("short", false), "n,space*2");
    EXPECT_EQ(run.Status, 3);
    ASSERT_FALSE(run.Events.empty());
    EXPECT_EQ(run.Events.back().Name, "exit");
    EXPECT_EQ(run.Events.back().Rest, "3");
    EXPECT_FALSE(run.Stderr.empty());
}

TEST_F(Replay, MissingModuleEndsAfterTheRateKeyWithAWord) {
    CaptureRun run = Capture(FixtureDir("nomod", false), "y,3");
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(run.All("mode").empty());
    auto music = run.Rests("music");
    ASSERT_EQ(music.size(), 3u);
    EXPECT_EQ(music[2], "load 1 7 12000 0 4 tovra.mod");
    EXPECT_NE(run.Stderr.find("tovra.mod"), std::string::npos);
    EXPECT_EQ(run.Events.back().Rest, "1");
}

TEST_F(Replay, StopsOfTheRunTime) {
    struct Case {
        const char* Name;
        bool OwnFile;
        const char* Extra;
        int Status;
        const char* Message;
    };
    const Case cases[] = {
        {"no own file", false, "", 2, "Runtime error 002 at "},
        {"heap too small for the title", true, "--heap 8000", 203, "Runtime error 203 at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string dir = MakeTempDir("stop");
        if (c.OwnFile) {
            WriteOwnFile(dir, ImageSize(), MakeFixtureBlock().Bytes);
        }
        CaptureRun run = Capture(dir, "n", c.Extra);
        EXPECT_EQ(run.Status, c.Status);
        EXPECT_EQ(run.Stderr.rfind(c.Message, 0), 0u) << run.Stderr;
        EXPECT_EQ(run.Events.back().Rest, std::to_string(c.Status));
    }
}

} // namespace

namespace {

// The real block and module: the whole show with the default keys. Its trace is pinned, so
// any change in what the show does, or in the content it shows, is seen here first. When a
// change is meant, look at the frames (tovrainv-capture --frames) and pin the new digest.
// (Its refresh digests are of the monitor's scan-out at its own size.)
constexpr const char* PinnedShowTrace =
    "023c6df6b3207182f47ceb953f38bdc27dc8a49c0167af9934f07b90af46a4c4";

TEST_F(Replay, RealShowTraceIsPinned) {
    std::string dir = MakeTempDir("real");
    std::string cmd =
        "cp '" TOVRA_BUILD_DIR "/tovrainv.exe' '" TOVRA_BUILD_DIR "/tovra.mod' '" + dir + "/'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CaptureRun run = Capture(dir, "y,5,space*5,esc");
    ASSERT_EQ(run.Status, 0) << run.Stderr;
    EXPECT_EQ(run.Rests("music").back(), "stop");
    // Seek positions are absolute and the program image's size varies with the build (its
    // debug information names the build directory): pin them relative to the block.
    std::string trace;
    for (const Event& e : run.Events) {
        std::string rest = e.Rest;
        if (e.Name == "file" && e.Fields.size() == 3 && e.Fields[0] == "seek") {
            rest = "seek " + std::to_string(std::stol(e.Fields[1]) - long(ImageSize())) + " " +
                   e.Fields[2];
        }
        trace += std::to_string(e.Time) + " " + e.Name + (rest.empty() ? "" : " " + rest) + "\n";
    }
    EXPECT_EQ(Sha256Hex(trace.data(), trace.size()), PinnedShowTrace);
}

} // namespace
