// The headless host's audio: the player's source is pulled in step with virtual time, never
// ahead of it, so a recording holds exactly the frames due at each moment of the run.
#include "hosts/headless/headless_audio.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hosts/headless/interrupts.h"
#include "machine/host.h"
#include "machine/modplayer.h"

namespace {

constexpr uint32_t ChunkFrames = 1024;
// A WAV without any music still needs a rate in its header: the highest of the menu.
constexpr uint32_t SilentWavRate = 32000;
constexpr long WavHeaderBytes = 44;

struct Output {
    AudioSource* Source = nullptr;
    uint32_t Rate = 0;
    uint64_t OpenedAt = 0; // virtual microseconds
    uint64_t Rendered = 0; // frames since OpenedAt
    bool Prepared = false; // the source, once the first samples are wanted
};

struct Wav {
    FILE* File = nullptr;
    std::string Path;
    uint32_t Rate = 0; // from the first output opened while the WAV is written
    uint64_t StartMicros = 0;
    uint64_t Frames = 0;
    int Error = 0; // of the first write that failed; nothing is written after it
};

Output Out;
Wav Recording;
HeadlessAudioTap Tap;
std::vector<int16_t> Chunk(ChunkFrames * 2);

void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void Put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

// The canonical 44-byte header of 16-bit stereo PCM.
void WavHeader(uint8_t* h, uint32_t rate, uint64_t frames) {
    uint64_t data = std::min<uint64_t>(frames * 4, 0xFFFFFFFFull - 36);
    std::copy_n("RIFF", 4, h);
    Put32(h + 4, static_cast<uint32_t>(36 + data));
    std::copy_n("WAVEfmt ", 8, h + 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1); // PCM
    Put16(h + 22, 2);
    Put32(h + 24, rate);
    Put32(h + 28, rate * 4);
    Put16(h + 32, 4);
    Put16(h + 34, 16);
    std::copy_n("data", 4, h + 36);
    Put32(h + 40, static_cast<uint32_t>(data));
}

void Record(const int16_t* stereo, uint32_t frames) {
    if (Recording.File && !Recording.Error && Recording.Rate == Out.Rate) {
        // Sample bytes little-endian, as the format has them.
        uint8_t bytes[ChunkFrames * 4];
        for (uint32_t i = 0; i < frames * 2; ++i) {
            Put16(bytes + 2 * i, static_cast<uint16_t>(stereo[i]));
        }
        errno = 0;
        if (std::fwrite(bytes, 4, frames, Recording.File) != frames) {
            Recording.Error = errno ? errno : EIO;
        }
        Recording.Frames += frames;
    }
    if (Tap) {
        Tap(stereo, frames);
    }
}

void FinishWav() {
    if (!Recording.File) {
        return;
    }
    uint8_t header[WavHeaderBytes];
    WavHeader(header, Recording.Rate ? Recording.Rate : SilentWavRate, Recording.Frames);
    errno = 0;
    if (!Recording.Error &&
        (std::fseek(Recording.File, 0, SEEK_SET) != 0 ||
         std::fwrite(header, 1, sizeof header, Recording.File) != sizeof header ||
         std::fflush(Recording.File) != 0)) {
        Recording.Error = errno ? errno : EIO;
    }
    errno = 0;
    if (std::fclose(Recording.File) != 0 && !Recording.Error) {
        Recording.Error = errno ? errno : EIO;
    }
    Recording.File = nullptr;
    if (Recording.Error && !CaptureInterrupted()) {
        std::fprintf(stderr, "tovrainv-capture: cannot write %s: %s\n", Recording.Path.c_str(),
                     std::strerror(Recording.Error));
    }
}

} // namespace

void HeadlessAudioCatchUp() {
    if (!Out.Source) {
        return;
    }
    uint64_t now = HostMicros();
    if (now < Out.OpenedAt) {
        return; // the clock was reset under a forgotten output
    }
    uint64_t due = (now - Out.OpenedAt) * Out.Rate / 1000000;
    if (!Recording.File && !Tap) {
        // Nobody hears a headless run without a recording: keep the count, skip the mixing.
        Out.Rendered = due;
        return;
    }
    if (!Out.Prepared && Out.Rendered < due) {
        Out.Source->Prepare();
        Out.Prepared = true;
    }
    while (Out.Rendered < due) {
        uint32_t frames =
            static_cast<uint32_t>(std::min<uint64_t>(due - Out.Rendered, ChunkFrames));
        Out.Source->Render(Chunk.data(), frames);
        Out.Rendered += frames;
        Record(Chunk.data(), frames);
    }
}

bool HeadlessAudioSetWav(const std::string& path, const std::string& shown) {
    FinishWav();
    Recording = Wav{};
    Recording.File = std::fopen(path.c_str(), "wb");
    if (!Recording.File) {
        Recording.Error = errno;
        return false;
    }
    Recording.Path = shown.empty() ? "the music " + path : shown;
    uint8_t header[WavHeaderBytes];
    WavHeader(header, SilentWavRate, 0);
    if (std::fwrite(header, 1, sizeof header, Recording.File) != sizeof header) {
        Recording.Error = errno ? errno : EIO;
        std::fclose(Recording.File);
        Recording.File = nullptr;
        errno = Recording.Error;
        return false;
    }
    return true;
}

uint64_t HeadlessAudioWavStart() {
    return Recording.StartMicros;
}

void HeadlessAudioSetTap(HeadlessAudioTap tap) {
    Tap = std::move(tap);
}

bool HeadlessAudioFinish() {
    HeadlessAudioCatchUp();
    ModPlayerReset();
    HostAudioClose();
    FinishWav();
    bool ok = !Recording.Error;
    Recording.File = nullptr;
    Tap = nullptr;
    return ok;
}

bool HostAudioOpen(uint32_t rate, AudioSource* source) {
    HostAudioClose();
    if (!source || rate == 0) {
        return false;
    }
    Out.Source = source;
    Out.Rate = rate;
    Out.OpenedAt = HostMicros();
    Out.Rendered = 0;
    if (Recording.File && Recording.Rate == 0) {
        Recording.Rate = rate;
        Recording.StartMicros = Out.OpenedAt;
    }
    return true;
}

void HostAudioClose() {
    HeadlessAudioCatchUp();
    Out = Output{};
}

void HostAudioLock() {
    HeadlessAudioCatchUp();
}

void HostAudioUnlock() {}
