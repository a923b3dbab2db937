// The zoom title intro: four title sprites grow, one after the other, out of the middle of
// the 320x100 screen, each followed by a cut to black.
#include "display/blit.h"
#include "display/modes.h"
#include "display/palette.h"
#include "machine/runtime.h"
#include "main/globals.h"
#include "scenes/scene_data.h"
#include "scenes/scenes.h"
#include "store/store.h"

ZoomRect ZoomPaths[990];
ZoomRect WorkingZoomRect;
uint16_t StepDelay;

// The centre of every frame: column 160, row 50 of the 320x100 screen.
static constexpr int16_t CentreX = 160;
static constexpr int16_t CentreY = 50;

static void ZoomSprite(int sprite, const uint8_t* bitmap) {
    const TitleSprite& s = TitleSprites[sprite];
    for (int step = 1; step <= ZoomPathSteps; ++step) {
        WorkingZoomRect = ZoomPaths[sprite * ZoomPathSteps + step - 1];
        Delay(StepDelay);
        // Sizes and positions are 16-bit; the stored paths never come near the wrap, but a
        // hostile file may, and the blitter rejects what it cannot draw.
        int16_t w = static_cast<int16_t>(WorkingZoomRect.x2 - WorkingZoomRect.x1);
        int16_t h = static_cast<int16_t>(WorkingZoomRect.y2 - WorkingZoomRect.y1);
        ScaleBlitLinear(static_cast<int16_t>(CentreX - w / 2),
                        static_cast<int16_t>(CentreY - h / 2), w, h, s.Width, s.Height, bitmap);
    }
}

void ZoomIntro() {
    uint8_t* sprites[TitleSpriteCount];
    for (int k = 0; k < TitleSpriteCount; ++k) {
        sprites[k] = static_cast<uint8_t*>(HeapGet(TitleSprites[k].Bytes()));
    }
    SetShortMode();

    uint32_t got;
    IoCheck(FileOpen(ResourceFile, OwnFileName));
    IoCheck(FileSeek(ResourceFile, ResourceOffsets[TitleResource]));
    LoadPalette();
    for (int k = 0; k < TitleSpriteCount; ++k) {
        IoCheck(FileRead(ResourceFile, sprites[k], TitleSprites[k].Bytes(), &got));
    }
    IoCheck(FileSeek(ResourceFile, ResourceOffsets[ZoomPathResource]));
    // The records are stored little-endian, as the table lies in memory.
    IoCheck(FileRead(ResourceFile, ZoomPaths, sizeof ZoomPaths, &got));
    IoCheck(FileClose(ResourceFile));

    // The screen holds only colour 0, black in the title palette: this fade is not seen.
    FadeInFromBlack();
    StepDelay = SoundDevice == 7 ? 1 : 6;

    for (int k = 0; k < TitleSpriteCount; ++k) {
        ZoomSprite(k, sprites[k]);
        Delay(10);
        if (k == 0) {
            BlackOut();
        } else {
            UploadPalette(0, CurrentPalette); // still black since the first BlackOut
        }
        ClearShortScreen();
        UploadPalette(0, TargetPalette);
        if (k == TitleSpriteCount - 1) {
            for (int j = 0; j < TitleSpriteCount; ++j) {
                HeapFree(sprites[j], TitleSprites[j].Bytes());
            }
        }
        Delay(400);
    }
}
