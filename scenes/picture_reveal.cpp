// The picture reveal: the full-screen picture zooms out of a twentyfold magnification in the
// 320x100 mode, then the 320x200 mode flashes white and the picture sinks out of the white.
#include "display/blit.h"
#include "display/modes.h"
#include "display/palette.h"
#include "machine/runtime.h"
#include "scenes/scene_data.h"
#include "scenes/scenes.h"
#include "store/store.h"

static constexpr uint32_t PictureBytes = static_cast<uint32_t>(RevealWidth) * RevealHeight;

// A path rectangle drawn in the 320x100 mode: only the height is halved, the top is not, so
// step 160's (0, -25, 320, 175) becomes exactly the screen.
static void DrawZoomStep(const uint8_t* picture) {
    const ZoomRect& r = WorkingZoomRect;
    ScaleBlitLinear(r.x1, static_cast<int16_t>(r.y1 + 25), static_cast<int16_t>(r.x2 - r.x1),
                    static_cast<int16_t>(static_cast<int16_t>(r.y2 - r.y1) / 2), RevealWidth,
                    RevealHeight, picture);
}

// One step of the white fade: every component above its target comes down by one.
static void WhiteFadeStep() {
    for (int i = 0; i < 768; ++i) {
        if (CurrentPalette[i] > TargetPalette[i]) {
            --CurrentPalette[i];
        }
    }
    UploadPalette(0, CurrentPalette);
    Delay(10);
}

void PictureReveal() {
    uint8_t* picture = static_cast<uint8_t*>(HeapGet(PictureBytes));
    uint32_t got;
    IoCheck(FileOpen(ResourceFile, OwnFileName));
    IoCheck(FileSeek(ResourceFile, ResourceOffsets[RevealPictureResource]));
    LoadPalette();
    IoCheck(FileRead(ResourceFile, picture, PictureBytes, &got));
    IoCheck(FileClose(ResourceFile));
    // Only colour 0 is on screen, black in this palette: the screen stays black.
    UploadPalette(0, TargetPalette);

    const int first = (RevealPath - 1) * ZoomPathSteps; // record of step 1, from 0
    for (int step = ZoomPathSteps; step >= 160; --step) {
        WorkingZoomRect = ZoomPaths[first + step - 1];
        DrawZoomStep(picture);
    }

    SetStandardMode();
    for (uint8_t& c : CurrentPalette) {
        c = 63;
    }
    UploadPalette(0, CurrentPalette);
    ScaleBlitLinear(0, 0, RevealWidth, RevealHeight, RevealWidth, RevealHeight, picture);
    // 63 steps bring every component to its target; the 64th changes nothing but still
    // uploads and waits.
    for (int step = 0; step < 64; ++step) {
        WhiteFadeStep();
    }
    HeapFree(picture, PictureBytes);
}
