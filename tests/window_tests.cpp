// The window host's own logic, without a window: the stop's text and screenshot names; and the
// window program as started where it cannot open one: its options and its word on a missing
// display. (Its key words are in keys_tests.cpp, beside the page's; where the 4:3 picture goes
// in a window in frame_scale_tests.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "hosts/sdl/screenshot_name.h"
#include "hosts/sdl/stop_text.h"

namespace {

TEST(WindowStop, AMissingFileSaysWhereItWasLookedForAndHowToRun) {
    // An empty file name means that nothing is missing, and the result is empty too.
    EXPECT_EQ(MissingFileLine("", "/home/u"), "");
    EXPECT_EQ(MissingFileLine("tovrainv.exe", "/home/u/src"),
              "tovrainv: tovrainv.exe was looked for in /home/u/src and is not there; run the "
              "program where it was built: cd build && ./tovrainv.exe");
}

TEST(WindowStop, LinesBreakAtSpacesWithinTheScreen) {
    struct Case {
        const char* Name;
        std::string Text;
        size_t Columns;
        std::vector<std::string> Lines;
    };
    // As wide as the screen exactly: the newline after it must not leave an extra empty line.
    const std::string eighty(80, 'x');
    // A newline ends a line and does not begin another, so "a\n\nb\n" is three lines. With 5
    // columns "aaa bbb ccc" is cut back to the space after "aaa", as "aaa b" would split a word.
    // "abcdefgh" has no space to go back to and is cut after "abcde"; the remaining "fgh ij" is 6
    // wide, so "ij" moves to a line of its own.
    const Case cases[] = {
        {"a stop message",
         "Runtime error 002 at DF04:002A.\n",
         80,
         {"Runtime error 002 at DF04:002A."}},
        {"an empty line kept", "a\n\nb\n", 80, {"a", "", "b"}},
        {"no line break at the end", "a", 80, {"a"}},
        {"a line that fills the screen", eighty + "\n", 80, {eighty}},
        {"broken at the last space", "aaa bbb ccc", 5, {"aaa", "bbb", "ccc"}},
        {"spaces at a break dropped", "aaa   bbb", 5, {"aaa", "bbb"}},
        {"a word longer than a line cut", "abcdefgh ij", 5, {"abcde", "fgh", "ij"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ScreenLines(c.Text, c.Columns), c.Lines);
    }
    // The message is longer than 80 characters as one string, so this checks the real text through
    // the real breaking.
    for (const std::string& line : ScreenLines(MissingFileLine("tovra.mod", "/a/b/c"))) {
        EXPECT_LE(line.size(), 80u) << line;
    }
}

// Gives each test a directory of its own. The process id and the test name are part of its name,
// so tests running at the same time do not see each other's files.
class ScreenshotNames : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tovra-shots-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier process with the same id may have left behind.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        // One test takes the write permission away, and entries cannot be deleted from a directory
        // without it, so it is given back before the removal.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(dir_);
    }
    void Touch(const std::string& name, const std::string& content) {
        // The temporary stream is closed at the end of the statement, so the content is on file
        // when Touch returns.
        std::ofstream(dir_ / name) << content;
    }
    std::filesystem::path dir_;
};

// Starts with numbers 1 and 3 in use and asks for three names. Number 1 is skipped and 2 is given,
// 3 is skipped and 4 is given, then 5. The contents of the two old files are read back to show
// that trying their numbers did not touch them.
TEST_F(ScreenshotNames, CountUpAndNeverOverwrite) {
    Touch("tovrainv-0001.png", "old one");
    Touch("tovrainv-0003.png", "old three");
    int next = 1;
    std::vector<std::string> names;
    for (int i = 0; i < 3; ++i) {
        names.push_back(
            std::filesystem::path(ReserveScreenshotName(dir_.string(), next)).filename());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"tovrainv-0002.png", "tovrainv-0004.png",
                                               "tovrainv-0005.png"}));
    std::ifstream one(dir_ / "tovrainv-0001.png"), three(dir_ / "tovrainv-0003.png");
    std::string a, b;
    std::getline(one, a);
    std::getline(three, b);
    EXPECT_EQ(a, "old one");
    EXPECT_EQ(b, "old three");
    // The test never writes this file, so asking for a name also creates it. That is what keeps
    // the name from being given out twice.
    EXPECT_TRUE(std::filesystem::exists(dir_ / "tovrainv-0005.png"));
}

TEST_F(ScreenshotNames, UnwritableDirectoryGivesNoName) {
    if (::geteuid() == 0) {
        // root writes anywhere; a missing directory fails the same way
        int next = 1;
        EXPECT_EQ(ReserveScreenshotName((dir_ / "missing").string(), next), "");
        return;
    }
    // Reading and searching stay allowed, so creating a file is the one thing that fails.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_exec);
    int next = 1;
    EXPECT_EQ(ReserveScreenshotName(dir_.string(), next), "");
}

