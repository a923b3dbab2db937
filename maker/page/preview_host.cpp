// The previews' host: a virtual clock with the VGA's refresh ticks on it, no sound, and keys
// that turn the text pages. A preview ends the run at the refresh that shows what it is of,
// so only the scenes it needs are ever drawn: the planar picture and the pages up to the one
// asked for, or the title zoom up to the step asked for.
#include "maker/page/preview_host.h"

#include <cstdio>
#include <cstring>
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
constexpr int Shown = 200; // the run's status once what the preview is of is shown
constexpr int16_t ShortScreenWidth = 320, ShortScreenHeight = 100; // the title zoom's screen

uint64_t Now = 0;
uint64_t Refreshes = 0;
int KeysLeft = 0; // keys still to deliver before the page asked for

// The title preview: sprite (from 0) and step of its path (from 1) to show, the zoom's steps
// drawn so far, and whether the next refresh shows that step.
int PreviewSprite = -1;
int TitleStep = 0;
int StepsDrawn = 0;
bool TitleDue = false;

void Refresh() {
    ++Refreshes;
    MonitorShown();
    if (TitleDue) {
        throw ProgramEnd{Shown};
    }
}

// The largest step of SPRITE's path whose rectangle fits the 320x100 screen whole, or 0.
int LargestWholeStep(int sprite) {
    int best = 0;
    for (int step = 1; step <= ZoomPathSteps; ++step) {
        const ZoomRect& r = ZoomPaths[sprite * ZoomPathSteps + step - 1];
        if (r.x2 - r.x1 <= ShortScreenWidth && r.y2 - r.y1 <= ShortScreenHeight) {
            best = step;
        }
    }
    return best;
}

// Called at every wait the program makes. The zoom waits StepDelay before each step, after
// the paths are read: when the steps drawn reach the one asked for, the next refresh shows
// it (the next step's drawing first waits for that refresh).
void CountTitleSteps(uint32_t ms) {
    if (PreviewSprite < 0 || TitleDue) {
        return;
    }
    const bool stepWait = ms == StepDelay && StepsDrawn < TitleSpriteCount * ZoomPathSteps;
    if (stepWait && TitleStep == 0) {
        TitleStep = LargestWholeStep(PreviewSprite);
        if (TitleStep == 0) {
            throw ProgramEnd{Shown - 1};
        }
    }
    TitleDue = TitleStep > 0 && StepsDrawn == PreviewSprite * ZoomPathSteps + TitleStep;
    if (stepWait) {
        ++StepsDrawn;
    }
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

// Runs SCENES from power-on against BLOCK until the preview's moment is shown, and puts the
// scan-out into RGBA. The scenes' globals start as the program's loader leaves them.
template <typename Scenes>
std::string Preview(const std::vector<uint8_t>& block, int width, int height,
                    std::vector<uint8_t>& rgba, Scenes scenes) {
    if (width <= 0 || height <= 0) {
        return "no frame to draw into";
    }
    if (!WriteOwnFile(block)) {
        return "the preview cannot write its file";
    }
    Now = 0;
    Refreshes = 0;
    StepsDrawn = 0;
    TitleDue = false;
    SoundDevice = 0;
    StepDelay = 0;
    QuitRequested = false;
    std::memset(ZoomPaths, 0, sizeof ZoomPaths);
    WorkingZoomRect = ZoomRect{};
    MachinePowerOn();
    int status = 0;
    try {
        scenes();
    } catch (const ProgramEnd& end) {
        status = end.Status;
    }
    std::remove(OwnFileName);
    PreviewSprite = -1;
    if (status == Shown - 1) {
        return "the title's path never fits the screen whole";
    }
    if (status != Shown) {
        return "the program stopped with status " + std::to_string(status);
    }
    rgba.resize(static_cast<size_t>(width) * height * 4);
    ScaleFrame(MonitorPicture(), width, height, PixelFormat::Rgba32, rgba.data());
    return "";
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
    CountTitleSteps(ms);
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
    if (page < 1 || page > PageCount) {
        return "no such page";
    }
    KeysLeft = page - 1;
    return Preview(block, width, height, rgba, [] {
        // The scenes as the show reaches them after the reveal, on a screen already black.
        SetPlanarMode();
        PlanarPicture();
        TextPages();
    });
}

std::string PreviewTitle(const std::vector<uint8_t>& block, int sprite, int width, int height,
                         std::vector<uint8_t>& rgba) {
    if (sprite < 1 || sprite > TitleSpriteCount) {
        return "no such title sprite";
    }
    PreviewSprite = sprite - 1;
    TitleStep = 0;
    return Preview(block, width, height, rgba, [] { ZoomIntro(); });
}
