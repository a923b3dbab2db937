// Where each resource lies in the block and how long it is, from the sizes the scenes read.
#pragma once

#include <cstddef>

#include "scenes/scene_data.h"
#include "store/store.h"

namespace invitation {

constexpr size_t StoredPaletteBytes = 768;

constexpr size_t ResourceLength(int resource) {
    switch (resource) {
    case PlanarPictureResource:
        return StoredPaletteBytes + size_t{PlanarPictureWidth} * PlanarPictureHeight;
    case RevealPictureResource:
        return StoredPaletteBytes + size_t{RevealWidth} * RevealHeight;
    case TitleResource: {
        size_t bytes = StoredPaletteBytes;
        for (const TitleSprite& s : TitleSpriteSizes) {
            bytes += size_t(s.Width) * size_t(s.Height);
        }
        return bytes;
    }
    case FontResource:
        return size_t(GlyphFontFormat.Count) * size_t(GlyphFontFormat.Width) *
               size_t(GlyphFontFormat.Height);
    case PageTextResource:
        return PageTextSize;
    default: // the zoom paths: a rectangle of four 16-bit corners for each step of each path
        return size_t{ZoomPathCount} * ZoomPathSteps * 4 * 2;
    }
}

constexpr size_t ResourceStart(int resource) {
    size_t start = 0;
    for (int k = 0; k < resource; ++k) {
        start += ResourceLength(k);
    }
    return start;
}

constexpr int ResourceCount = 6;
static_assert(ResourceStart(ResourceCount) == ResourceBlockSize);

} // namespace invitation
