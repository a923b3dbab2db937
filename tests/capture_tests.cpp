// The capture tool as users and scripts run it: its command line, its exit statuses, and
// recordings that hold exactly what the trace says was shown, at any size and frame rate.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include "hosts/common/frame_scale.h"
#include "hosts/headless/capture/recorder.h"
#include "hosts/headless/capture/video_yuv.h"
#include "hosts/headless/digest.h"
#include "machine/host.h"
#include "machine/monitor.h"
#include "machine/trace.h"
#include "machine/vga.h"
#include "tests/support/fixture_block.h"
#include "tests/support/headless_run.h"

namespace {

// Lists one directory without descending into it, hidden entries included, so a leftover part file
// with a leading dot shows up in a comparison. A directory iterator gives entries in no set order,
// so the names are sorted before they are compared with a fixed list. A directory that does not
// exist makes the iterator throw, which fails the test.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(CaptureTool, BadCommandLinesExitWith64) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"extra"},
        {"-k", "y"},
        {"--keys"},
        {"--keys", "y,,n"},
        {"--keys", "enterr"},
        {"--keys", "space*0"},
        {"--heap", "12x"},
        {"--heap", "0"},
        {"--heap", "-8"},
        {"--heap", "99999999999"},
        {"--heap="},
        {"--trace", ""},
        {"--frames", "f", "--size", "960"},
        {"--frames", "f", "--size", "960x"},
        {"--frames", "f", "--size", "x720"},
        {"--frames", "f", "--size", "319x240"},
        {"--frames", "f", "--size", "320x239"},
        {"--frames", "f", "--size", "3842x2160"},
        {"--frames", "f", "--size", "3840x2162"},
        {"--frames", "f", "--size", "-960x720"},
        {"--frames", "f", "--size", "960x720x3"},
        {"--video", "v.mp4", "--size", "961x720"}, // a video's chroma needs even sizes
        {"--size", "960x720"},                     // shapes nothing
        {"--fps", "60"},
        {"--video", "v.mp4", "--fps", "0"},
        {"--video", "v.mp4", "--fps", "241"},
        {"--video", "v.mp4", "--fps", "60/0"},
        {"--video", "v.mp4", "--fps", "1/2"},
        {"--video", "v.mp4", "--fps", "29.97"},
        {"--video", "v.mp4", "--fps", "-30"},
        {"--video", "v.mp4", "--fps="},
        {"--video", "v.avi"},
        {"--video", "video"},
        {"--prescale", "960x720"}, // shapes frames only
        {"--frames", "f", "--prescale", "960"},
        {"--frames", "f", "--prescale", "3842x2160"},
        {"--frames", "f", "--size", "960x720", "--prescale", "960x720"},
        {"--video", "v.mp4", "--prescale", "960x720"},
        {"--hold", "-1"},
        {"--hold", "3600.000001"},
        {"--hold", "99999"},
        {"--hold", "1."},
        {"--hold", ".5"},
        {"--hold", "0.1234567"},
        {"--hold", "5s"},
        {"--hold="},
    };
    for (const auto& args : cases) {
        std::string dir = MakeTempDir("badargs");
        CaptureResult run = RunCaptureTool(dir, args);
        std::string shown;
        for (const std::string& a : args) {
            shown += a + " ";
        }
        EXPECT_EQ(run.Status, 64) << shown;
        EXPECT_FALSE(run.Stderr.empty()) << shown;
        EXPECT_TRUE(run.Stdout.empty()) << shown << ": the program ran";
        EXPECT_FALSE(std::filesystem::exists(dir + "/f")) << shown;
        EXPECT_EQ(Names(dir), (std::vector<std::string>{"capture.stderr", "capture.stdout"}))
            << shown;
    }
}

TEST(CaptureTool, HelpListsTheOptionsAndTheKeyNames) {
    CaptureResult run = RunCaptureTool(MakeTempDir("help"), {"--help"});
    EXPECT_EQ(run.Status, 0);
    for (const char* option : {"--keys", "--trace", "--frames", "--wav", "--video", "--size",
                               "--fps", "--heap", "--version"}) {
        EXPECT_NE(run.Stdout.find(option), std::string::npos) << option;
    }
    // Every name the key script takes is listed, and each one listed is taken.
    size_t at = run.Stdout.find("  esc, ");
    ASSERT_NE(at, std::string::npos) << run.Stdout;
    std::string names = run.Stdout.substr(at, run.Stdout.find("\n--", at) - at);
    for (const char* name : {"esc", "enter", "ctrl+break", "f1", "f12", "pgdn", "del"}) {
        // The comma after the name keeps "f1" from being found inside "f12". "del" ends the list
        // and has no comma after it, so it is looked for bare.
        EXPECT_NE(names.find(std::string(name) + (std::string(name) == "del" ? "" : ",")),
                  std::string::npos)
            << name;
    }
    // The list, without its line breaks and indents, is itself a key script.
    std::string script = names;
    // Taking out the spaces and newlines leaves "esc,enter,..." in the form that --keys takes, so
    // one call to ParseKeyScript tries every listed name.
    script.erase(
        std::remove_if(script.begin(), script.end(), [](char c) { return c == ' ' || c == '\n'; }),
        script.end());
    std::vector<uint16_t> keys;
    std::string error;
    EXPECT_TRUE(ParseKeyScript(script, keys, error)) << error << ": " << script;
    // One key per listed name. A key added to the list or dropped from it changes this count, even
    // when the parser still accepts the whole list.
    EXPECT_EQ(keys.size(), 30u);
}

TEST(CaptureTool, VersionIsOneLine) {
    CaptureResult run = RunCaptureTool(MakeTempDir("version"), {"--version"});
    EXPECT_EQ(run.Status, 0);
    // rfind with position 0 can match only at the very start, so this is a "starts with" test that
    // does not search the rest of the text. The same form is used on standard error further down.
    EXPECT_EQ(run.Stdout.rfind("tovrainv-capture ", 0), 0u) << run.Stdout;
    EXPECT_EQ(std::count(run.Stdout.begin(), run.Stdout.end(), '\n'), 1) << run.Stdout;
    EXPECT_TRUE(run.Stderr.empty());
}

