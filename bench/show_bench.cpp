// The whole show on the headless host, as a user runs it: the capture tool started as a
// process of its own, its CPU time (user + system, the loader included) taken from the
// kernel when it ends. Reported per run and per second of the show's virtual time, and as
// how many times faster than real time the show runs: with music, without, and traced.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* BuildDir = TOVRA_BUILD_DIR;
constexpr const char* TracePath = TOVRA_BUILD_DIR "/bench_show_trace.txt";

struct ShowRun {
    bool Ended = false; // exit status 0
    double CpuSeconds = 0;
};

// Runs the capture tool in the build directory with ARGS, its console output dropped.
ShowRun RunShow(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {std::string(BuildDir) + "/tovrainv-capture"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) {
        raw.push_back(a.data());
    }
    raw.push_back(nullptr);
    ShowRun run;
    // Spawned rather than forked: a forked child would first pay for taking down its copy of
    // this process, which is no part of the show.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, BuildDir);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        return run;
    }
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    run.Ended = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.CpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    return run;
}

// The show's virtual length in seconds: the time of the trace's last event, "exit 0".
double VirtualSeconds(const std::vector<std::string>& keys) {
    std::vector<std::string> args = keys;
    args.insert(args.end(), {"--trace", TracePath});
    if (!RunShow(args).Ended) {
        return 0;
    }
    std::ifstream trace(TracePath);
    std::string line, last;
    while (std::getline(trace, line)) {
        last = line;
    }
    std::remove(TracePath);
    return last.empty() ? 0 : std::stod(last) / 1e6;
}

void Show(benchmark::State& state, std::vector<std::string> keys, bool traced) {
    const double length = VirtualSeconds(keys);
    if (length <= 0) {
        state.SkipWithError("the capture tool did not run the show to its end: build it first");
        return;
    }
    std::vector<std::string> args = keys;
    if (traced) {
        args.insert(args.end(), {"--trace", TracePath});
    }
    double cpu = 0;
    for (auto _ : state) {
        const ShowRun run = RunShow(args);
        if (!run.Ended) {
            state.SkipWithError("the show ended with an error");
            break;
        }
        state.SetIterationTime(run.CpuSeconds);
        cpu += run.CpuSeconds;
    }
    if (traced) {
        std::remove(TracePath);
    }
    const double perRun = cpu / static_cast<double>(state.iterations());
    state.counters["virtual_s"] = length;
    state.counters["cpu_us_per_virtual_s"] = perRun / length * 1e6;
    state.counters["x_real_time"] = length / perRun;
}

const std::vector<std::string> WithMusic = {};                             // y,5,space*5,esc
const std::vector<std::string> WithoutMusic = {"--keys", "n,space*5,esc"}; // no module loaded

// Single runs, repeated: the median is the figure, as timing the tool by hand would give.
void Register(const char* name, const std::vector<std::string>& keys, bool traced,
              int repetitions) {
    benchmark::RegisterBenchmark(name, Show, keys, traced)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
}

const bool Registered = [] {
    Register("Show/music", WithMusic, false, 15);
    Register("Show/no_music", WithoutMusic, false, 15);
    Register("Show/music_traced", WithMusic, true, 3);
    return true;
}();

} // namespace
