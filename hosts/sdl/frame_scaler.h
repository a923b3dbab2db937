// The window's own scaler: the same frame as ScaleFrame (4:3 in the middle, black bars,
// whole-number pre-scale, then the linear filter, with the same 8-bit weights and rounding),
// written straight as 32-bit pixels into a window surface. Two colour channels are mixed in
// one multiply, and an unchanged size reuses its tables, so a refresh of a 960x720 window
// costs about a millisecond where the byte-wise RGB path and a format conversion cost five.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/common/frame_scale.h"
#include "machine/monitor.h"

class FrameScaler {
  public:
    // PICTURE into WIDTH x HEIGHT pixels 0x00RRGGBB, rows PITCH bytes apart.
    void Scale(const Picture& picture, int width, int height, uint32_t* pixels, int pitch);

  private:
    void FilterRow(const Picture& picture, int y, uint32_t* out);

    int pictureWidth_ = 0, pictureHeight_ = 0, width_ = 0, height_ = 0;
    ScaleAxis columns_, rows_; // the axes of ScaleFrame, so the window shows its frame
    std::vector<uint32_t> upper_, lower_, source_, right_;
    std::vector<uint16_t> columnWeights_; // each column's weight, once per byte of a pixel
    bool columnsBlend_ = false;
};