// Runs in an empty directory: the dialogue works, the first store visit finds no own file.
TEST(CaptureTool, ExitStatusIsTheProgramsOwn) {
    struct Case {
        std::vector<std::string> Args;
        int Status;
        // Only the start is compared, because what follows "at" in a runtime error is the place of
        // the stop, which the table does not fix.
        const char* Stderr; // the start of the standard error
    };
    // The rows with "n" get past the dialogue and stop at the missing file with 2, unless a heap
    // of 8000 stops them with 203 before that. An empty key script ends with 3 and a message under
    // the tool's own name instead of a runtime error.
    const Case cases[] = {
        {{"--keys", "n"}, 2, "Runtime error 002 at "},
        {{"--keys=n"}, 2, "Runtime error 002 at "},
        {{"--keys", "n", "--heap", "8000"}, 203, "Runtime error 203 at "},
        {{"--keys", ""}, 3, "tovrainv-capture: "},
        {{"--keys", "ctrl+c"}, 2, "Runtime error 002 at "}, // break is off: a "no"
    };
    for (const Case& c : cases) {
        std::string dir = MakeTempDir("status");
        // The cases are const, so the trace option is added to a copy of the arguments.
        std::vector<std::string> args = c.Args;
        args.insert(args.end(), {"--trace", "trace.txt"});
        CaptureResult run = RunCaptureTool(dir, args);
        EXPECT_EQ(run.Status, c.Status) << c.Args[0];
        EXPECT_EQ(run.Stderr.rfind(c.Stderr, 0), 0u) << run.Stderr;
        // The output is the same for every case, even the one with no keys at all, because the
        // title and the question are printed before the first key is read.
        EXPECT_EQ(run.Stdout, "Party Invitation by Brastel.\n"
                              "Do you have a Sound Blaster? (and a 486? |:-)\n");
        auto trace = ReadTraceFile(dir + "/trace.txt");
        ASSERT_FALSE(trace.empty());
        // The trace must be complete when the program stops with an error too: its last line is
        // the exit event, and that carries the same status as the process.
        EXPECT_EQ(trace.back().Name, "exit");
        EXPECT_EQ(trace.back().Rest, std::to_string(c.Status));
    }
}

TEST(CaptureTool, ConsoleThatCannotBeWrittenIsAnIoStop) {
    std::string dir = MakeTempDir("fullout");
    // Each write to /dev/full fails with ENOSPC, which is error 28 on Linux. Only standard output
    // goes there; standard error goes to a file, so the message can still be read.
    std::string cmd = "cd '" + dir + "' && '" TOVRA_CAPTURE "' --keys n > /dev/full 2> err.txt";
    int raw = std::system(cmd.c_str());
    // std::system returns a wait status and not an exit code. WEXITSTATUS has a meaning only once
    // WIFEXITED has said that the shell ended by itself, hence the ASSERT.
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 28); // ENOSPC at the title line
    EXPECT_EQ(ReadWholeFile(dir + "/err.txt").rfind("Runtime error 028 at ", 0), 0u);
}

// Reads a PNG as tightly packed RGB, three bytes a pixel, through libpng's simplified interface.
// An empty result means failure. If the file cannot be opened or its header read, width and height
// are left as the caller set them, so callers start them at 0.
std::vector<uint8_t> ReadPngRgb(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgb;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return rgb;
    }
    // The format has to be set between the two calls: the header read fills in the file's own
    // format, and both PNG_IMAGE_SIZE and the final read go by what stands here. A row stride of 0
    // asks for rows without padding.
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        rgb.clear();
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgb;
}

// Frames are numbered from 1 and padded to six digits, so 7 gives "000007.png". The padding makes
// the sorted order of Names the order of the frames, which the tests rely on when they pair
// names[i] with frame i + 1.
std::string FrameName(uint64_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "%06llu.png", static_cast<unsigned long long>(n));
    return name;
}

// A run drawn here, in mode 13h: the left half of the screen a fixed pattern, the right half
// DAC entry 0, which refresh N shows in a colour of its own. Every refresh is one the test
// asked for, and the picture it shows is kept.
struct DrawnRun {
    HeadlessRun Run;
    std::vector<std::unique_ptr<Picture>> Shown; // refresh N shows Shown[N - 1]
};

// Gives refresh n a colour in the DAC's range of 0 to 63: n = 1 is {1, 62, 5} and n = 40 is {40,
// 23, 8}. Red alone tells the refreshes apart until n reaches 64 steps, so RefreshShown can get
// the number back from one pixel for the 40 refreshes used here.
void Colour(int n, uint8_t rgb[3]) {
    rgb[0] = static_cast<uint8_t>(n % 64), rgb[1] = static_cast<uint8_t>(63 - n % 64);
    rgb[2] = static_cast<uint8_t>((n * 5) % 64);
}

DrawnRun DrawRefreshes(int refreshes, const RecordingOptions& recording) {
    DrawnRun drawn;
    HeadlessOptions options;
    options.EchoFd = -1;
    EXPECT_TRUE(RecorderStart(recording, options.Hooks));
    auto show = [&] {
        MonitorSettle();
        drawn.Shown.push_back(std::make_unique<Picture>(MonitorPicture()));
        HostAwaitRefresh();
    };
    drawn.Run = RunHeadless(
        [&] {
            BiosSetMode(0x13);
            const uint8_t fixed[9] = {63, 0, 0, 0, 63, 0, 10, 20, 63};
            BiosSetDacBlock(1, 3, fixed);
            uint8_t* screen = LinearWindow(0, 63999);
            for (int y = 0; y < 200; ++y) {
                for (int x = 0; x < 320; ++x) {
                    screen[y * 320 + x] = x < 160 ? static_cast<uint8_t>(1 + (x / 3 + y) % 3) : 0;
                }
            }
            for (int n = 1; n <= refreshes; ++n) {
                uint8_t rgb[3];
                Colour(n, rgb);
                BiosSetDacBlock(0, 1, rgb);
                show();
            }
            EXPECT_EQ(HeadlessRefreshCount(), static_cast<uint64_t>(refreshes));
            EXPECT_TRUE(HeadlessFinish());
        },
        "", options);
    return drawn;
}

