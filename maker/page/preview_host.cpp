// The preview's host: a virtual clock with the VGA's refresh ticks on it, no sound, and keys
// that turn the text pages until the one asked for waits. There the scan-out is kept and the
// run ends, so only the planar picture and the pages asked for are ever drawn.
#include "maker/page/preview_host.h"

#include <cstdio>
#include <vector>

#include "display/modes.h"
#include "hosts/common/frame_scale.h"
#include "machine/host.h"
#include "machine/monitor.h"
#include "machine/runtime.h"
#include "main/globals.h"
#include "scenes/scene_data.h"
#include "scenes/scenes.h"
#include "store/store.h"

namespace {

constexpr uint16_t SpaceKey = 0x3920;
constexpr int Shown = 200; // the run's status once the page asked for is shown

uint64_t Now = 0;
uint64_t Refreshes = 0;
int KeysLeft = 0; // keys still to deliver before the page asked for

void Refresh() {
    ++Refreshes;
    MonitorShown();
}

// The program opens its own file by name; in the preview that file is the made block behind
// as many bytes as the store's offsets table says the image has.
bool WriteOwnFile(const std::vector<uint8_t>& block) {
    std::FILE* file = std::fopen(OwnFileName, "wb");
    if (!file) {
        return false;
    }
    std::vector<uint8_t> image(static_cast<size_t>(ResourceOffsets[0]), 0);
    const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size() &&
                         std::fwrite(block.data(), 1, block.size(), file) == block.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

uint64_t HostMicros() {
    return Now;
}

void HostAwaitRefresh() {
    Now = RefreshTickMicros(Refreshes + 1);
    Refresh();
}

void HostDelay(uint32_t ms) {
    const uint64_t end = Now + uint64_t{ms} * 1000;
    while (RefreshTickMicros(Refreshes + 1) <= end) {
        Now = RefreshTickMicros(Refreshes + 1);
        Refresh();
    }
    Now = end;
}

uint16_t HostNextKey() {
    if (KeysLeft == 0) {
        // ReadKey has shown everything pending: the monitor's picture is the page.
        throw ProgramEnd{Shown};
    }
    --KeysLeft;
    return SpaceKey;
}

int HostConsoleEcho(const std::string&) {
    return 0;
}

bool HostAudioOpen(uint32_t, AudioSource*) {
    return false;
}

void HostAudioClose() {}

void HostAudioLock() {}

void HostAudioUnlock() {}

std::string PreviewPage(const std::vector<uint8_t>& block, int page, int width, int height,
                        std::vector<uint8_t>& rgba) {
    if (page < 1 || page > PageCount || width <= 0 || height <= 0) {
        return "no such page or frame";
    }
    if (!WriteOwnFile(block)) {
        return "the preview cannot write its file";
    }
    Now = 0;
    Refreshes = 0;
    KeysLeft = page - 1;
    MachinePowerOn();
    int status = 0;
    try {
        // The scenes as the show reaches them after the reveal, on a screen already black.
        SetPlanarMode();
        PlanarPicture();
        QuitRequested = false;
        TextPages();
    } catch (const ProgramEnd& end) {
        status = end.Status;
    }
    std::remove(OwnFileName);
    if (status != Shown) {
        return "the program stopped with status " + std::to_string(status);
    }
    rgba.resize(static_cast<size_t>(width) * height * 4);
    ScaleFrame(MonitorPicture(), width, height, PixelFormat::Rgba32, rgba.data());
    return "";
}
