// The event trace: one line per event, flushed line by line so that a run that dies still
// leaves every event up to its end.
#include "platform/trace.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/host.h"
#include "platform/vga.h"

namespace {

FILE* TraceFile = nullptr;

// Lines behind a refresh whose digest is still being computed. The queue is bounded, so a
// run never holds more than a few thousand lines back.
struct WaitingLine {
    uint64_t Time;
    std::string Text;
    bool Later = false;
    std::shared_future<std::string> Suffix;
};
std::deque<WaitingLine> Waiting;
constexpr size_t MaxWaiting = 4096;

void Write(uint64_t time, const std::string& text) {
    std::fprintf(TraceFile, "%llu %s\n", static_cast<unsigned long long>(time), text.c_str());
}

// Writes the waiting lines whose text is known, in order; with ALL, waits for every one.
void Drain(bool all) {
    while (!Waiting.empty()) {
        WaitingLine& line = Waiting.front();
        if (line.Later) {
            bool ready = line.Suffix.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
            if (!ready && !all && Waiting.size() < MaxWaiting) {
                return;
            }
            line.Text += line.Suffix.get();
        }
        Write(line.Time, line.Text);
        Waiting.pop_front();
    }
}

// The video memory of the last vram event and its digest: most events between two waits
// leave memory alone, and comparing is far cheaper than hashing 320 KiB again.
std::vector<uint8_t> LastVram;
std::string LastVramDigest;

constexpr size_t VramBytes = sizeof(Vga.Linear) + sizeof(Vga.Planes);

} // namespace

bool TraceOpen(const std::string& path) {
    TraceClose();
    TraceFile = std::fopen(path.c_str(), "w");
    if (!TraceFile) {
        return false;
    }
    std::setvbuf(TraceFile, nullptr, _IOLBF, 1 << 16);
    LastVram.clear();
    LastVramDigest.clear();
    return true;
}

void TraceClose() {
    if (TraceFile) {
        Drain(true);
        std::fclose(TraceFile);
        TraceFile = nullptr;
    }
}

bool TraceEnabled() {
    return TraceFile != nullptr;
}

void TraceEvent(const std::string& event) {
    if (!TraceFile) {
        return;
    }
    if (Waiting.empty()) {
        Write(HostMicros(), event);
        return;
    }
    Waiting.push_back({HostMicros(), event, false, {}});
    Drain(false);
}

void TraceEventLater(const std::string& prefix, std::shared_future<std::string> suffix) {
    if (!TraceFile) {
        return;
    }
    Waiting.push_back({HostMicros(), prefix, true, std::move(suffix)});
    Drain(false);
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
        LastVramDigest = Sha256Hex(LastVram.data(), LastVram.size());
    }
    TraceEvent("vram " + LastVramDigest);
}