TEST(CaptureRecording, FramesAreTheDigestedScanOutScaledToTheSize) {
    // The sizes cover an enlargement, a reduction, odd numbers (which frames may have and videos
    // may not) and two shapes that are not 4:3.
    const std::vector<std::pair<int, int>> sizes = {
        {960, 720}, {320, 240}, {1441, 1081}, {1000, 600}, {640, 640}};
    for (auto [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        RecordingOptions recording;
        recording.Width = width;
        recording.Height = height;
        recording.FramesDir = MakeTempDir("scaled");
        DrawnRun drawn = DrawRefreshes(3, recording);
        auto refreshes = drawn.Run.All("refresh");
        ASSERT_EQ(refreshes.size(), 3u);
        // With no rate set, each refresh gives one frame, so three refreshes leave exactly these
        // three files and no temporary ones.
        EXPECT_EQ(Names(recording.FramesDir),
                  (std::vector<std::string>{FrameName(1), FrameName(2), FrameName(3)}));
        std::vector<uint8_t> expected(static_cast<size_t>(width) * height * 3);
        for (size_t i = 0; i < refreshes.size(); ++i) {
            const Picture& shown = *drawn.Shown[i];
            // The scan-out of mode 13h is 400 lines high, since the VGA shows each of the 200 rows
            // twice. The digest below covers 320 * 400 * 3 = 384000 bytes whatever the size of the
            // frames.
            ASSERT_EQ(shown.Width, 320);
            ASSERT_EQ(shown.Height, 400);
            // The digest is of the scan-out at its own size, the PNG that picture scaled.
            EXPECT_EQ(refreshes[i]->Fields[1], Sha256Hex(shown.Rgb, 320 * 400 * 3));
            int w = 0, h = 0;
            std::vector<uint8_t> png =
                ReadPngRgb(recording.FramesDir + "/" + FrameName(i + 1), w, h);
            // The expected frame comes from the same ScaleFrame with the kept picture as input, so
            // this checks that the recorder passes on the right picture, size and pixel order. It
            // does not judge the scaling itself.
            ScaleFrame(shown, width, height, PixelFormat::Rgb24, expected.data());
            EXPECT_EQ(w, width);
            EXPECT_EQ(h, height);
            EXPECT_TRUE(png == expected) << FrameName(i + 1);
        }
    }
}

// The refresh whose colour the frame's right half shows.
int RefreshShown(const std::vector<uint8_t>& rgb, int width, int height, int refreshes) {
    const uint8_t* p = rgb.data() + (static_cast<size_t>(height / 2) * width + width * 3 / 4) * 3;
    for (int n = 1; n <= refreshes; ++n) {
        uint8_t c[3];
        Colour(n, c);
        // Colour gives DAC values of 0 to 63 and the PNG holds bytes, so each part goes through
        // DacTo8 before the comparison. The match is exact, since scaling a flat area leaves its
        // colour alone.
        if (p[0] == DacTo8(c[0]) && p[1] == DacTo8(c[1]) && p[2] == DacTo8(c[2])) {
            return n;
        }
    }
    return 0;
}

TEST(CaptureRecording, FramesAtARateShowTheRefreshOnScreenAtTheirInstant) {
    struct Case {
        const char* Name;
        FrameRate Rate;
        // These lists are written out by hand and do not come from the formula in the loop below,
        // so the two check each other.
        std::vector<int> First; // the refreshes the first frames show
    };
    // A rate below the refresh rate drops refreshes and one above it repeats them. At 60 a second,
    // frame 6 falls at 100 ms, just after seven periods of 14.268 ms (99.88 ms), so it shows
    // refresh 8 and refresh 7 is never seen.
    const Case cases[] = {
        {"every refresh", RefreshRate, {1, 2, 3, 4, 5}},
        // Frame k at k * 40 ms after the first refresh; refreshes come every 14.268 ms.
        {"25", {25, 1}, {1, 3, 6, 9, 12}},
        {"30", {30, 1}, {1, 3, 5, 8, 10}},
        {"60", {60, 1}, {1, 2, 3, 4, 5, 6, 8}},
        {"30000/1001", {30000, 1001}, {1, 3, 5, 8, 10}},
        {"120: refreshes shown twice", {120, 1}, {1, 1, 2, 2, 3, 3, 4, 5, 5}},
    };
    constexpr int Refreshes = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        RecordingOptions recording;
        recording.Width = 320;
        recording.Height = 240;
        recording.Rate = c.Rate;
        recording.FramesDir = MakeTempDir("rate");
        DrawRefreshes(Refreshes, recording);
        // The frames up to the instant of refresh 41, which never comes.
        std::vector<int> shown;
        for (uint64_t k = 0;; ++k) {
            // Frame k falls at k * Den / Num seconds, and refresh 41 would come 40 * 1796 / 125875
            // s after the first. Both sides are multiplied out to avoid a division. At 25 a
            // second, frame 14 at 560 ms is still before the end at 570.7 ms and frame 15 is not,
            // which makes 15 frames.
            if (k * c.Rate.Den * 125875 >= Refreshes * 1796 * c.Rate.Num) {
                break;
            }
            int w = 0, h = 0;
            std::vector<uint8_t> rgb =
                ReadPngRgb(recording.FramesDir + "/" + FrameName(k + 1), w, h);
            ASSERT_FALSE(rgb.empty()) << FrameName(k + 1);
            shown.push_back(RefreshShown(rgb, w, h, Refreshes));
            // The last refresh at or before the frame's instant.
            int expected = 1;
            // Refresh n + 1 begins n periods after the first, so the count goes up while the next
            // refresh has already begun. For k = 1 at 25 a second: 44900 and 89800 are at most
            // 125875, 134700 is not, so the answer is refresh 3.
            while (expected < Refreshes &&
                   static_cast<uint64_t>(expected) * 1796 * c.Rate.Num <= k * c.Rate.Den * 125875) {
                ++expected;
            }
            EXPECT_EQ(shown.back(), expected) << FrameName(k + 1);
        }
        // The loop reads only the frames it expects. Comparing the counts shows that the recorder
        // wrote none beyond them.
        EXPECT_EQ(Names(recording.FramesDir).size(), shown.size());
        // This must be an ASSERT: the next line forms an iterator First.size() places into shown,
        // which has to be that long.
        ASSERT_GE(shown.size(), c.First.size());
        EXPECT_EQ(std::vector<int>(shown.begin(), shown.begin() + c.First.size()), c.First);
    }
}

TEST(CaptureRecording, ASharedRecordingWritesItsOwnPiecesOnly) {
    RecordingOptions recording;
    recording.Width = 320;
    recording.Height = 240;
    recording.FramesDir = MakeTempDir("share");
    // Frames are cut into pieces of three, and the pieces are dealt out in turn to three shares
    // numbered from 0. Frame f is in piece (f - 1) / 3 and belongs to share 1 when that piece
    // number leaves 1 on division by 3: frames 4 to 6 and 13 to 15. The run ends at 14, so the
    // last piece is short.
    recording.SegmentFrames = 3;
    recording.Shares = 3;
    recording.Share = 1;
    DrawRefreshes(14, recording);
    EXPECT_EQ(Names(recording.FramesDir),
              (std::vector<std::string>{FrameName(4), FrameName(5), FrameName(6), FrameName(13),
                                        FrameName(14)}));
}

