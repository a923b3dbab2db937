// The two scaled blitters: nearest-neighbour scaling by an integer error term, clipped to
// a fixed window, opaque. Destination pixel (X + j, Y + i) receives source pixel
// (j * SourceWidth div DestWidth, i * SourceHeight div DestHeight).
#pragma once

#include <cstdint>

struct ClipWindow {
    int16_t XMin, XMax, YMin, YMax; // all inclusive
};

struct FarAddress {
    uint16_t Offset;
    uint16_t Segment;
};

struct LinearTargetRecord {
    ClipWindow Clip;
    FarAddress Base;
    uint16_t Pitch;
};

struct PlanarTargetRecord {
    ClipWindow Clip;
    uint16_t Segment;
};

extern const LinearTargetRecord LinearTarget; // columns 0..319, rows 0..199 at A000:0000
extern const PlanarTargetRecord PlanarTarget; // columns 0..319, rows 0..479 at A000h

void ScaleBlitLinear(int16_t X, int16_t Y, int16_t DestWidth, int16_t DestHeight,
                     int16_t SourceWidth, int16_t SourceHeight, const uint8_t* Source);
void ScaleBlitPlanar(int16_t X, int16_t Y, int16_t DestWidth, int16_t DestHeight,
                     int16_t SourceWidth, int16_t SourceHeight, const uint8_t* Source);
