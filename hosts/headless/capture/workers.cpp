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

#include "hosts/headless/capture/exit_status.h"
#include "hosts/headless/interrupts.h"

namespace {

constexpr int MaxWorkers = 8;

void Say(const std::string& message) {
    std::fprintf(stderr, "tovrainv-capture: %s\n", message.c_str());
}

namespace fs = std::filesystem;

// The extension as the video's name gives it, from the last dot of its file name: ".mp4"
// even for a file named ".mp4", as VideoFormatFor reads it.
std::string Extension(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot);
}

// The directory the video goes into: "." for a name without one.
fs::path DirectoryOf(const std::string& path) {
    fs::path dir = fs::path(path).parent_path();
    return dir.empty() ? "." : dir;
}

// Reads the int a console line's result is, as the tool's run wrote it; EPIPE when the tool
// is gone (this run stops too).
int ReadResult(int fd) {
    int32_t value = 0;
    size_t got = 0;
    while (got < sizeof value) {
        ssize_t n = ::read(fd, reinterpret_cast<char*>(&value) + got, sizeof value - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return EPIPE;
        }
        got += static_cast<size_t>(n);
    }
    return value;
}

// Hands a console line's RESULT to every worker.
void WriteResult(const std::vector<int>& fds, int result) {
    int32_t value = result;
    for (int fd : fds) {
        const char* bytes = reinterpret_cast<const char*>(&value);
        size_t done = 0;
        while (done < sizeof value) {
            ssize_t n = ::write(fd, bytes + done, sizeof value - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                break; // a worker that is gone has failed already; the wait tells of it
            }
            done += static_cast<size_t>(n);
        }
    }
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
    return request_.VideoPath.empty() ? "" : tempDir_ + "/music.wav";
}

int CaptureRecording::Start(const CaptureRecordingRequest& request, HeadlessOptions& options) {
    request_ = request;
    started_ = std::chrono::steady_clock::now();
    if (int status = CheckOutputs()) {
        return status;
    }
    if (int status = MakeWorkspace()) {
        return status;
    }
    return ForkWorkers(options);
}

int CaptureRecording::CheckOutputs() {
    if (!request_.VideoPath.empty()) {
        if (!VideoFormatFor(request_.VideoPath, format_)) {
            Say("--video takes a .mp4, .mov, .m4v, .mkv or .webm file, not " + request_.VideoPath);
            return BadUsage;
        }
        if (!FfmpegFound()) {
            Say("--video needs ffmpeg, which is not on the PATH");
            return OutputFailed;
        }
    }
    if (request_.FramesDir.empty()) {
        return 0;
    }
    // The directories made here go again when the recording fails.
    std::error_code error;
    for (fs::path dir = request_.FramesDir; !dir.empty() && !fs::exists(dir, error);
         dir = dir.parent_path()) {
        madeDirs_.push_back(dir.string());
        if (dir.parent_path() == dir) {
            break;
        }
    }
    fs::create_directories(request_.FramesDir, error);
    int reason = error.value();
    if (!reason && !fs::is_directory(request_.FramesDir, error)) {
        reason = ENOTDIR;
    }
    if (!reason && ::access(request_.FramesDir.c_str(), W_OK) != 0) {
        reason = errno;
    }
    if (reason) {
        Say("cannot write the frames into " + request_.FramesDir + ": " + std::strerror(reason));
        return OutputFailed;
    }
    // A shorter run would leave the older run's later frames beside its own, and a failed one
    // would take the older frames with it: frames go into a directory of their own.
    std::string older = FirstFrameIn(request_.FramesDir);
    if (!older.empty()) {
        Say("--frames " + request_.FramesDir + " already holds frames (" + older +
            ", ...); remove them or name another directory");
        return OutputFailed;
    }
    framesStarted_ = true;
    return 0;
}

