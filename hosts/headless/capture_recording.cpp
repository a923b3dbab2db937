#include "hosts/headless/capture_recording.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int RecordingFailed = 74;
// Sizes the arrays in Shared; Start clamps Workers to it, which keeps every worker index in
// bounds.
constexpr int MaxWorkers = 8;

volatile std::sig_atomic_t Interrupted = 0;

void NoteInterrupt(int) {
    Interrupted = 1;
}

void Say(const std::string& message) {
    std::fprintf(stderr, "tovrainv-capture: %s\n", message.c_str());
}

// "a.mp4" gives ".", "/a.mp4" gives "/" and "out/a.mp4" gives "out", so a name can be appended
// after a slash.
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Extension(const std::string& path) {
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? "" : path.substr(dot);
}

std::string WorkerLog(const std::string& dir, int worker) {
    return dir + "/worker-" + std::to_string(worker) + ".log";
}

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

} // namespace

// What the workers and the tool share: the frames each has written and its run's length.
struct Shared {
    // Slot i belongs to worker i: Written is summed for the progress line while it runs, Refreshes
    // is stored once as it ends and compared in Finish.
    std::atomic<uint64_t> Written[MaxWorkers];
    std::atomic<uint64_t> Refreshes[MaxWorkers];
};

bool CaptureInterrupted() {
    return Interrupted != 0;
}

void CaptureCatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

CaptureRecording::~CaptureRecording() {
    // A worker holds a forked copy of this object; cleaning up from there would delete files the
    // tool and the other workers still use.
    if (!IsWorker()) {
        Abandon();
    }
}

std::string CaptureRecording::MusicPath() const {
    return Request.VideoPath.empty() ? "" : TempDir + "/music.wav";
}

int CaptureRecording::Start(const CaptureRecordingRequest& request, HeadlessOptions& options) {
    Request = request;
    Started = std::chrono::steady_clock::now();
    if (!request.VideoPath.empty()) {
        if (!VideoFormatFor(request.VideoPath, Format)) {
            Say("--video takes a .mp4, .mov, .m4v, .mkv or .webm file, not " + request.VideoPath);
            return 64;
        }
        if (!FfmpegFound()) {
            Say("--video needs ffmpeg, which is not on the PATH");
            return RecordingFailed;
        }
    }
    if (!request.FramesDir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(request.FramesDir, error);
        if (!std::filesystem::is_directory(request.FramesDir, error) ||
            ::access(request.FramesDir.c_str(), W_OK) != 0) {
            Say("cannot write the frames into " + request.FramesDir);
            return RecordingFailed;
        }
    }
    // The work space: beside the video, so that the finished file is renamed into place, or
    // inside the frames directory.
    std::string base = request.VideoPath.empty()
                           ? request.FramesDir + "/.tovrainv-capture"
                           : DirectoryOf(request.VideoPath) + "/." + NameOf(request.VideoPath);
    std::string pattern = base + ".XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        Say("cannot write " + (request.VideoPath.empty() ? request.FramesDir : request.VideoPath) +
            ": " + std::strerror(errno));
        return RecordingFailed;
    }
    TempDir = pattern;

    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    Workers = static_cast<int>(std::clamp<unsigned>(cores / 2, 1, MaxWorkers));
    void* board =
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (board == MAP_FAILED) {
        Say("no memory for the recording's workers");
        return RecordingFailed;
    }
    Board = new (board) Shared{};
    RecordingOptions recording;
    recording.Width = request.Width;
    recording.Height = request.Height;
    recording.Prescaled = request.Prescaled;
    recording.Rate = request.Rate;
    recording.FramesDir = request.FramesDir;
    recording.SegmentDir = request.VideoPath.empty() ? "" : TempDir;
    recording.Format = Format;
    recording.Shares = Workers;
    SegmentFrames = SegmentLength(recording);

    std::vector<int> readEnds;
    for (int i = 0; i < Workers; ++i) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            Say("no pipe for the recording's workers");
            return RecordingFailed;
        }
        readEnds.push_back(ends[0]);
        ResultPipes.push_back(ends[1]);
    }
    std::fflush(nullptr);
    for (int i = 0; i < Workers; ++i) {
        pid_t pid = ::fork();
        if (pid < 0) {
            Say("cannot start the recording's workers");
            return RecordingFailed;
        }
        if (pid == 0) {
            std::signal(SIGINT, SIG_DFL);
            std::signal(SIGTERM, SIG_DFL);
            for (int fd : ResultPipes) {
                ::close(fd);
            }
            for (int j = 0; j < Workers; ++j) {
                if (j != i) {
                    ::close(readEnds[j]);
                }
            }
            ResultPipes.clear();
            Pids.clear();
            Worker = i;
            // The run's own output is the tool's to give; what goes wrong in the recording
            // is kept for the tool to tell.
            int quiet = ::open("/dev/null", O_WRONLY);
            int log = ::open(WorkerLog(TempDir, i).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            recording.Share = i;
            recording.ErrorFd = log >= 0 ? log : quiet;
            recording.Written = &Board->Written[i];
            options.Recording = recording;
            options.EchoFd = -1;
            options.EchoResultsIn = readEnds[i];
            options.FrameDigests = false;
            return 0;
        }
        Pids.push_back(pid);
        ::close(readEnds[i]);
    }
    options.EchoResultsOut = ResultPipes;
    return 0;
}

