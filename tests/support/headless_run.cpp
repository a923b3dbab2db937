#include "tests/support/headless_run.h"

#include "hosts/headless/headless_audio.h"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "machine/monitor.h"
#include "machine/runtime.h"
#include "machine/trace.h"
#include "machine/vga.h"
#include "tests/support/fixture_block.h"

extern char** environ;

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<TraceLine> ReadTraceFile(const std::string& path) {
    std::vector<TraceLine> lines;
    std::istringstream trace(ReadWholeFile(path));
    std::string line;
    while (std::getline(trace, line)) {
        TraceLine e;
        // "12 out 3c4 02 b" gives Time 12, Name "out", Rest "3c4 02 b" and three Fields. A line
        // that ends after its name gives an empty Rest, and stoull throws on one that does not
        // start with a number.
        size_t space = line.find(' ');
        e.Time = std::stoull(line.substr(0, space));
        size_t nameEnd = line.find(' ', space + 1);
        e.Name =
            line.substr(space + 1, nameEnd == std::string::npos ? nameEnd : nameEnd - space - 1);
        e.Rest = nameEnd == std::string::npos ? "" : line.substr(nameEnd + 1);
        std::istringstream words(e.Rest);
        std::string w;
        while (words >> w) {
            e.Fields.push_back(w);
        }
        lines.push_back(e);
    }
    return lines;
}

// The pointers lead into Events, so they hold as long as this run exists and Events is not
// changed.
std::vector<const TraceLine*> HeadlessRun::All(const std::string& name) const {
    std::vector<const TraceLine*> out;
    for (const TraceLine& e : Events) {
        if (e.Name == name) {
            out.push_back(&e);
        }
    }
    return out;
}

std::vector<std::string> HeadlessRun::Rests(const std::string& name) const {
    std::vector<std::string> out;
    for (const TraceLine* e : All(name)) {
        out.push_back(e->Rest);
    }
    return out;
}

std::vector<std::string> HeadlessRun::Actions() const {
    std::vector<std::string> out;
    for (const TraceLine& e : Events) {
        if (e.Name != "refresh" && e.Name != "vram") {
            out.push_back(e.Rest.empty() ? e.Name : e.Name + " " + e.Rest);
        }
    }
    return out;
}

HeadlessRun RunHeadless(const std::function<void()>& body, const std::string& keys,
                        HeadlessOptions options) {
    HeadlessRun run;
    std::string dir = MakeTempDir("headless");
    std::string tracePath = dir + "/trace.txt";
    std::string echoPath = dir + "/echo.txt";
    std::string error;
    EXPECT_TRUE(ParseKeyScript(keys, options.Keys, error)) << error;
    int echo = -1;
    if (options.EchoFd == 1) {
        echo = ::open(echoPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        options.EchoFd = echo;
    }
    HeadlessPowerOn(options);
    EXPECT_TRUE(TraceOpen(tracePath));
    testing::internal::CaptureStderr();
    try {
        body();
    } catch (const ProgramEnd& end) {
        run.Status = end.Status;
        run.Ended = true;
    }
    run.Stderr = testing::internal::GetCapturedStderr();
    // A run that ends with the music still playing (a stop, or the key script running out)
    // must not leave the player busy for the next run.
    HeadlessAudioFinish();
    TraceClose();
    if (echo >= 0) {
        ::close(echo);
    }
    HeadlessReset({});
    run.Events = ReadTraceFile(tracePath);
    run.Echo = ReadWholeFile(echoPath);
    return run;
}

ScopedDirectory::ScopedDirectory(const std::string& dir) {
    char here[4096];
    Previous = ::getcwd(here, sizeof here) ? here : "/";
    EXPECT_EQ(::chdir(dir.c_str()), 0) << dir;
}

ScopedDirectory::~ScopedDirectory() {
    // Reported as a test failure rather than thrown, since an exception leaving a destructor ends
    // the program.
    if (::chdir(Previous.c_str()) != 0) {
        ADD_FAILURE() << "cannot return to " << Previous;
    }
}

CaptureResult RunCaptureTool(const std::string& dir, const std::vector<std::string>& args,
                             const std::vector<std::string>& env,
                             const std::vector<std::string>& wrapper,
                             const std::function<void(pid_t)>& during) {
    std::string out = dir + "/capture.stdout", err = dir + "/capture.stderr";
    std::vector<std::string> copy = wrapper;
    copy.push_back(TOVRA_CAPTURE);
    copy.insert(copy.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers are taken once copy has its final size; a later push_back could move the
    // strings.
    for (std::string& a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> variables = env;
    for (char** e = environ; *e; ++e) {
        std::string name = std::string(*e).substr(0, std::string(*e).find('='));
        bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& v) {
            // The comparison includes the equals sign, so TERM=x in ENV replaces the inherited
            // TERM but leaves TERMINFO alone.
            return v.compare(0, name.size() + 1, name + "=") == 0;
        });
        if (!replaced) {
            variables.push_back(*e);
        }
    }
    std::vector<char*> envp;
    for (std::string& v : variables) {
        envp.push_back(v.data());
    }
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries out the actions in the order added, so the output files are opened after
    // the change of directory. DIR must be absolute for the parent to read back the same files.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    CaptureResult result;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        if (during) {
            // The child is not reaped yet, so the pid is still its own. If DURING waited for it,
            // the waitpid below would fail and Status would stay -1.
            during(pid);
        }
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
            result.Status = WEXITSTATUS(status);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    result.Stdout = ReadWholeFile(out);
    result.Stderr = ReadWholeFile(err);
    return result;
}