// The work space: beside the video, so that the finished file is renamed into place, or
// inside the frames directory.
int CaptureRecording::MakeWorkspace() {
    const std::string& video = request_.VideoPath;
    const std::string name = fs::path(video).filename().string();
    fs::path base = video.empty() ? fs::path(request_.FramesDir) / ".tovrainv-capture"
                                  : DirectoryOf(video) / ("." + name);
    std::string pattern = base.string() + ".XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        Say((video.empty() ? "cannot write the frames into " + request_.FramesDir
                           : "cannot write the video " + video) +
            ": " + std::strerror(errno));
        return OutputFailed;
    }
    tempDir_ = pattern;
    return 0;
}

int CaptureRecording::ForkWorkers(HeadlessOptions& options) {
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    workers_ = static_cast<int>(std::clamp<unsigned>(cores / 2, 1, MaxWorkers));
    void* board =
        ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (board == MAP_FAILED) {
        Say("no memory for the recording's workers");
        return OutputFailed;
    }
    board_ = new (board) Shared{};
    RecordingOptions recording;
    recording.Width = request_.Width;
    recording.Height = request_.Height;
    recording.Prescaled = request_.Prescaled;
    recording.Rate = request_.Rate;
    recording.FramesDir = request_.FramesDir;
    recording.SegmentDir = request_.VideoPath.empty() ? "" : tempDir_;
    recording.VideoName = request_.VideoPath;
    recording.Format = format_;
    recording.Shares = workers_;
    segmentFrames_ = SegmentLength(recording);

    std::vector<int> readEnds;
    for (int i = 0; i < workers_; ++i) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            Say("no pipe for the recording's workers: " + std::string(std::strerror(errno)));
            return OutputFailed;
        }
        readEnds.push_back(ends[0]);
        resultPipes_.push_back(ends[1]);
        // What a worker has to say is kept in memory: the disk may be the full one.
        messages_.push_back(::memfd_create("worker-messages", MFD_CLOEXEC));
    }
    std::fflush(nullptr);
    for (int i = 0; i < workers_; ++i) {
        pid_t pid = ::fork();
        if (pid < 0) {
            Say("cannot start the recording's workers: " + std::string(std::strerror(errno)));
            return OutputFailed;
        }
        if (pid == 0) {
            for (int j = 0; j < workers_; ++j) {
                if (j != i) {
                    ::close(readEnds[j]);
                }
            }
            BecomeWorker(i, recording, readEnds[i], options);
            // The frames' directory was checked above; one that went since fails the worker.
            return RecorderStart(recording, options.Hooks) ? 0 : OutputFailed;
        }
        pids_.push_back(pid);
        ::close(readEnds[i]);
    }
    // Every console line's result goes to the workers, which repeat this run.
    options.Hooks.ConsoleLine = [pipes = resultPipes_](const std::string&, int result) {
        WriteResult(pipes, result);
        return result;
    };
    return 0;
}

void CaptureRecording::BecomeWorker(int i, RecordingOptions& recording, int results,
                                    HeadlessOptions& options) {
    // The tool's handlers stay: an interrupted worker stops its encoders and waits for them
    // before it ends.
    for (int fd : resultPipes_) {
        ::close(fd);
    }
    resultPipes_.clear();
    pids_.clear();
    worker_ = i;
    // The run's own output is the tool's to give; what goes wrong in the recording is kept
    // for the tool to tell.
    int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    recording.Share = i;
    recording.ErrorFd = messages_[i] >= 0 ? messages_[i] : quiet;
    recording.Written = &board_->Written[i];
    options.EchoFd = -1;
    options.FrameDigests = false;
    // Each console line has the result the tool's line had.
    options.Hooks.ConsoleLine = [results](const std::string&, int) { return ReadResult(results); };
}

void CaptureRecording::EndWorker(bool recorded, uint64_t refreshes) {
    board_->Refreshes[worker_] = refreshes;
    std::_Exit(recorded ? 0 : OutputFailed);
}

