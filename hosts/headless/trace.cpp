// The event trace: one line per event, flushed line by line so that a run that dies still
// leaves every event up to its end (in the capture tool, under the trace's hidden temporary
// name: only a finished run's trace is renamed into place). A failed write is remembered,
// and nothing is written after it, so that the run can say so rather than leave a trace
// with holes.
#include "machine/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hosts/headless/digest.h"
#include "machine/host.h"
#include "machine/vga.h"

namespace {

FILE* TraceFile = nullptr;
int TraceError = 0; // of the first write that failed; nothing is written after it

void Write(uint64_t time, const std::string& text) {
    if (TraceError) {
        return;
    }
    errno = 0;
    if (std::fprintf(TraceFile, "%llu %s\n", static_cast<unsigned long long>(time), text.c_str()) <
            0 ||
        std::ferror(TraceFile)) {
        TraceError = errno ? errno : EIO;
    }
}

// The video memory of the last vram event and its digest: most events between two waits
// leave memory alone, and comparing is far cheaper than hashing 320 KiB again.
std::vector<uint8_t> LastVram;
std::string LastVramDigest;

constexpr size_t VramBytes = sizeof(Vga.Linear) + sizeof(Vga.Planes);

// The digest is of the linear view followed by planes 0 to 3 each whole, whatever the order
// in which the adapter keeps their bytes.
std::string VramDigest() {
    std::vector<uint8_t> bytes(Vga.Linear, Vga.Linear + sizeof Vga.Linear);
    bytes.resize(VramBytes);
    uint8_t* planes = bytes.data() + sizeof Vga.Linear;
    for (int p = 0; p < 4; ++p) {
        for (uint32_t offset = 0; offset < 65536; ++offset) {
            planes[p * 65536 + offset] = Vga.Planes[PlaneByte(p, offset)];
        }
    }
    return Sha256Hex(bytes.data(), bytes.size());
}

} // namespace

bool TraceWriting = false;

bool TraceOpen(const std::string& path) {
    TraceClose();
    TraceError = 0;
    TraceFile = std::fopen(path.c_str(), "w");
    if (!TraceFile) {
        TraceError = errno;
        return false;
    }
    std::setvbuf(TraceFile, nullptr, _IOLBF, 1 << 16);
    TraceWriting = true;
    LastVram.clear();
    LastVramDigest.clear();
    return true;
}

int TraceClose() {
    if (TraceFile) {
        errno = 0;
        if (std::fclose(TraceFile) != 0 && !TraceError) {
            TraceError = errno ? errno : EIO;
        }
        TraceFile = nullptr;
        TraceWriting = false;
    }
    int error = TraceError;
    TraceError = 0;
    return error;
}

void TraceEvent(const std::string& event) {
    if (TraceFile) {
        Write(HostMicros(), event);
    }
}

void TraceVram() {
    if (!TraceFile) {
        return;
    }
    bool same =
        LastVram.size() == VramBytes &&
        std::memcmp(LastVram.data(), Vga.Linear, sizeof(Vga.Linear)) == 0 &&
        std::memcmp(LastVram.data() + sizeof(Vga.Linear), Vga.Planes, sizeof(Vga.Planes)) == 0;
    if (!same) {
        LastVram.resize(VramBytes);
        std::memcpy(LastVram.data(), Vga.Linear, sizeof(Vga.Linear));
        std::memcpy(LastVram.data() + sizeof(Vga.Linear), Vga.Planes, sizeof(Vga.Planes));
        LastVramDigest = VramDigest();
    }
    TraceEvent("vram " + LastVramDigest);
}
