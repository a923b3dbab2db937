#include "hosts/headless/capture/workers.h"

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
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "hosts/headless/interrupts.h"

namespace {

constexpr int RecordingFailed = 74;
constexpr int MaxWorkers = 8;

void Say(const std::string& message) {
    std::fprintf(stderr, "tovrainv-capture: %s\n", message.c_str());
}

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

// A frame's file, or one being written: "000001.png", ".000001.png.part".
bool IsFrameName(const std::string& name) {
    std::string core = name;
    if (core.size() > 6 && core[0] == '.' && core.compare(core.size() - 5, 5, ".part") == 0) {
        core = core.substr(1, core.size() - 6);
    }
    size_t digits = core.find_first_not_of("0123456789");
    return digits >= 6 && digits != std::string::npos && core.substr(digits) == ".png";
}

// The first frame file in DIR, "" when there is none.
std::string FirstFrameIn(const std::string& dir) {
    std::string first;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        std::string name = entry.path().filename().string();
        if (IsFrameName(name) && (first.empty() || name < first)) {
            first = name;
        }
    }
    return first;
}

// Reads what a worker said (at most a few lines' worth) from its message file.
std::string ReadMessages(int fd) {
    std::string text;
    char buffer[4096];
    ssize_t n = fd >= 0 ? ::pread(fd, buffer, sizeof buffer, 0) : 0;
    if (n > 0) {
        text.assign(buffer, static_cast<size_t>(n));
    }
    return text;
}

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", s);
    return text;
}

} // namespace

// What the workers and the tool share: the frames each has written and its run's length.
struct Shared {
    std::atomic<uint64_t> Written[MaxWorkers];
    std::atomic<uint64_t> Refreshes[MaxWorkers];
};