bool CaptureRecording::WaitForWorkers(uint64_t frames, bool quiet) {
    bool progress = ::isatty(2) != 0;
    double length = static_cast<double>(frames) * request_.Rate.Den / request_.Rate.Num;
    std::vector<int> statuses(pids_.size(), -1);
    size_t running = pids_.size(), failed = pids_.size();
    while (running > 0 && !CaptureInterrupted()) {
        for (size_t i = 0; i < pids_.size(); ++i) {
            int status = 0;
            if (statuses[i] < 0 && ::waitpid(pids_[i], &status, WNOHANG) == pids_[i]) {
                statuses[i] = status;
                pids_[i] = -1;
                --running;
                bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
                if (!ok && failed == pids_.size()) {
                    failed = i;
                    // The recording is lost already: the others need not finish their share.
                    for (size_t j = 0; j < pids_.size(); ++j) {
                        if (statuses[j] == -1) {
                            ::kill(pids_[j], SIGTERM);
                        }
                    }
                }
            }
        }
        if (progress) {
            uint64_t written = 0;
            for (int i = 0; i < workers_; ++i) {
                written += board_->Written[i].load(std::memory_order_relaxed);
            }
            double shown = static_cast<double>(written) * request_.Rate.Den / request_.Rate.Num;
            double wall =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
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
    pids_.clear();
    if (failed < statuses.size() && !quiet) {
        // The first failing worker's message tells what went wrong.
        std::string said = ReadMessages(messages_[failed]);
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
    for (int fd : resultPipes_) {
        ::close(fd);
    }
    resultPipes_.clear();
    uint64_t frames =
        FramesUpTo(refreshes + (request_.VideoPath.empty() ? 0 : HoldRefreshes), request_.Rate);
    // A failure of the tool's own run has been told already; the workers' would repeat it.
    bool ok = WaitForWorkers(frames, !musicOk) && musicOk;
    for (int i = 0; ok && i < workers_; ++i) {
        if (board_->Refreshes[i] != refreshes) {
            Say("the recording's workers saw another run than the tool; nothing was written");
            ok = false;
        }
    }
    if (ok && !request_.VideoPath.empty()) {
        std::vector<std::string> segments;
        std::vector<uint64_t> counts;
        for (uint64_t first = 0, j = 0; first < frames; first += segmentFrames_, ++j) {
            segments.push_back(SegmentPath(tempDir_, j));
            counts.push_back(std::min(segmentFrames_, frames - first));
        }
        std::string finished = tempDir_ + "/video" + Extension(request_.VideoPath);
        int64_t offset =
            static_cast<int64_t>(audioStart) - static_cast<int64_t>(RefreshTickMicros(1));
        std::string reason;
        ok = AssembleVideo(segments, counts, request_.Rate, format_, audio, offset, finished,
                           reason);
        if (ok) {
            finished_ = finished;
        } else if (!CaptureInterrupted()) {
            Say("cannot write the video " + request_.VideoPath + ": " + reason);
        }
    }
    return ok && !CaptureInterrupted();
}

bool CaptureRecording::PutInPlace() {
    if (!finished_.empty() && std::rename(finished_.c_str(), request_.VideoPath.c_str()) != 0) {
        Say("cannot write the video " + request_.VideoPath + ": " + std::strerror(errno));
        return false;
    }
    finished_.clear();
    framesStarted_ = false; // the frames are the run's result now
    madeDirs_.clear();
    return true;
}

void CaptureRecording::Abandon() {
    for (int fd : resultPipes_) {
        ::close(fd);
    }
    resultPipes_.clear();
    // Every worker is gone before this returns; each waits for its own encoders first.
    for (pid_t pid : pids_) {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
        }
    }
    for (pid_t pid : pids_) {
        while (pid > 0 && ::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pids_.clear();
    std::error_code error;
    if (framesStarted_) {
        for (const auto& entry : std::filesystem::directory_iterator(request_.FramesDir, error)) {
            if (IsFrameName(entry.path().filename().string())) {
                std::filesystem::remove(entry.path(), error);
            }
        }
        framesStarted_ = false;
    }
    if (!tempDir_.empty()) {
        std::filesystem::remove_all(tempDir_, error);
        tempDir_.clear();
    }
    // Directories made for the frames, deepest first; one that holds anything else stays.
    for (const std::string& dir : madeDirs_) {
        ::rmdir(dir.c_str());
    }
    madeDirs_.clear();
    for (int fd : messages_) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    messages_.clear();
    if (board_) {
        ::munmap(board_, sizeof(Shared));
        board_ = nullptr;
    }
}
