#include "maker/cli/interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace maker {

namespace {

constexpr size_t MaxPath = 4096, MaxFiles = 8;
// Plain arrays the handler reads without allocating; Armed says they are whole.
char Work[MaxPath];
char Paths[MaxFiles][MaxPath];
size_t PathCount = 0;
volatile sig_atomic_t Armed = 0;

void OnInterrupt(int) {
    if (Armed) {
        for (size_t i = 0; i < PathCount; ++i) {
            unlink(Paths[i]);
        }
        rmdir(Work);
    }
    _exit(130);
}

void Copy(char* to, const std::string& from) {
    size_t n = from.size() < MaxPath - 1 ? from.size() : MaxPath - 1;
    std::memcpy(to, from.data(), n);
    to[n] = '\0';
}

} // namespace

void RemoveOnInterrupt(const std::string& work, const std::vector<std::string>& files) {
    Armed = 0;
    Copy(Work, work);
    PathCount = 0;
    for (const std::string& f : files) {
        if (PathCount < MaxFiles) {
            Copy(Paths[PathCount++], work + "/" + f);
        }
    }
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
    Armed = 1;
}

void KeepOnInterrupt() {
    Armed = 0;
}

} // namespace maker
