/*
 * Points file descriptor 2 at a memory file, so that writes from C streams and raw calls alike
 * land there, until Release points it back and optionally replays them.
 */
#include "hosts/sdl/held_stderr.h"

#include <sys/mman.h>
#include <unistd.h>

HeldStderr::HeldStderr() {
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    // Kept in memory: a full /tmp must not let the noise through.
    int fd = ::memfd_create("held-stderr", MFD_CLOEXEC);
    held_ = fd >= 0 ? ::fdopen(fd, "w+") : nullptr;
    if (fd >= 0 && !held_) {
        ::close(fd);
    }
    if (saved_ >= 0 && held_) {
        ::dup2(::fileno(held_), STDERR_FILENO);
    }
}

void HeldStderr::Release(bool passOn) {
    if (saved_ < 0 && !held_) {
        return;
    }
    // Text still buffered has to go to the memory file before descriptor 2 changes back.
    std::fflush(stderr);
    if (saved_ >= 0 && held_) {
        ::dup2(saved_, STDERR_FILENO);
    }
    if (saved_ >= 0) {
        ::close(saved_);
        saved_ = -1;
    }
    if (held_) {
        if (passOn) {
            // The writes left the shared file offset at the end.
            std::rewind(held_);
            char buffer[4096];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, held_)) > 0) {
                std::fwrite(buffer, 1, n, stderr);
            }
            std::fflush(stderr);
        }
        std::fclose(held_);
        held_ = nullptr;
    }
}
