// The planar picture: drawn unscaled at the top right of the planar 320x400 screen while
// the display is black, then faded in. Its palette stays for the text pages.
#include "display/blit.h"
#include "display/palette.h"
#include "machine/runtime.h"
#include "scenes/scene_data.h"
#include "scenes/scenes.h"
#include "store/store.h"

static constexpr uint32_t PictureBytes =
    static_cast<uint32_t>(PlanarPictureWidth) * PlanarPictureHeight;

void PlanarPicture() {
    uint8_t* picture = static_cast<uint8_t*>(HeapGet(PictureBytes));
    uint32_t got;
    IoCheck(FileOpen(ResourceFile, OwnFileName));
    IoCheck(FileSeek(ResourceFile, ResourceOffsets[PlanarPictureResource]));
    LoadPalette();
    IoCheck(FileRead(ResourceFile, picture, PictureBytes, &got));
    IoCheck(FileClose(ResourceFile));
    ScaleBlitPlanar(PlanarPictureX, PlanarPictureY, PlanarPictureWidth, PlanarPictureHeight,
                    PlanarPictureWidth, PlanarPictureHeight, picture);
    HeapFree(picture, PictureBytes);
    FadeInFromBlack();
}