CaptureRecording::~CaptureRecording() {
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
        // The directories made here go again when the recording fails.
        std::error_code error;
        for (std::filesystem::path dir = request.FramesDir;
             !dir.empty() && !std::filesystem::exists(dir, error); dir = dir.parent_path()) {
            MadeDirs.push_back(dir.string());
            if (dir.parent_path() == dir) {
                break;
            }
        }
        std::filesystem::create_directories(request.FramesDir, error);
        int reason = error.value();
        if (!reason && !std::filesystem::is_directory(request.FramesDir, error)) {
            reason = ENOTDIR;
        }
        if (!reason && ::access(request.FramesDir.c_str(), W_OK) != 0) {
            reason = errno;
        }
        if (reason) {
            Say("cannot write the frames into " + request.FramesDir + ": " + std::strerror(reason));
            return RecordingFailed;
        }
        // A shorter run would leave the older run's later frames beside its own, and a
        // failed one would take the older frames with it: frames go into a directory of
        // their own.
        std::string older = FirstFrameIn(request.FramesDir);
        if (!older.empty()) {
            Say("--frames " + request.FramesDir + " already holds frames (" + older +
                ", ...); remove them or name another directory");
            return RecordingFailed;
        }
        FramesStarted = true;
    }
    // The work space: beside the video, so that the finished file is renamed into place, or
    // inside the frames directory.
    std::string base = request.VideoPath.empty()
                           ? request.FramesDir + "/.tovrainv-capture"
                           : DirectoryOf(request.VideoPath) + "/." + NameOf(request.VideoPath);
    std::string pattern = base + ".XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        Say((request.VideoPath.empty() ? "cannot write the frames into " + request.FramesDir
                                       : "cannot write the video " + request.VideoPath) +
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
    recording.VideoName = request.VideoPath;
    recording.Format = Format;
    recording.Shares = Workers;
    SegmentFrames = SegmentLength(recording);

    std::vector<int> readEnds;
    for (int i = 0; i < Workers; ++i) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            Say("no pipe for the recording's workers: " + std::string(std::strerror(errno)));
            return RecordingFailed;
        }
        readEnds.push_back(ends[0]);
        ResultPipes.push_back(ends[1]);
        // What a worker has to say is kept in memory: the disk may be the full one.
        Messages.push_back(::memfd_create("worker-messages", MFD_CLOEXEC));
    }
    std::fflush(nullptr);
    for (int i = 0; i < Workers; ++i) {
        pid_t pid = ::fork();
        if (pid < 0) {
            Say("cannot start the recording's workers: " + std::string(std::strerror(errno)));
            return RecordingFailed;
        }
        if (pid == 0) {
            // The tool's handlers stay: an interrupted worker stops its encoders and waits for
            // them before it ends.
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
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            recording.Share = i;
            recording.ErrorFd = Messages[i] >= 0 ? Messages[i] : quiet;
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
    std::_Exit(recorded ? 0 : RecordingFailed);
}

bool CaptureRecording::WaitForWorkers(uint64_t frames, bool quiet) {
    bool progress = ::isatty(2) != 0;
    double length = static_cast<double>(frames) * Request.Rate.Den / Request.Rate.Num;
    std::vector<int> statuses(Pids.size(), -1);
    size_t running = Pids.size(), failed = Pids.size();
    while (running > 0 && !CaptureInterrupted()) {
        for (size_t i = 0; i < Pids.size(); ++i) {
            int status = 0;
            if (statuses[i] < 0 && ::waitpid(Pids[i], &status, WNOHANG) == Pids[i]) {
                statuses[i] = status;
                Pids[i] = -1;
                --running;
                bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                if (!ok && failed == Pids.size()) {
                    failed = i;
                    // The recording is lost already: the others need not finish their share.
                    for (size_t j = 0; j < Pids.size(); ++j) {
                        if (statuses[j] == -1) {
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
    if (CaptureInterrupted()) {
        return false;
    }
    Pids.clear();
    if (failed < statuses.size() && !quiet) {
        // The first failing worker's message tells what went wrong.
        std::string said = ReadMessages(Messages[failed]);
        int status = statuses[failed];
        if (!said.empty()) {
            std::fputs(said.c_str(), stderr);
        } else if (WIFSIGNALED(status)) {
            Say("a recording worker was killed (" + std::string(strsignal(WTERMSIG(status))) +
                "); nothing was written");
        } else {
            Say("a recording worker ended with status " + std::to_string(WEXITSTATUS(status)) +
                " and gave no reason; nothing was written");
        }
    }
    return failed == statuses.size();
}

bool CaptureRecording::Finish(uint64_t refreshes, const std::string& audio, uint64_t audioStart,
                              bool musicOk) {
    for (int fd : ResultPipes) {
        ::close(fd);
    }
    ResultPipes.clear();
    uint64_t frames =
        FramesUpTo(refreshes + (Request.VideoPath.empty() ? 0 : HoldRefreshes), Request.Rate);
    // A failure of the tool's own run has been told already; the workers' would repeat it.
    bool ok = WaitForWorkers(frames, !musicOk) && musicOk;
    for (int i = 0; ok && i < Workers; ++i) {
        if (Board->Refreshes[i] != refreshes) {
            Say("the recording's workers saw another run than the tool; nothing was written");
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
        std::string reason;
        ok = AssembleVideo(segments, counts, Request.Rate, Format, audio, offset, finished, reason);
        if (ok) {
            Finished = finished;
        } else if (!CaptureInterrupted()) {
            Say("cannot write the video " + Request.VideoPath + ": " + reason);
        }
    }
    return ok && !CaptureInterrupted();
}

bool CaptureRecording::PutInPlace() {
    if (!Finished.empty() && std::rename(Finished.c_str(), Request.VideoPath.c_str()) != 0) {
        Say("cannot write the video " + Request.VideoPath + ": " + std::strerror(errno));
        return false;
    }
    Finished.clear();
    FramesStarted = false; // the frames are the run's result now
    MadeDirs.clear();
    return true;
}

void CaptureRecording::Abandon() {
    for (int fd : ResultPipes) {
        ::close(fd);
    }
    ResultPipes.clear();
    // Every worker is gone before this returns; each waits for its own encoders first.
    for (pid_t pid : Pids) {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
        }
    }
    for (pid_t pid : Pids) {
        while (pid > 0 && ::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    Pids.clear();
    std::error_code error;
    if (FramesStarted) {
        for (const auto& entry : std::filesystem::directory_iterator(Request.FramesDir, error)) {
            if (IsFrameName(entry.path().filename().string())) {
                std::filesystem::remove(entry.path(), error);
            }
        }
        FramesStarted = false;
    }
    if (!TempDir.empty()) {
        std::filesystem::remove_all(TempDir, error);
        TempDir.clear();
    }
    // Directories made for the frames, deepest first; one that holds anything else stays.
    for (const std::string& dir : MadeDirs) {
        ::rmdir(dir.c_str());
    }
    MadeDirs.clear();
    for (int fd : Messages) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Messages.clear();
    if (Board) {
        ::munmap(Board, sizeof(Shared));
        Board = nullptr;
    }
}