void CaptureRecording::EndWorker(bool recorded, uint64_t refreshes) {
    Board->Refreshes[Worker] = refreshes;
    // _Exit skips destructors, exit handlers and stdio flushing.
    std::_Exit(recorded ? 0 : RecordingFailed);
}

bool CaptureRecording::WaitForWorkers(uint64_t frames) {
    bool progress = ::isatty(2) != 0;
    double length = static_cast<double>(frames) * Request.Rate.Den / Request.Rate.Num;
    std::vector<int> statuses(Pids.size(), -1);
    size_t running = Pids.size(), failed = Pids.size();
    while (running > 0 && !Interrupted) {
        for (size_t i = 0; i < Pids.size(); ++i) {
            int status = 0;
            if (statuses[i] < 0 && ::waitpid(Pids[i], &status, WNOHANG) == Pids[i]) {
                statuses[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
                --running;
                if (statuses[i] != 0 && failed == Pids.size()) {
                    failed = i;
                    // The recording is lost already: the others need not finish their share.
                    for (size_t j = 0; j < Pids.size(); ++j) {
                        if (statuses[j] < 0) {
                            ::kill(Pids[j], SIGTERM);
                        }
                    }
                }
            }
        }
        if (progress) {
            uint64_t written = 0;
            for (int i = 0; i < Workers; ++i) {
                written += Board->Written[i].load(std::memory_order_relaxed);
            }
            double shown = static_cast<double>(written) * Request.Rate.Den / Request.Rate.Num;
            double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
            std::fprintf(stderr, "\rtovrainv-capture: %llu frames, %s of %s, %.1fx real time\033[K",
                         static_cast<unsigned long long>(written), Seconds(shown).c_str(),
                         Seconds(length).c_str(), wall > 0 ? shown / wall : 0.0);
            std::fflush(stderr);
        }
        if (running > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    if (progress) {
        std::fputc('\n', stderr);
    }
    if (Interrupted) {
        return false;
    }
    Pids.clear();
    if (failed < statuses.size()) {
        // The first failing worker's messages tell what went wrong.
        FILE* file = std::fopen(WorkerLog(TempDir, static_cast<int>(failed)).c_str(), "r");
        char line[1024];
        bool said = false;
        while (file && std::fgets(line, sizeof line, file)) {
            std::fputs(line, stderr);
            said = true;
        }
        if (file) {
            std::fclose(file);
        }
        if (!said) {
            Say("a recording worker stopped");
        }
        return false;
    }
    return true;
}

bool CaptureRecording::Finish(uint64_t refreshes, const std::string& audio, uint64_t audioStart,
                              bool musicOk) {
    for (int fd : ResultPipes) {
        ::close(fd);
    }
    ResultPipes.clear();
    uint64_t frames =
        FramesUpTo(refreshes + (Request.VideoPath.empty() ? 0 : HoldRefreshes), Request.Rate);
    bool ok = WaitForWorkers(frames) && musicOk;
    for (int i = 0; ok && i < Workers; ++i) {
        if (Board->Refreshes[i] != refreshes) {
            Say("the recording's workers saw another run than the tool");
            ok = false;
        }
    }
    if (ok && !Request.VideoPath.empty()) {
        std::vector<std::string> segments;
        std::vector<uint64_t> counts;
        for (uint64_t first = 0, j = 0; first < frames; first += SegmentFrames, ++j) {
            segments.push_back(SegmentPath(TempDir, j));
            counts.push_back(std::min(SegmentFrames, frames - first));
        }
        std::string finished = TempDir + "/video" + Extension(Request.VideoPath);
        int64_t offset =
            static_cast<int64_t>(audioStart) - static_cast<int64_t>(RefreshTickMicros(1));
        ok = AssembleVideo(segments, counts, Request.Rate, Format, audio, offset, finished, 2);
        if (!ok) {
            Say("ffmpeg could not write " + Request.VideoPath);
        } else if (std::rename(finished.c_str(), Request.VideoPath.c_str()) != 0) {
            Say("cannot write " + Request.VideoPath + ": " + std::strerror(errno));
            ok = false;
        }
    }
    if (Interrupted) {
        Say("interrupted; the recording was not finished");
    }
    Abandon();
    return ok && !Interrupted;
}

void CaptureRecording::Abandon() {
    for (int fd : ResultPipes) {
        ::close(fd);
    }
    ResultPipes.clear();
    for (pid_t pid : Pids) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    Pids.clear();
    if (!TempDir.empty()) {
        std::error_code error;
        std::filesystem::remove_all(TempDir, error);
        TempDir.clear();
    }
    if (Board) {
        ::munmap(Board, sizeof(Shared));
        Board = nullptr;
    }
}
