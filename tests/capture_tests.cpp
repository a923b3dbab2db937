// The capture tool as users and scripts run it: its command line, its exit statuses, and
// recordings that hold exactly what the trace says was shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <png.h>
#include <sys/wait.h>

#include "platform/trace.h"
#include "tests/support/fixture_block.h"
#include "tests/support/headless_run.h"

namespace {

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
        {"--trace", "/nonexistent-dir/trace.txt"},
        {"--wav", "/nonexistent-dir/music.wav"},
        {"--frames", "/proc/no-frames-here"},
    };
    for (const auto& args : cases) {
        std::string dir = MakeTempDir("badargs");
        CaptureResult run = RunCaptureTool(dir, args);
        std::string shown = args[0] + (args.size() > 1 ? " " + args[1] : "");
        EXPECT_EQ(run.Status, 64) << shown;
        EXPECT_FALSE(run.Stderr.empty()) << shown;
        EXPECT_TRUE(run.Stdout.empty()) << shown << ": the program ran";
    }
}

TEST(CaptureTool, HelpListsTheOptions) {
    CaptureResult run = RunCaptureTool(MakeTempDir("help"), {"--help"});
    EXPECT_EQ(run.Status, 0);
    for (const char* option : {"--keys", "--trace", "--frames", "--wav", "--video", "--heap"}) {
        EXPECT_NE(run.Stdout.find(option), std::string::npos) << option;
    }
}

// Runs in an empty directory: the dialogue works, the first store visit finds no own file.
TEST(CaptureTool, ExitStatusIsTheProgramsOwn) {
    struct Case {
        std::vector<std::string> Args;
        int Status;
        const char* Stderr; // the start of the standard error
    };
    const Case cases[] = {
        {{"--keys", "n"}, 2, "Runtime error 002 at "},
        {{"--keys=n"}, 2, "Runtime error 002 at "},
        {{"--keys", "n", "--heap", "8000"}, 203, "Runtime error 203 at "},
        {{"--keys", ""}, 3, "tovrainv-capture: "},
        {{"--keys", "ctrl+c"}, 2, "Runtime error 002 at "}, // break is off: a "no"
    };
    for (const Case& c : cases) {
        std::string dir = MakeTempDir("status");
        std::vector<std::string> args = c.Args;
        args.insert(args.end(), {"--trace", "trace.txt"});
        CaptureResult run = RunCaptureTool(dir, args);
        EXPECT_EQ(run.Status, c.Status) << c.Args[0];
        EXPECT_EQ(run.Stderr.rfind(c.Stderr, 0), 0u) << run.Stderr;
        EXPECT_EQ(run.Stdout, "Party Invitation by Brastel.\n"
                              "Do you have a Sound Blaster? (and a 486? |:-)\n");
        auto trace = ReadTraceFile(dir + "/trace.txt");
        ASSERT_FALSE(trace.empty());
        EXPECT_EQ(trace.back().Name, "exit");
        EXPECT_EQ(trace.back().Rest, std::to_string(c.Status));
    }
}

TEST(CaptureTool, ConsoleThatCannotBeWrittenIsAnIoStop) {
    std::string dir = MakeTempDir("fullout");
    std::string cmd = "cd '" + dir + "' && '" TOVRA_CAPTURE "' --keys n > /dev/full 2> err.txt";
    int raw = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 28); // ENOSPC at the title line
    EXPECT_EQ(ReadWholeFile(dir + "/err.txt").rfind("Runtime error 028 at ", 0), 0u);
}

std::vector<uint8_t> ReadPngRgb(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint8_t> rgb;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return rgb;
    }
    image.format = PNG_FORMAT_RGB;
    rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        rgb.clear();
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgb;
}

TEST(CaptureTool, FramesHoldWhatTheTraceDigests) {
    std::string dir = MakeTempDir("frames");
    CaptureResult run = RunCaptureTool(dir, {"--keys", "n", "--trace", "t.txt", "--frames", "f"});
    ASSERT_EQ(run.Status, 2) << run.Stderr;
    std::vector<std::string> digests;
    for (const TraceLine& e : ReadTraceFile(dir + "/t.txt")) {
        if (e.Name == "refresh") {
            ASSERT_EQ(e.Fields.size(), 2u);
            EXPECT_EQ(e.Fields[0], std::to_string(digests.size() + 1));
            digests.push_back(e.Fields[1]);
        }
    }
    ASSERT_FALSE(digests.empty());
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir + "/f")) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, digests.size());
    for (size_t i = 0; i < digests.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/f/%06zu.png", i + 1);
        int width = 0, height = 0;
        std::vector<uint8_t> rgb = ReadPngRgb(dir + name, width, height);
        ASSERT_FALSE(rgb.empty()) << name;
        EXPECT_EQ(width, 960);
        EXPECT_EQ(height, 720);
        EXPECT_EQ(Sha256Hex(rgb.data(), rgb.size()), digests[i]) << name;
    }
}

TEST(CaptureTool, VideoIsEncodedAtTheRecordingSize) {
    if (std::system("command -v ffprobe > /dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no ffprobe";
    }
    std::string dir = MakeTempDir("video");
    std::string traceDir = MakeTempDir("videotrace");
    CaptureResult run = RunCaptureTool(
        dir, {"--keys", "n", "--video", "show.mp4", "--trace", traceDir + "/trace.txt"});
    ASSERT_EQ(run.Status, 2) << run.Stderr;
    size_t refreshes = 0;
    for (const TraceLine& e : ReadTraceFile(traceDir + "/trace.txt")) {
        refreshes += e.Name == "refresh";
    }
    // Nothing but the video is left behind.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"capture.stderr", "capture.stdout", "show.mp4"}));
    std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                      "stream=width,height,nb_read_frames -of csv=p=0 '" +
                      dir + "/show.mp4' > '" + traceDir + "/probe.txt'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Every refresh, then the last picture held for a second.
    EXPECT_EQ(ReadWholeFile(traceDir + "/probe.txt"),
              "960,720," + std::to_string(refreshes + 70) + "\n");
}

} // namespace