// Every player turns the video's YUV back into these colours: BT.709, limited range.
TEST(VideoYuv, ColoursAreBt709InTheLimitedRange) {
    struct Case {
        const char* Name;
        uint8_t Rgb[3];
        uint8_t Y, U, V;
    };
    // In the limited range, luma runs from 16 to 235 and chroma from 16 to 240 around 128, so
    // greys have both chroma values at 128. Red, for example, has Y = 16 + 219 * 0.2126 = 62.6,
    // rounded to 63.
    const Case cases[] = {
        {"black", {0, 0, 0}, 16, 128, 128},  {"white", {255, 255, 255}, 235, 128, 128},
        {"red", {255, 0, 0}, 63, 102, 240},  {"green", {0, 255, 0}, 173, 42, 26},
        {"blue", {0, 0, 255}, 32, 240, 118}, {"grey", {128, 128, 128}, 126, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The smallest block that 4:2:0 can hold is 2 by 2 pixels: 12 bytes of RGB become four
        // luma bytes, one U and one V, in that order.
        std::vector<uint8_t> rgb(2 * 2 * 3), yuv(Yuv420Bytes(2, 2));
        for (size_t i = 0; i < rgb.size(); ++i) {
            rgb[i] = c.Rgb[i % 3];
        }
        RgbToYuv420(rgb.data(), 2, 2, yuv.data());
        EXPECT_EQ(yuv, (std::vector<uint8_t>{c.Y, c.Y, c.Y, c.Y, c.U, c.V}));
    }
    // Chroma is the mean of its four pixels; luma stays per pixel. Red and blue on the top
    // row, black below: U = 128 + (-25.7 + 112) / 4, V = 128 + (112 - 10.3) / 4.
    const std::vector<uint8_t> block = {255, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> yuv(Yuv420Bytes(2, 2));
    RgbToYuv420(block.data(), 2, 2, yuv.data());
    EXPECT_EQ(yuv, (std::vector<uint8_t>{63, 32, 16, 16, 150, 153}));
}

// The tool on the fixture block as far as the first text page, at a small size.
TEST(CaptureTool, FramesHoldWhatTheTraceDigests) {
    std::string dir = FixtureShowDir("frames", false);
    CaptureResult run = RunCaptureTool(
        dir, {"--keys", "n,esc", "--trace", "t.txt", "--frames", "f", "--size", "320x240"});
    ASSERT_EQ(run.Status, 0) << run.Stderr;
    std::vector<std::string> digests;
    for (const TraceLine& e : ReadTraceFile(dir + "/t.txt")) {
        if (e.Name == "refresh") {
            ASSERT_EQ(e.Fields.size(), 2u);
            // Refreshes are numbered from 1 without gaps, so the digest at index i belongs to
            // frame file i + 1.
            EXPECT_EQ(e.Fields[0], std::to_string(digests.size() + 1));
            digests.push_back(e.Fields[1]);
        }
    }
    // A run that ended early would pass the comparisons below with little to compare, so the
    // number of refreshes is checked first.
    ASSERT_GT(digests.size(), 100u);
    std::vector<std::string> names = Names(dir + "/f"); // nothing half written is left
    ASSERT_EQ(names.size(), digests.size());
    // The frame is a function of the digested picture: refreshes with the same digest have
    // the same PNG. (Scaled down, two pictures may give one frame.)
    std::map<std::string, std::string> frameOf;
    size_t changes = 0;
    for (size_t i = 0; i < digests.size(); ++i) {
        EXPECT_EQ(names[i], FrameName(i + 1));
        int width = 0, height = 0;
        std::vector<uint8_t> rgb = ReadPngRgb(dir + "/f/" + names[i], width, height);
        ASSERT_EQ(rgb.size(), 320u * 240u * 3u) << names[i];
        std::string frame = Sha256Hex(rgb.data(), rgb.size());
        // emplace leaves an existing entry alone and returns it, so each later frame with the same
        // digest is compared with the first one seen. Hashes are kept in place of the images to
        // keep the map small.
        auto known = frameOf.emplace(digests[i], frame).first;
        EXPECT_EQ(known->second, frame) << names[i];
        // The bool counts as 1 whenever the digest differs from the one before. Were the picture
        // still throughout, a recorder that wrote one image again and again would pass the test
        // above.
        changes += i > 0 && digests[i] != digests[i - 1];
    }
    EXPECT_GT(changes, 100u);
}

// With --prescale, each frame is the scan-out the trace digests, enlarged by the whole
// factors for the area: the text screen and the graphics modes at their own sizes, every
// pixel an exact block.
TEST(CaptureTool, PrescaledFramesAreTheScanOutEnlarged) {
    struct Case {
        const char* Area;
        int TextFactorX, TextFactorY, GraphicsFactorX, GraphicsFactorY;
    };
    // The text scan-out is 720 by 400 and the graphics one 320 by 400, so the factors differ
    // within a single run, and so do the frame sizes. At 320x240 neither fits the area; the
    // factors stay at 1 and the frames come out larger than the area named.
    const Case cases[] = {
        {"960x720", 1, 1, 3, 1}, {"1920x1080", 2, 2, 4, 2}, {"320x240", 1, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Area);
        std::string dir = FixtureShowDir(std::string("prescale-") + c.Area, false);
        CaptureResult run = RunCaptureTool(
            dir, {"--keys", "n,esc", "--trace", "t.txt", "--frames", "f", "--prescale", c.Area});
        ASSERT_EQ(run.Status, 0) << run.Stderr;
        std::vector<std::string> digests;
        for (const TraceLine& e : ReadTraceFile(dir + "/t.txt")) {
            if (e.Name == "refresh") {
                digests.push_back(e.Fields.at(1));
            }
        }
        ASSERT_EQ(Names(dir + "/f").size(), digests.size());
        bool sawText = false, sawGraphics = false;
        for (size_t i = 0; i < digests.size(); i += 7) { // a spread of them, not all
            int width = 0, height = 0;
            std::vector<uint8_t> rgb = ReadPngRgb(dir + "/f/" + FrameName(i + 1), width, height);
            // The mode is told from the width alone. This works because the two widths differ in
            // each case: 720 and 960, 1440 and 1280, 720 and 320. The ASSERTs that follow then
            // hold the frame to the full size for its mode.
            const bool text = width == 720 * c.TextFactorX;
            const int fx = text ? c.TextFactorX : c.GraphicsFactorX;
            const int fy = text ? c.TextFactorY : c.GraphicsFactorY;
            ASSERT_EQ(width, (text ? 720 : 320) * fx) << FrameName(i + 1);
            ASSERT_EQ(height, 400 * fy) << FrameName(i + 1);
            (text ? sawText : sawGraphics) = true;
            std::vector<uint8_t> scanOut;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const uint8_t* px = rgb.data() + (static_cast<size_t>(y) * width + x) * 3;
                    // Points at the top left pixel of the block that holds (x, y), by rounding
                    // both down to a multiple of their factor. With factors 4 and 2, pixel (10, 5)
                    // is compared with (8, 4).
                    const uint8_t* block =
                        rgb.data() + (static_cast<size_t>(y / fy * fy) * width + x / fx * fx) * 3;
                    ASSERT_TRUE(std::equal(px, px + 3, block)) << FrameName(i + 1);
                    // Keeping only the first pixel of each block undoes the enlargement. What is
                    // collected is the scan-out at its own size, row by row, so its hash can be
                    // compared directly with the digest in the trace.
                    if (y % fy == 0 && x % fx == 0) {
                        scanOut.insert(scanOut.end(), px, px + 3);
                    }
                }
            }
            EXPECT_EQ(Sha256Hex(scanOut.data(), scanOut.size()), digests[i]) << FrameName(i + 1);
        }
        // The sampled frames must include both modes; otherwise one pair of factors in the table
        // would have gone untested.
        EXPECT_TRUE(sawText && sawGraphics);
    }
}

