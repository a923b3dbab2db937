/*
 * Encodes raw RGB frames by running ffmpeg twice: once during the run for the pictures alone, and
 * once at the end to join them with the music. Start launches the encoder on the read end of a
 * pipe, Write feeds the other end, and Finish closes it, waits for the encoder and runs the second
 * pass. An open Pipe is what counts as running, so Write and Finish return false without a
 * successful Start. Finish and Abandon both reset the pipe and the process id, so a later Abandon,
 * as from the destructor, does nothing.
 */
#include "platform/headless/headless_video.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Runs ffmpeg with ARGS (after the program name); INPUT, when not negative, becomes its
// standard input. Returns the child's pid or -1.
pid_t SpawnFfmpeg(const std::vector<std::string>& args, int input) {
    // The argument pointers lead into program and copy, so both must live, and copy must not grow,
    // until the spawn call returns.
    std::vector<char*> argv;
    std::string program = "ffmpeg";
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (std::string& a : copy) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) {
        // The pipe ends are close-on-exec; the duplicate at descriptor 0 is not, so it is the one
        // ffmpeg keeps.
        posix_spawn_file_actions_adddup2(&actions, input, 0);
        posix_spawn_file_actions_addclose(&actions, input);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    // ffmpeg's own console output would mix with the program's console lines.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int error = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

bool WaitFor(pid_t pid) {
    int status = 0;
    // A signal can interrupt the wait, so only another error ends it without a status.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// True when PATH is a WAV with at least one sample frame behind its 44-byte header.
bool HasSamples(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && st.st_size > 44;
}

} // namespace

bool HeadlessVideo::Start(const std::string& path, int width, int height) {
    Abandon();
    Path = path;
    Part = path + ".pictures.mkv";
    int ends[2];
    // Close-on-exec keeps the write end out of ffmpeg. If the encoder inherited it, closing Pipe
    // would not end its input and Finish would wait forever.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "tovrainv-capture: no pipe for the video encoder\n");
        return false;
    }
    // 25.175 MHz dot clock, 800 dots x 449 lines a frame.
    std::vector<std::string> args = {"-nostdin",
                                     "-hide_banner",
                                     "-loglevel",
                                     "error",
                                     "-y",
                                     "-f",
                                     "rawvideo",
                                     "-pixel_format",
                                     "rgb24",
                                     "-video_size",
                                     std::to_string(width) + "x" + std::to_string(height),
                                     "-framerate",
                                     "25175000/359200",
                                     "-i",
                                     "pipe:0",
                                     "-c:v",
                                     "libx264",
                                     "-preset",
                                     "veryfast",
                                     "-crf",
                                     "16",
                                     "-pix_fmt",
                                     "yuv420p",
                                     Part};
    Encoder = SpawnFfmpeg(args, ends[0]);
    ::close(ends[0]);
    if (Encoder < 0) {
        ::close(ends[1]);
        std::fprintf(stderr, "tovrainv-capture: cannot start ffmpeg for %s\n", path.c_str());
        return false;
    }
    Pipe = ends[1];
    return true;
}

bool HeadlessVideo::Write(const uint8_t* rgb, size_t size) {
    size_t done = 0;
    while (Pipe >= 0 && done < size) {
        // A pipe may take only part of a frame, so the loop goes on from the bytes already
        // accepted, and blocks while the encoder is behind.
        ssize_t n = ::write(Pipe, rgb + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return Pipe >= 0;
}

bool HeadlessVideo::Finish(const std::string& audio, uint64_t audioStart) {
    if (Pipe < 0) {
        return false;
    }
    ::close(Pipe);
    Pipe = -1;
    // The pipe has to be closed first: end of input is what makes the encoder complete its file
    // and exit.
    bool ok = WaitFor(Encoder);
    Encoder = -1;
    if (ok) {
        std::vector<std::string> args = {"-nostdin", "-hide_banner", "-loglevel", "error",
                                         "-y",       "-i",           Part};
        if (HasSamples(audio)) {
            char offset[32];
            // The padding keeps the microseconds in place: 2000042 becomes 2.000042, where an
            // unpadded fraction would read 2.42.
            std::snprintf(offset, sizeof offset, "%llu.%06llu",
                          static_cast<unsigned long long>(audioStart / 1000000),
                          static_cast<unsigned long long>(audioStart % 1000000));
            // The offset applies to the input named after it, so it must stand before the audio
            // and leaves the pictures at zero.
            args.insert(args.end(), {"-itsoffset", offset, "-i", audio, "-map", "0:v", "-map",
                                     "1:a", "-c:a", "aac", "-b:a", "192k"});
        }
        args.insert(args.end(), {"-c:v", "copy", Path});
        pid_t mux = SpawnFfmpeg(args, -1);
        // A failed spawn must not reach WaitFor, since waitpid takes -1 as any child.
        ok = mux >= 0 && WaitFor(mux);
    }
    ::unlink(Part.c_str());
    if (!ok) {
        std::fprintf(stderr, "tovrainv-capture: ffmpeg could not write %s\n", Path.c_str());
    }
    return ok;
}

void HeadlessVideo::Abandon() {
    if (Pipe >= 0) {
        ::close(Pipe);
        Pipe = -1;
    }
    if (Encoder >= 0) {
        WaitFor(Encoder);
        Encoder = -1;
        ::unlink(Part.c_str());
    }
}
