#include "hosts/headless/capture/video.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "hosts/headless/interrupts.h"

extern char** environ;

namespace {

constexpr int AudioRate = 48000; // what video players and sites expect

// Runs ffmpeg with ARGS (after the program name). INPUT, when not negative, becomes its
// standard input; its standard output is dropped, its error output goes to LOG. It runs in a
// process group of its own, so that a Ctrl+C on the terminal reaches only the tool, which
// then stops it itself and knows why it stopped. Returns the child's pid or -1.
pid_t SpawnFfmpeg(const std::vector<std::string>& args, int input, int log) {
    std::vector<std::string> copy = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error"};
    copy.insert(copy.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) {
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    // ffmpeg's own console output would mix with the program's console lines.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (log >= 0) {
        posix_spawn_file_actions_adddup2(&actions, log, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    int error = posix_spawnp(&pid, "ffmpeg", &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// Waits for ffmpeg to end; an interrupt stops it first. True when it ended with status 0.
bool WaitFor(pid_t pid) {
    bool stopped = false;
    int status = 0;
    for (;;) {
        if (!stopped && CaptureInterrupted()) {
            ::kill(pid, SIGTERM);
            stopped = true;
        }
        if (::waitpid(pid, &status, 0) == pid) {
            break;
        }
        if (errno != EINTR) {
            return false;
        }
    }
    return !stopped && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ffmpeg's messages are kept in memory: the disk they would go to may be the full one.
int NewLog() {
    return ::memfd_create("ffmpeg-messages", MFD_CLOEXEC);
}

// True when PATH is a WAV with at least one sample frame behind its 44-byte header.
bool HasSamples(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && st.st_size > 44;
}

std::string Rate(FrameRate rate) {
    return std::to_string(rate.Num) + "/" + std::to_string(rate.Den);
}

// Microseconds from the first frame to the start of frame N, rounded to the nearest.
uint64_t FrameMicros(uint64_t n, FrameRate rate) {
    unsigned __int128 us = static_cast<unsigned __int128>(n) * rate.Den * 1000000;
    return static_cast<uint64_t>((us + rate.Num / 2) / rate.Num);
}

uint64_t FrameSamples(uint64_t n, FrameRate rate) {
    unsigned __int128 s = static_cast<unsigned __int128>(n) * rate.Den * AudioRate;
    return static_cast<uint64_t>((s + rate.Num / 2) / rate.Num);
}

} // namespace

bool VideoFormatFor(const std::string& path, VideoFormat& format) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return false;
    }
    std::string ext = path.substr(dot + 1);
    for (char& c : ext) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (ext == "mp4" || ext == "mov" || ext == "m4v") {
        format = {VideoCodec::H264, true};
    } else if (ext == "mkv") {
        format = {VideoCodec::H264, false};
    } else if (ext == "webm") {
        format = {VideoCodec::Vp9, false};
    } else {
        return false;
    }
    return true;
}

bool FfmpegFound() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) {
            end = dirs.size();
        }
        std::string dir = dirs.substr(start, end - start);
        std::string file = (dir.empty() ? "." : dir) + "/ffmpeg";
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(file.c_str(), X_OK) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::string FfmpegReason(int log) {
    std::string text;
    char buffer[4096];
    ssize_t n;
    for (off_t at = 0; log >= 0 && (n = ::pread(log, buffer, sizeof buffer, at)) > 0; at += n) {
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() > (1 << 16)) {
            break;
        }
    }
    // ffmpeg words a failed system call as the C library does: look for those words first.
    for (int error : {ENOSPC, EFBIG, EDQUOT, EROFS, EACCES, EPERM, ENOENT, ENOTDIR, EISDIR,
                      ENAMETOOLONG, EIO, ENOMEM, EMFILE, ENFILE}) {
        if (text.find(std::strerror(error)) != std::string::npos) {
            return std::strerror(error);
        }
    }
    // Otherwise its last line of error, the file names and decorations as ffmpeg has them.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    size_t line = text.find_last_of("\r\n");
    std::string last = line == std::string::npos ? text : text.substr(line + 1);
    return last.empty() ? "ffmpeg ended with an error" : "ffmpeg: " + last;
}

bool SegmentEncoder::Start(const std::string& path, const VideoFormat& format, int width,
                           int height, FrameRate rate) {
    Abandon();
    path_ = path;
    if (log_ < 0) {
        log_ = NewLog();
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    // A pipe that holds a whole frame or most of one: fewer switches between the two sides.
    ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    // Several pieces are encoded at once; each encoder takes a share of the cores.
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::string threads = std::to_string(std::max(2u, cores / 4));
    std::vector<std::string> args = {
        "-f",         "rawvideo",    "-pixel_format",
        "yuv420p",    "-video_size", std::to_string(width) + "x" + std::to_string(height),
        "-framerate", Rate(rate),    "-i",
        "pipe:0"};
    if (format.Codec == VideoCodec::H264) {
        // Few B-frames' worth of search, a low constant quality: flat colours and hard
        // pixel edges stay clean; the deblocking filter is turned down so that it does not
        // soften them.
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-crf", "14",
                                 "-x264-params", "deblock=-1,-1", "-threads", threads});
    } else {
        args.insert(args.end(),
                    {"-c:v", "libvpx-vp9", "-crf", "20", "-b:v", "0", "-deadline", "realtime",
                     "-cpu-used", "8", "-row-mt", "1", "-threads", threads});
    }
    args.insert(args.end(),
                {"-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709",
                 "-color_trc", "bt709", "-color_range", "tv", "-f", "nut", "-y", path});
    encoder_ = SpawnFfmpeg(args, ends[0], log_);
    ::close(ends[0]);
    if (encoder_ < 0) {
        ::close(ends[1]);
        return false;
    }
    pipe_ = ends[1];
    return true;
}

