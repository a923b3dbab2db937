// The event trace of the headless host: one line per event, "T EVENT FIELDS", T the virtual
// time in microseconds. Only the program's own actions are traced. Everything here is a
// no-op until TraceOpen.
#pragma once

#include <cstddef>
#include <string>

// Called by the capture tool and the tests' headless runs; starts writing the trace to PATH.
// Returns false when it cannot (TraceClose then gives the reason).
bool TraceOpen(const std::string& path);
// Called by the same at the end of a run; flushes and closes. Returns 0, or the errno of the first
// write that failed (no event is written after it, so the file ends short).
int TraceClose();
// True between TraceOpen and TraceClose.
extern bool TraceWriting;
// Called by the stand-ins, on every port write among others; true while a trace is written.
inline bool TraceEnabled() {
    return TraceWriting;
}
// Called by the stand-ins; writes "T EVENT" with T = HostMicros().
void TraceEvent(const std::string& event);
// Called by the stand-ins before every wait, upload, key and mode event: "vram SHA256" of the
// 64 KiB linear buffer followed by planes 0..3.
void TraceVram();
