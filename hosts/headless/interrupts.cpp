#include "hosts/headless/interrupts.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t Interrupted = 0;

void NoteInterrupt(int) {
    Interrupted = 1;
}

} // namespace

void CaptureCatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // a blocked write or wait returns EINTR and looks at the flag
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool CaptureInterrupted() {
    return Interrupted != 0;
}