bool SegmentEncoder::Write(const uint8_t* yuv, size_t size) {
    size_t done = 0;
    while (pipe_ >= 0 && done < size) {
        ssize_t n = ::write(pipe_, yuv + done, size - done);
        if (n < 0 && errno == EINTR && !CaptureInterrupted()) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return pipe_ >= 0;
}

void SegmentEncoder::EndInput() {
    if (pipe_ >= 0) {
        ::close(pipe_);
        pipe_ = -1;
    }
}

bool SegmentEncoder::Finish() {
    EndInput();
    if (encoder_ < 0) {
        return false;
    }
    bool ok = WaitFor(encoder_);
    encoder_ = -1;
    if (!ok) {
        ::unlink(path_.c_str());
    }
    return ok;
}

std::string SegmentEncoder::Reason() const {
    return FfmpegReason(log_);
}

void SegmentEncoder::Abandon() {
    if (pipe_ >= 0) {
        ::close(pipe_);
        pipe_ = -1;
    }
    if (encoder_ >= 0) {
        // The piece is thrown away: ffmpeg need not finish it.
        ::kill(encoder_, SIGTERM);
        WaitFor(encoder_);
        encoder_ = -1;
        ::unlink(path_.c_str());
    }
}

SegmentEncoder::~SegmentEncoder() {
    Abandon();
    if (log_ >= 0) {
        ::close(log_);
    }
}

bool AssembleVideo(const std::vector<std::string>& segments, const std::vector<uint64_t>& frames,
                   FrameRate rate, const VideoFormat& format, const std::string& audio,
                   int64_t audioOffset, const std::string& output, std::string& reason) {
    // The pieces joined as they are. Each one's length is given, in microseconds rounded so
    // that their sum stays the exact start of the next, so every frame keeps its time stamp.
    std::string list = output + ".pieces.txt";
    FILE* file = std::fopen(list.c_str(), "w");
    if (!file) {
        reason = std::strerror(errno);
        return false;
    }
    std::fprintf(file, "ffconcat version 1.0\n");
    uint64_t total = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        uint64_t from = FrameMicros(total, rate);
        total += frames[i];
        uint64_t to = FrameMicros(total, rate);
        // Names are read relative to the list, which lies beside the pieces; a quote is
        // closed, escaped and opened again.
        std::string name = segments[i].substr(segments[i].rfind('/') + 1), quoted;
        for (char c : name) {
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        std::fprintf(file, "file '%s'\nduration %llu.%06llu\n", quoted.c_str(),
                     static_cast<unsigned long long>((to - from) / 1000000),
                     static_cast<unsigned long long>((to - from) % 1000000));
    }
    bool written = !std::ferror(file);
    written = std::fclose(file) == 0 && written;
    if (!written) {
        reason = std::strerror(errno ? errno : EIO);
    }

    uint64_t samples = FrameSamples(total, rate);
    std::vector<std::string> args = {"-f", "concat", "-safe", "0", "-i", list};
    std::string music = "[1:a]aresample=" + std::to_string(AudioRate);
    if (HasSamples(audio)) {
        args.insert(args.end(), {"-i", audio});
        int64_t at = audioOffset * AudioRate / 1000000;
        if (at > 0) {
            music += ",adelay=delays=" + std::to_string(at) + "S:all=1";
        } else if (at < 0) {
            music += ",atrim=start_sample=" + std::to_string(-at) + ",asetpts=PTS-STARTPTS";
        }
    } else {
        // No music in this run: a silent track, so that the file is like every other video.
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "anullsrc=r=" + std::to_string(AudioRate) + ":cl=stereo"});
    }
    music += ",apad=whole_len=" + std::to_string(samples) +
             ",atrim=end_sample=" + std::to_string(samples) + "[a]";
    args.insert(args.end(),
                {"-filter_complex", music, "-map", "0:v", "-map", "[a]", "-c:v", "copy"});
    if (format.Codec == VideoCodec::H264) {
        args.insert(args.end(), {"-c:a", "aac", "-b:a", "192k"});
    } else {
        args.insert(args.end(), {"-c:a", "libopus", "-b:a", "160k"});
    }
    if (format.FastStart) {
        args.insert(args.end(), {"-movflags", "+faststart"});
    }
    args.insert(args.end(), {"-y", output});
    int log = written ? NewLog() : -1;
    pid_t mux = written ? SpawnFfmpeg(args, -1, log) : -1;
    bool ok = mux >= 0 && WaitFor(mux);
    if (written && !ok) {
        reason = mux < 0 ? "ffmpeg cannot be started" : FfmpegReason(log);
    }
    if (log >= 0) {
        ::close(log);
    }
    ::unlink(list.c_str());
    return ok;
}