// The shell's "command -v" succeeds only when the name is found, and its output is thrown away.
// Tests that need a video skip themselves on a false result and do not fail.
bool HaveFfprobe() {
    return std::system("command -v ffprobe > /dev/null 2>&1") == 0;
}

// ffprobe's "key=value" lines for ENTRIES of FILE's streams (and format), in stream order.
std::string Probe(const std::string& file, const std::string& entries) {
    // The answer goes through a file beside the video, which is removed again. Tests that list the
    // video's directory do so before they call this.
    std::string out = file + ".probe";
    std::string cmd = "ffprobe -v error -show_entries " + entries +
                      " -of default=noprint_wrappers=1 '" + file + "' > '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::string text = ReadWholeFile(out);
    std::remove(out.c_str());
    return text;
}

// Returns the number after the WHICH-th "key=", counted from 0, or -1 when there are not that
// many. With "duration=29.5" for the picture and "duration=29.6" for the sound, WHICH = 1 gives
// 29.6.
double Field(const std::string& probe, const std::string& key, int which = 0) {
    size_t at = 0;
    for (int i = 0; i <= which; ++i) {
        // Each further search starts one character after the last match, or it would find the same
        // one again.
        at = probe.find(key + "=", i ? at + 1 : 0);
        if (at == std::string::npos) {
            return -1;
        }
    }
    return std::atof(probe.c_str() + at + key.size() + 1);
}

size_t Refreshes(const std::string& trace) {
    size_t n = 0;
    for (const TraceLine& e : ReadTraceFile(trace)) {
        n += e.Name == "refresh";
    }
    return n;
}

