// The trace of a host that writes none (the window, the browser page): the stand-ins call
// these on their way and nothing happens, so such a host needs neither the digest nor a file.
#include "machine/trace.h"

bool TraceWriting = false;

bool TraceOpen(const std::string&) {
    return false;
}

int TraceClose() {
    return 0;
}

void TraceEvent(const std::string&) {}

void TraceVram() {}