// --- the program started from a shell ----------------------------------------------------

extern "C" char** environ;

// The defaults describe a run that never took place. Status also stays -1 when a signal ends the
// program by itself; Stopped is false then, which tells the two apart.
struct Started {
    int Status = -1;      // the exit status; -1 when it was stopped
    bool Stopped = false; // still running when stopped (the bound passed, or UNTIL showed)
    std::string Out, Err;
    double Seconds = 0;
};

// Runs tovrainv.exe in the build directory with ARGS, in this process's environment without
// any display and with SET (NAME=VALUE) added, for at most BOUND seconds, or until its
// standard output holds UNTIL.
Started StartProgram(const std::vector<std::string>& args, const std::vector<std::string>& set,
                     double bound, const std::string& until = "") {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        const std::string name = v.substr(0, v.find('='));
        // A desktop session running the tests would otherwise lend its display to the program. The
        // whole name is compared, so variables that merely begin alike are kept. SET is added
        // afterwards and can put one of these back.
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "SDL_VIDEODRIVER" &&
            name != "XDG_RUNTIME_DIR") {
            env.push_back(v);
        }
    }
    env.insert(env.end(), set.begin(), set.end());
    // These hold pointers into the strings of env and argsCopy, so both vectors must be complete
    // before the pointers are taken: growing them later could move the strings.
    std::vector<char*> envp, argv;
    for (std::string& v : env) {
        envp.push_back(v.data());
    }
    // execve finds the end of both lists by a null pointer.
    envp.push_back(nullptr);
    // Relative to the build directory, so it is found because the child changes directory before
    // execve.
    std::string program = "./tovrainv.exe";
    argv.push_back(program.data());
    std::vector<std::string> argsCopy = args;
    for (std::string& a : argsCopy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);

    Started run;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        ADD_FAILURE() << "no pipe";
        return run;
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    // The child sends its output into the pipes and then closes its spare copies of them, so that
    // the program holds no further ends.
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        close(out[1]);
        close(err[1]);
        if (chdir(TOVRA_BUILD_DIR) == 0) {
            execve(argv[0], argv.data(), envp.data());
        }
        // Reached when the directory or the program is missing. _exit leaves at once, without
        // running the test process's exit handlers or flushing its copied output buffers a second
        // time. The caller sees this as status 127.
        _exit(127);
    }
    // The parent has to give up its write ends. While one stays open, read never reports the end
    // of the output and the loop below would run until the bound.
    close(out[1]);
    close(err[1]);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&run.Out, &run.Err};
    int open = 2;
    auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // Ends when both streams are closed, when the bound has passed or when UNTIL has shown up. The
    // search goes over all the output so far, so a text split between two reads is found too.
    while (open > 0 && elapsed() < bound &&
           (until.empty() || run.Out.find(until) == std::string::npos)) {
        // Waits at most 50 ms, so the bound is looked at regularly even when the program is
        // silent. A wait broken by a signal is simply tried again.
        if (poll(fds, 2, 50) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            // A closed pipe may report POLLHUP without POLLIN. Reading on either still fetches
            // what is left, and the read that gives 0 marks the end.
            if (fds[i].revents & (POLLIN | POLLHUP)) {
                char buffer[4096];
                ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n > 0) {
                    into[i]->append(buffer, static_cast<size_t>(n));
                } else {
                    // poll skips entries with a negative descriptor, so the closed stream does not
                    // wake it again. The descriptor itself is still held in out or err and is
                    // closed at the end.
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    int status = 0;
    // With WNOHANG a result of 0 means that the child has not ended yet. If it has, this call has
    // already fetched its status and must not be repeated.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        // With both streams closed the program is normally just about to exit, so it is waited for
        // and not killed, and its own exit status is kept.
        if (open > 0) { // output still open: it still runs
            run.Stopped = true;
            kill(pid, SIGKILL);
        }
        // Also needed after the kill, so that no zombie process remains.
        waitpid(pid, &status, 0);
    }
    run.Seconds = elapsed();
    if (!run.Stopped && WIFEXITED(status)) {
        run.Status = WEXITSTATUS(status);
    }
    close(out[0]);
    close(err[0]);
    return run;
}

TEST(WindowProgram, OptionsInformOrRefuseAndNeverStartTheShow) {
    struct OptionCase {
        std::vector<std::string> Args;
        int Status;
        std::vector<std::string> Out, Err; // texts each must hold; none at all: must be empty
    };
    const std::vector<std::string> help = {"usage: tovrainv.exe [--fullscreen]",
                                           "Alt+Enter",
                                           "Esc",
                                           "PrtScr",
                                           "tovrainv.exe",
                                           "tovra.mod",
                                           "current directory",
                                           "tovrainv-capture --video show.mp4"};
    const std::vector<std::string> version = {"tovrainv 1."};
    // --help wins even over an unknown option, but a stray argument is refused even when --version
    // comes first. An empty argument counts as a stray one.
    const OptionCase cases[] = {
        {{"--help"}, 0, help, {}},
        {{"-h"}, 0, help, {}},
        {{"--fullscreen", "--help"}, 0, help, {}},
        {{"--bogus", "--help"}, 0, help, {}},
        {{"--version"}, 0, version, {}},
        {{"--fullscreen", "--version"}, 0, version, {}},
        {{"--bogus"}, 64, {}, {"tovrainv: unknown option --bogus (--help lists the options)\n"}},
        {{"-x"}, 64, {}, {"unknown option -x"}},
        {{"show.mp4"}, 64, {}, {"unexpected argument \"show.mp4\""}},
        {{""}, 64, {}, {"unexpected argument \"\""}},
        {{"--fullscreen=yes"}, 64, {}, {"--fullscreen takes no value"}},
        {{"--help=all"}, 64, {}, {"--help takes no value"}},
        {{"--version", "--fullscreen", "extra"}, 64, {}, {"unexpected argument \"extra\""}},
    };
    for (const OptionCase& c : cases) {
        std::string line;
        for (const std::string& a : c.Args) {
            // The brackets keep an empty argument visible in the failure text.
            line += " [" + a + "]";
        }
        SCOPED_TRACE("tovrainv.exe" + line);
        Started run = StartProgram(c.Args, {}, 10);
        // A run that had to be stopped has no exit status, and the checks below would say nothing
        // about the options.
        ASSERT_FALSE(run.Stopped);
        EXPECT_EQ(run.Status, c.Status);
        // Standard output and standard error go through the same checks. An empty list demands
        // silence on that stream, so help must not write to the error stream and a refusal must
        // not write to the output.
        for (const auto& [want, got] : {std::pair{&c.Out, &run.Out}, std::pair{&c.Err, &run.Err}}) {
            if (want->empty()) {
                EXPECT_EQ(*got, "");
            }
            for (const std::string& text : *want) {
                EXPECT_NE(got->find(text), std::string::npos) << "missing: " << text << "\n"
                                                              << *got;
            }
        }
        EXPECT_EQ(run.Out.find("Party Invitation"), std::string::npos);
        if (c.Status != 0) {
            // One newline means that the refusal is a single complete line.
            EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        }
    }
}

TEST(WindowProgram, WithoutADisplayOneLineSaysHowToRecordInstead) {
    // No X server, no Wayland compositor: SDL would fall back to a driver that shows nothing.
    const std::filesystem::path empty =
        std::filesystem::temp_directory_path() / ("tovra-run-" + std::to_string(::getpid()));
    // The directory exists but holds no compositor socket, which is a different situation from the
    // variable not being set at all.
    std::filesystem::create_directories(empty);
    struct NoDisplayCase {
        const char* Name;
        std::vector<std::string> Args, Set;
    };
    const NoDisplayCase cases[] = {
        {"no runtime directory (as over a bare ssh)", {}, {}},
        {"a runtime directory without a compositor", {}, {"XDG_RUNTIME_DIR=" + empty.string()}},
        {"asked for fullscreen", {"--fullscreen"}, {"XDG_RUNTIME_DIR=" + empty.string()}},
    };
    for (const NoDisplayCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The bound only keeps a faulty program from hanging the suite.
        Started run = StartProgram(c.Args, c.Set, 20);
        EXPECT_FALSE(run.Stopped) << "still waiting after " << run.Seconds << " s";
        EXPECT_NE(run.Status, 0);
        EXPECT_EQ(run.Out, ""); // the dialogue never began
        EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << run.Err;
        // rfind with position 0 can match just at the start, so this tests how the message begins.
        EXPECT_EQ(run.Err.rfind("tovrainv: needs a display", 0), 0u) << run.Err;
        EXPECT_NE(run.Err.find("./tovrainv-capture --video show.mp4"), std::string::npos);
        // Puts the time taken into the test report; no limit is checked on it.
        RecordProperty(std::string("seconds, ") + c.Name, std::to_string(run.Seconds));
    }
    std::filesystem::remove_all(empty);
}

TEST(WindowProgram, ADriverThatShowsNothingRunsWhenNamed) {
    // Whoever names SDL's offscreen driver wants no display: the dialogue starts.
    Started run = StartProgram({}, {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}, 20,
                               "Do you have a Sound Blaster?");
    // Being stopped is the success here: the question has appeared while the program was still
    // running, and StartProgram ends it at that point. The dummy audio driver spares the test a
    // sound device.
    EXPECT_TRUE(run.Stopped);
    EXPECT_EQ(run.Out.rfind("Party Invitation by Brastel.\n", 0), 0u) << run.Out;
    EXPECT_EQ(run.Err.find("needs a display"), std::string::npos) << run.Err;
}

} // namespace