// A short run (the dialogue, then no own file): every refresh and the last picture held for
// a second, in each container with its usual codecs.
TEST(CaptureTool, VideoIsEncodedForItsContainer) {
    if (!HaveFfprobe()) {
        GTEST_SKIP() << "no ffprobe";
    }
    struct Case {
        const char* File;
        const char* Codecs;
        const char* Rate; // as the container keeps it: Matroska counts in milliseconds
    };
    const Case cases[] = {
        {"show.mp4", "codec_name=h264\ncodec_name=aac\n", "r_frame_rate=125875/1796\n"},
        {"show.mkv", "codec_name=h264\ncodec_name=aac\n", ""},
        {"show.webm", "codec_name=vp9\ncodec_name=opus\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        std::string dir = MakeTempDir("video");
        // The trace goes to a directory of its own, so that the listing of the video's directory
        // can be exact.
        std::string traceDir = MakeTempDir("videotrace");
        CaptureResult run =
            RunCaptureTool(dir, {"--keys", "n", "--video", c.File, "--trace", traceDir + "/t.txt"});
        // The program stops with error 2 here and the video is kept all the same: a program that
        // ends with an error has still made a whole recording. The status is still the program's
        // own.
        ASSERT_EQ(run.Status, 2) << run.Stderr;
        EXPECT_EQ(run.Stderr.find("frames"), std::string::npos) << "progress off a terminal";
        EXPECT_EQ(Names(dir),
                  (std::vector<std::string>{"capture.stderr", "capture.stdout", c.File}));
        std::string file = dir + "/" + c.File;
        EXPECT_EQ(Probe(file, "stream=codec_name"), c.Codecs);
        std::string video = Probe(file, "stream=width,height,pix_fmt");
        // Keeps the text up to the end of the first pix_fmt line, which is the part for the video
        // stream.
        EXPECT_EQ(video.substr(0, video.find("\n", video.find("pix_fmt")) + 1),
                  "width=960\nheight=720\npix_fmt=yuv420p\n");
        EXPECT_NE(Probe(file, "stream=r_frame_rate").find(c.Rate), std::string::npos);
        // With -count_frames ffprobe decodes the stream and counts what comes out, so the number
        // does not rest on what the container's header claims.
        std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=nb_read_frames -of csv=p=0 '" +
                          file + "' > '" + traceDir + "/frames.txt'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        // One frame for each refresh, and 70 for the second in which the last picture is held, at
        // 125875 / 1796 = 70.09 refreshes a second.
        EXPECT_EQ(ReadWholeFile(traceDir + "/frames.txt"),
                  std::to_string(Refreshes(traceDir + "/t.txt") + 70) + "\n");
    }
}

// On a terminal the recording tells how far it is: frames, the part of the show, the speed.
TEST(CaptureTool, ARecordingOnATerminalShowsItsProgress) {
    if (std::system("command -v script > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no script(1) to give the tool a terminal";
    }
    std::string dir = MakeTempDir("progress");
    // script runs the command on a pseudo-terminal, so the tool finds a terminal on its standard
    // error. Its copy of the session goes to /dev/null, and what it shows is collected in out.txt.
    std::string cmd = "cd '" + dir +
                      "' && script -qec \"'" TOVRA_CAPTURE
                      "' --keys n --video show.mp4\" /dev/null > out.txt 2>&1";
    // The result is not checked, because the program itself ends with an error in this directory,
    // as in the test above. The output and the file tell whether the recording worked.
    std::system(cmd.c_str());
    std::string out = ReadWholeFile(dir + "/out.txt");
    // The carriage return lets each report overwrite the last on the same line. The last one
    // counts 73 frames: 70 for the held second and 3 for the refreshes before it.
    EXPECT_NE(out.find("\rtovrainv-capture: 73 frames, 1.0 s of 1.0 s, "), std::string::npos)
        << out;
    EXPECT_NE(out.find("x real time"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(dir + "/show.mp4"));
}

// The whole show as a video site wants it.
TEST(CaptureToolSlow, WholeShowAt1440x1080And60Fps) {
    if (!HaveFfprobe()) {
        GTEST_SKIP() << "no ffprobe";
    }
    std::string dir = MakeTempDir("hdvideo");
    std::string cmd =
        "cp '" TOVRA_BUILD_DIR "/tovrainv.exe' '" TOVRA_BUILD_DIR "/tovra.mod' '" + dir + "/'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    CaptureResult run = RunCaptureTool(
        dir, {"--video", "show.mp4", "--size", "1440x1080", "--fps", "60", "--trace", "t.txt"});
    ASSERT_EQ(run.Status, 0) << run.Stderr;
    std::string file = dir + "/show.mp4";
    std::string probe = Probe(file, "stream=codec_name,profile,width,height,pix_fmt,r_frame_rate,"
                                    "nb_frames,duration,sample_rate");
    // The show's refreshes and the second of the closing line, at 60 a second.
    size_t refreshes = Refreshes(dir + "/t.txt");
    // Frames are counted while their instant lies before the end of the show, so the quotient is
    // rounded up. With 2000 refreshes, 2070 * 60 * 1796 / 125875 = 1772.1, which gives 1773
    // frames.
    uint64_t frames = ((refreshes + 70) * 60 * 1796 + 125875 - 1) / 125875;
    EXPECT_NE(probe.find("codec_name=h264\nprofile=High\nwidth=1440\nheight=1080\n"
                         "pix_fmt=yuv420p\nr_frame_rate=60/1\n"),
              std::string::npos)
        << probe;
    EXPECT_NE(probe.find("nb_frames=" + std::to_string(frames) + "\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=aac\n"), std::string::npos) << probe;
    EXPECT_NE(probe.find("sample_rate=48000\n"), std::string::npos) << probe;
    // Picture and sound both last the show: to the frame, and to one audio block.
    double picture = Field(probe, "duration", 0), sound = Field(probe, "duration", 1);
    EXPECT_NEAR(picture, frames / 60.0, 0.5 / 60);
    // AAC codes 1024 samples at a time, which is 21.3 ms at 48000 Hz, so the sound can end up to
    // about that far from the picture. The margin of 25 ms allows one block and not two.
    EXPECT_NEAR(sound, picture, 0.025);
    EXPECT_GT(picture, 29.0);
    // The index comes first, so that players start at once.
    std::string bytes = ReadWholeFile(file);
    // In an MP4 file the moov box holds the index and mdat the coded data. Their order in the
    // bytes is the order in which a player receives them.
    EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
}

// What a failed or stopped run must leave in DIR: the fixture's files and the tool's output,
// nothing of its own outputs, nothing hidden.
void ExpectNothingLeft(const std::string& dir) {
    for (const std::string& name : Names(dir)) {
        EXPECT_TRUE(name == "tovrainv.exe" || name == "tovra.mod" || name == "bin" ||
                    name.rfind("capture.", 0) == 0)
            << name << " left in " << dir;
    }
}

TEST(CaptureTool, OutputsThatCannotBeWrittenSayWhyAndLeaveNothing) {
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        std::vector<std::string> Env;     // set for the run
        std::vector<std::string> Wrapper; // runs the tool
        std::string Said;                 // the line on stderr
    };
    // Files may not grow past the --fsize limit: a disk that fills up during the run.
    const std::vector<std::string> small = {"prlimit", "--fsize=16384", "--"};
    const std::vector<std::string> larger = {"prlimit", "--fsize=262144", "--"};
    // The table has two kinds of rows: outputs that cannot be opened at all, and outputs that fail
    // part of the way through, under a limit. "deep/er/f" also makes the tool create parent
    // directories, and ExpectNothingLeft requires these to be gone as well.
    const Case cases[] = {
        {"unwritable trace",
         {"--trace", "/nonexistent-dir/trace.txt"},
         {},
         {},
         "cannot write the trace /nonexistent-dir/trace.txt: No such file or directory"},
        {"unwritable music",
         {"--wav", "/nonexistent-dir/music.wav"},
         {},
         {},
         "cannot write the music /nonexistent-dir/music.wav: No such file or directory"},
        {"unwritable frames",
         {"--frames", "/proc/no-frames-here"},
         {},
         {},
         "cannot write the frames into /proc/no-frames-here: No such file or directory"},
        {"frames under a file",
         {"--frames", "tovrainv.exe/f"},
         {},
         {},
         "cannot write the frames into tovrainv.exe/f: Not a directory"},
        {"unwritable video",
         {"--video", "/nonexistent-dir/show.mp4"},
         {},
         {},
         "cannot write the video /nonexistent-dir/show.mp4: No such file or directory"},
        {"no ffmpeg",
         {"--video", "show.mp4"},
         {"PATH=/nonexistent-dir"},
         {},
         "--video needs ffmpeg, which is not on the PATH"},
        {"full disk, trace",
         {"--trace", "t.txt"},
         {},
         small,
         "cannot write the trace t.txt: File too large"},
        {"full disk, music",
         {"--wav", "m.wav"},
         {},
         larger,
         "cannot write the music m.wav: File too large"},
        {"full disk, frames",
         {"--frames", "deep/er/f"},
         {},
         small,
         "cannot write the frames into deep/er/f: File too large"},
        {"full disk, video",
         {"--video", "show.mp4"},
         {},
         larger,
         "cannot write the video show.mp4: File too large"},
        {"full disk, video and music",
         {"--video", "show.mp4", "--wav", "m.wav"},
         {},
         larger,
         "cannot write the music m.wav: File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string dir = FixtureShowDir("unwritable", true);
        std::vector<std::string> args = {"--keys", "y,5,space*5,esc"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        CaptureResult run = RunCaptureTool(dir, args, c.Env, c.Wrapper);
        EXPECT_EQ(run.Status, 74) << run.Stderr;
        // The whole text is compared, so a failure says exactly one line: no second message from
        // another output, no runtime error and nothing passed on from ffmpeg.
        EXPECT_EQ(run.Stderr, "tovrainv-capture: " + c.Said + "\n");
        ExpectNothingLeft(dir);
    }
}

// A real full disk: a small tmpfs. Mounting needs the right to; elsewhere the file size limit
// above stands in for it.
TEST(CaptureTool, AFullDiskIsSaidAndLeftEmpty) {
    std::string dir = FixtureShowDir("fulldisk", true);
    std::string disk = dir + "/disk";
    std::filesystem::create_directory(disk);
    std::string mount = "mount -t tmpfs -o size=192k tmpfs '" + disk + "' 2>/dev/null";
    // A mount that is refused skips the test. From here on the checks in the loop are EXPECTs, so
    // a failed one does not leave the test before the unmount at its end.
    if (std::system(mount.c_str()) != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    struct Case {
        std::vector<std::string> Args;
        std::string Said;
    };
    const Case cases[] = {
        {{"--trace", disk + "/t.txt"}, "the trace " + disk + "/t.txt"},
        {{"--wav", disk + "/m.wav"}, "the music " + disk + "/m.wav"},
        // The trace beside the frames is whole, and goes with them.
        {{"--frames", disk + "/f", "--trace", "t.txt"}, "the frames into " + disk + "/f"},
        {{"--video", disk + "/v.mp4"}, "the video " + disk + "/v.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Said);
        CaptureResult run = RunCaptureTool(dir, c.Args);
        EXPECT_EQ(run.Status, 74) << run.Stderr;
        EXPECT_EQ(run.Stderr,
                  "tovrainv-capture: cannot write " + c.Said + ": No space left on device\n");
        // The message after << is built only when the check has failed, so front() is never called
        // on an empty list.
        EXPECT_TRUE(Names(disk).empty()) << Names(disk).front();
        EXPECT_FALSE(std::filesystem::exists(dir + "/t.txt"));
    }
    EXPECT_EQ(std::system(("umount '" + disk + "'").c_str()), 0);
}

// Frames of another run are neither mixed with this run's nor lost with a failed one.
TEST(CaptureTool, FramesIntoADirectoryWithFramesAreRefused) {
    // The older names are a first frame, one far from any number this run would reach, and a
    // hidden part file. Refusing only on a clash with a name about to be written would miss the
    // last two.
    for (const char* older : {"000001.png", "012345.png", ".000007.png.part"}) {
        SCOPED_TRACE(older);
        std::string dir = FixtureShowDir("olderframes", false);
        std::filesystem::create_directory(dir + "/f");
        std::string cmd = "echo old > '" + dir + "/f/" + older + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        CaptureResult run = RunCaptureTool(dir, {"--keys", "n", "--frames", "f"});
        EXPECT_EQ(run.Status, 74);
        EXPECT_NE(run.Stderr.find("--frames f already holds frames (" + std::string(older) +
                                  ", ...); remove them or name another directory"),
                  std::string::npos)
            << run.Stderr;
        // The older file must be the only one there afterwards: neither removed by the clean-up
        // nor joined by new frames.
        EXPECT_EQ(Names(dir + "/f"), std::vector<std::string>{older});
        EXPECT_TRUE(run.Stdout.empty()) << "the program ran";
    }
    // Other files are no frames: the run goes ahead beside them.
    std::string dir = FixtureShowDir("otherfiles", false);
    std::filesystem::create_directory(dir + "/f");
    ASSERT_EQ(std::system(("echo x > '" + dir + "/f/notes.txt'").c_str()), 0);
    CaptureResult run = RunCaptureTool(dir, {"--keys", "n", "--frames", "f", "--size", "320x240"});
    EXPECT_EQ(run.Status, 3) << run.Stderr; // the fixture's show reads more keys
    EXPECT_GT(Names(dir + "/f").size(), 10u);
}

// The processes whose command line names DIR (the tool's workers, their encoders).
std::vector<std::string> ProcessesIn(const std::string& dir) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos ||
            pid == std::to_string(::getpid())) {
            continue;
        }
        std::string cmdline = ReadWholeFile(entry.path().string() + "/cmdline");
        // The arguments in cmdline are separated by NUL bytes. Spaces make the line readable when
        // it is printed in a failure.
        std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
        if (cmdline.find(dir) != std::string::npos) {
            found.push_back(pid + ": " + cmdline);
        }
    }
    return found;
}

// Waits until DONE() holds (true) or the tool PID has ended (false).
bool AwaitMoment(pid_t pid, const std::function<bool()>& done) {
    // Looks about once a millisecond for at most 60000 rounds, so a moment that never comes gives
    // false after a minute or so. The condition is tested before the first sleep, so one that
    // already holds returns at once.
    for (int i = 0; i < 60000; ++i) {
        if (done()) {
            return true;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG | WNOWAIT | WEXITED) == pid) {
            return false;
        }
        ::usleep(1000);
    }
    return false;
}

// True when DIR has an entry whose name starts with a dot. When INSIDE is given, the entry must
// also be a directory that holds a file of that name, which lets a test wait for one particular
// piece of a recording.
bool AnyHidden(const std::string& dir, const std::string& inside = "") {
    for (const std::string& name : Names(dir)) {
        if (name[0] == '.' &&
            (inside.empty() || std::filesystem::exists(dir + "/" + name + "/" + inside))) {
            return true;
        }
    }
    return false;
}

// Stopped at any moment, a run leaves either all of its outputs, whole, with status 0, or
// none of them with status 130; and no process of its own outlives it.
TEST(CaptureToolSlow, AnInterruptLeavesAllOrNothing) {
    if (!HaveFfprobe()) {
        GTEST_SKIP() << "no ffmpeg";
    }
    const std::vector<std::string> framesArgs = {"--keys", "n,esc",   "--frames", "f",
                                                 "--size", "320x240", "--trace",  "t.txt"};
    const std::vector<std::string> videoArgs = {"--keys", "n,esc",   "--video", "v.mp4",
                                                "--size", "320x240", "--trace", "t.txt"};
    // What a whole run leaves.
    std::string reference = FixtureShowDir("wholerun", false);
    ASSERT_EQ(RunCaptureTool(reference, framesArgs).Status, 0);
    ASSERT_EQ(RunCaptureTool(reference, videoArgs).Status, 0);
    std::vector<std::string> frames = Names(reference + "/f");
    ASSERT_GT(frames.size(), 100u);
    std::string last = frames.back();

    // ffmpeg as the tool finds it on the PATH, signalling the tool as the pieces are joined.
    std::string real;
    {
        std::string bin = MakeTempDir("which");
        ASSERT_EQ(std::system(("command -v ffmpeg > '" + bin + "/path'").c_str()), 0);
        real = ReadWholeFile(bin + "/path");
        // Cuts the newline that the shell adds to the path, which would otherwise end up inside
        // the quotes of the script written below.
        real.erase(real.find_last_not_of("\n") + 1);
    }

    // Either is for a signal that races with the end of the run: it may arrive before the outputs
    // are settled or after, and both outcomes are accepted as long as what is left fits the
    // status.
    enum class Expect { Whole, Nothing, Either };
    struct Case {
        const char* Name;
        bool Video;
        std::function<bool(const std::string& dir)> Moment; // signal once this holds
        Expect Result;
        bool SignalFromFfmpeg = false; // the signal comes as ffmpeg joins the pieces
        int Signal = SIGTERM;
        bool Group = false; // to the tool's process group, as Ctrl+C on a terminal sends it
    };
    // The table shows where a run becomes final. Frames already under their own names are still
    // removed, the 50th being one. Once the trace or the video has its own name, everything has to
    // stay and the signal no longer counts.
    const Case cases[] = {
        {"frames: the trace begun", false, [](const std::string& d) { return AnyHidden(d); },
         Expect::Nothing},
        {"frames: the 50th written", false,
         [](const std::string& d) { return std::filesystem::exists(d + "/f/000050.png"); },
         Expect::Nothing, false, SIGINT},
        {"frames: the last written", false,
         [&](const std::string& d) { return std::filesystem::exists(d + "/f/" + last); },
         Expect::Either},
        {"frames: the trace in place", false,
         [](const std::string& d) { return std::filesystem::exists(d + "/t.txt"); }, Expect::Whole},
        {"video: the first piece begun", true,
         [](const std::string& d) { return AnyHidden(d, "seg-000000.nut"); }, Expect::Nothing},
        {"video: Ctrl+C as the first piece is encoded", true,
         [](const std::string& d) { return AnyHidden(d, "seg-000000.nut"); }, Expect::Nothing,
         false, SIGINT, true},
        {"video: the pieces being joined", true, nullptr, Expect::Nothing, true},
        {"video: in place", true,
         [](const std::string& d) { return std::filesystem::exists(d + "/v.mp4"); }, Expect::Whole},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string dir = FixtureShowDir("interrupt", false);
        std::vector<std::string> env;
        if (c.SignalFromFfmpeg) {
            std::filesystem::create_directory(dir + "/bin");
            std::string script = dir + "/bin/ffmpeg";
            // The script stands in for ffmpeg. When one of its arguments is exactly "concat" it
            // sends SIGTERM to its parent, the tool that started it, and then it becomes the real
            // ffmpeg with the same arguments. This hits the joining step, which is too short to
            // catch by polling.
            FILE* file = std::fopen(script.c_str(), "w");
            ASSERT_NE(file, nullptr);
            std::fprintf(file,
                         "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = concat ] && kill -TERM $PPID; "
                         "done\nexec '%s' \"$@\"\n",
                         real.c_str());
            std::fclose(file);
            std::filesystem::permissions(script, std::filesystem::perms::owner_all);
            // The directory goes first on the PATH so that the tool finds the script. The script
            // calls the real program by its full path, or it would start itself again.
            env.push_back("PATH=" + dir + "/bin:" + std::getenv("PATH"));
        }
        bool signalled = false;
        // setsid gives the tool a process group of its own, the terminal's foreground group.
        std::vector<std::string> wrapper;
        if (c.Group) {
            wrapper = {"setsid"};
        }
        CaptureResult run =
            RunCaptureTool(dir, c.Video ? videoArgs : framesArgs, env, wrapper, [&](pid_t pid) {
                if (c.Moment && AwaitMoment(pid, [&] { return c.Moment(dir); })) {
                    // A negative pid sends the signal to the whole process group, so the workers
                    // and encoders get it together with the tool. Without the group only the tool
                    // is told, and it has to stop the others itself.
                    signalled = ::kill(c.Group ? -pid : pid, c.Signal) == 0;
                }
            });
        // Checked as soon as the run has returned, so a worker or encoder that is still winding
        // down counts as left behind.
        EXPECT_TRUE(ProcessesIn(dir).empty()) << ProcessesIn(dir).front();
        // In the case where ffmpeg sends the signal there is no Moment, and signalled stays false,
        // so it is not checked there.
        if (c.Moment) {
            EXPECT_TRUE(signalled) << "the moment never came";
        }
        bool whole = run.Status == 0;
        if (c.Result != Expect::Either) {
            EXPECT_EQ(whole, c.Result == Expect::Whole) << run.Status << " " << run.Stderr;
        }
        if (whole) {
            EXPECT_TRUE(run.Stderr.empty()) << run.Stderr;
            // A run that was signalled but ended with 0 must equal the undisturbed one byte for
            // byte. For the video this needs an encoding that gives the same bytes each time,
            // however the work was split.
            EXPECT_EQ(ReadWholeFile(dir + "/t.txt"), ReadWholeFile(reference + "/t.txt"));
            if (c.Video) {
                EXPECT_EQ(ReadWholeFile(dir + "/v.mp4"), ReadWholeFile(reference + "/v.mp4"));
            } else {
                // The names are compared first, with an ASSERT, so that the loop reads only files
                // that exist on both sides.
                ASSERT_EQ(Names(dir + "/f"), frames);
                for (const std::string& name : frames) {
                    ASSERT_EQ(ReadWholeFile(dir + "/f/" + name),
                              ReadWholeFile(reference + "/f/" + name))
                        << name;
                }
            }
        } else {
            // The status is the same for SIGINT and SIGTERM, whichever the case sent.
            EXPECT_EQ(run.Status, 130);
            EXPECT_EQ(run.Stderr,
                      "tovrainv-capture: interrupted; the unfinished output was removed\n");
            ExpectNothingLeft(dir);
        }
    }
}

} // namespace
