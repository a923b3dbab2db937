// The pictures of a video as its encoder takes them: 8-bit YUV 4:2:0 with BT.709 weights in
// the limited (studio) range, the form every player reads, tagged as such in the file.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of one WIDTH x HEIGHT frame (both even): the Y plane, then U and V at half size.
constexpr size_t Yuv420Bytes(int width, int height) {
    return static_cast<size_t>(width) * height * 3 / 2;
}
// Called by the recordings' picture (frame_picture.h) for every new frame: WIDTH x HEIGHT RGB (both
// even) into YUV, each chroma sample the mean of its 2x2 pixels.
void RgbToYuv420(const uint8_t* rgb, int width, int height, uint8_t* yuv);
