// Inside the blitters: the clipping and the error-term walk that the linear and the planar
// blitter share. Used by the blitters' own files only.
#pragma once

#include <cstdint>

#include "display/blit.h"

// The visible part of one blit and where its first pixel comes from.
struct ClippedBlit {
    int32_t X, Y;        // top-left visible pixel
    int32_t W, H;        // visible columns and rows, each at least 1
    int32_t FirstColumn; // columns of the rectangle left of the window
    int32_t FirstRow;    // rows of the rectangle above the window
};

// Called by both blitters; clips the rectangle of DEST_WIDTH x DEST_HEIGHT at (X, Y), scaled
// from SOURCE_WIDTH x SOURCE_HEIGHT, to CLIP. Returns false when nothing of it is drawn
// (nothing visible, or a size that draws nothing), else its visible part in OUT. Defined here
// so that a glyph's blit, a few hundred instructions, has it inlined.
inline bool Clip(const ClipWindow& clip, int32_t x, int32_t y, int32_t destWidth,
                 int32_t destHeight, int32_t sourceWidth, int32_t sourceHeight, ClippedBlit& out) {
    if (destWidth < 2 || destHeight < 2 || sourceWidth < 1 || sourceHeight < 1) {
        return false;
    }
    if (y > clip.YMax || y + destHeight - 1 < clip.YMin) {
        return false;
    }
    if (x > clip.XMax || x + destWidth - 1 < clip.XMin) {
        return false;
    }
    out.W = destWidth;
    out.H = destHeight;
    out.FirstColumn = 0;
    out.FirstRow = 0;
    if (clip.YMin - y >= 0) {
        out.FirstRow = clip.YMin - y;
        out.H -= out.FirstRow;
        y = clip.YMin;
    }
    if (y + out.H - 1 > clip.YMax) {
        out.H = clip.YMax - y + 1;
    }
    if (clip.XMin - x >= 0) {
        out.FirstColumn = clip.XMin - x;
        out.W -= out.FirstColumn;
        x = clip.XMin;
    }
    if (x + out.W - 1 > clip.XMax) {
        out.W = clip.XMax - x + 1;
    }
    out.X = x;
    out.Y = y;
    return true;
}

// MAP[k] := (first + k) * source div dest for k < COUNT: the error-term walk started at the
// first visible pixel. Results stay below SOURCE because first + k < dest.
inline void SourceSteps(int32_t first, int32_t count, int32_t source, int32_t dest, int32_t* map) {
    if (source == dest) {
        for (int32_t k = 0; k < count; ++k) {
            map[k] = first + k;
        }
        return;
    }
    // Divisions cost more than the rest of a glyph's setup: skip those with known results.
    int32_t q = 0, r = 0;
    if (first > 0) {
        const int64_t start = static_cast<int64_t>(first) * source;
        q = static_cast<int32_t>(start / dest);
        r = static_cast<int32_t>(start % dest);
    }
    int32_t wholeStep = 0, restStep = source;
    if (source >= dest) {
        wholeStep = source == dest ? 1 : source / dest;
        restStep = source == dest ? 0 : source % dest;
    }
    for (int32_t k = 0; k < count; ++k) {
        map[k] = q;
        q += wholeStep;
        r += restStep;
        if (r >= dest) {
            r -= dest;
            ++q;
        }
    }
}
