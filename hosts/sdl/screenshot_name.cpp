#include "hosts/sdl/screenshot_name.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

std::string ReserveScreenshotName(const std::string& dir, int& next) {
    // Exclusive creation makes the check and the claim one step, so even a second instance
    // saving into the same directory at the same moment gets a name of its own.
    for (int tries = 0; tries < 100000 && next < 100000; ++tries, ++next) {
        char name[32];
        std::snprintf(name, sizeof name, "tovrainv-%04d.png", next);
        std::string path = dir.empty() ? std::string(name) : dir + "/" + name;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
            ++next;
            return path;
        }
        if (errno != EEXIST) {
            return "";
        }
    }
    return "";
}
