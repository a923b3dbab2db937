// Scaling a refresh to the 4:3 frame of a window, a canvas, a recording or a screenshot: the
// hosts' shared scaler (integer pre-scale, then a linear filter to the final size).
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/monitor.h"

// How a frame's pixels lie in memory.
enum class PixelFormat {
    Rgb24,  // bytes R, G, B: recordings, screenshots
    Rgba32, // bytes R, G, B, 255: an RGBA surface, as a browser's canvas takes
    Xrgb32, // one native 32-bit word 0x00RRGGBB: a window surface
};
// Called by recordings, screenshots, the window and the maker page's previews: PICTURE at 4:3
// into WIDTH x HEIGHT pixels of FORMAT at PIXELS, rows PITCH bytes apart (0: no gap between
// them), black bars around it (opaque in Rgba32). Bytes past a row's WIDTH pixels stay as
// they are. The same picture gives the same colours in every format.
void ScaleFrame(const Picture& picture, int width, int height, PixelFormat format, uint8_t* pixels,
                size_t pitch = 0);

// Where the 4:3 picture goes in an area of any size: the largest 4:3 rectangle centred in
// WIDTH x HEIGHT (all zero for an empty area); the rest is the black letterbox.
struct FitRect {
    int X, Y, W, H;
};
// Called by the window and the browser host.
FitRect FitFourThree(int width, int height);
// Called by the window and by the scaler itself; the whole-number pre-scale of one axis: the
// largest factor that does not pass TARGET, at least 1, so the linear stage enlarges by less
// than two.
int PrescaleFactor(int source, int target);

// The first stage of ScaleFrame for a WIDTH x HEIGHT area: the picture enlarged by the
// whole factors of its axes (PrescaleFactor for the sides of the area's 4:3 rectangle). A
// surface holding this, stretched linearly onto that rectangle, shows ScaleFrame's frame.
struct Prescale {
    int FactorX, FactorY; // at least 1
    int Width, Height;    // the enlarged picture: the picture's size times the factors
    bool operator==(const Prescale&) const = default;
};
// Called by the browser host and the capture tool; all zero for an empty area or picture.
Prescale PrescaleFor(int pictureWidth, int pictureHeight, int width, int height);
// Called by the capture tool: PICTURE enlarged as P says (P from PrescaleFor for this
// picture's size), P.Width x P.Height RGB.
void PrescaleFrame(const Picture& picture, const Prescale& p, uint8_t* rgb);
// Called by the browser host: scan lines FIRST .. LAST - 1 of PICTURE enlarged into their
// rows of the whole P.Width x P.Height RGBA frame (alpha 255); the other rows are left alone.
void PrescaleRowsRgba(const Picture& picture, const Prescale& p, int first, int last,
                      uint8_t* rgba);

// The default size of recordings (--frames, --video).
constexpr int RecordingWidth = 960;
constexpr int RecordingHeight = 720;
