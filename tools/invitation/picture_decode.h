// A user's picture file decoded: PNG or JPEG bytes made into pixels, bounded in size, with a
// JPEG's orientation tag read so that the picture stands as its camera showed it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/invitation/fault.h"

namespace invitation {

// The most pixels a picture may have (48 Mi: a 50-megapixel phone photo fits). Its decoding
// may take at most DecodeBytesPerPixel bytes a pixel, plus DecodeBytesSlack.
constexpr uint64_t MostPicturePixels = 48ull << 20;
constexpr uint64_t DecodeBytesPerPixel = 20;
constexpr uint64_t DecodeBytesSlack = 16ull << 20;

struct DecodedPicture {
    int Width = 0, Height = 0;          // as stored in the file, before the orientation
    int Channels = 0;                   // 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
    bool Sixteen = false;               // two bytes a channel (native order), else one
    int Orientation = 1;                // the Exif orientation, 1..8 (1: as stored)
    std::shared_ptr<const void> Pixels; // row by row from the top, channels interleaved

    // The size as shown: orientations 5 to 8 turn the picture a quarter.
    int ShownWidth() const { return Orientation >= 5 ? Height : Width; }
    int ShownHeight() const { return Orientation >= 5 ? Width : Height; }
};

// Called by the picture fitting with the bytes of the file NAME given for FIELD ("picture" or
// "reveal"). True with PICTURE filled when the bytes are a PNG or JPEG picture that decodes
// within the bounds above; otherwise false with the reason added to FAULTS. The fuzz target
// asks for fewer pixels (MOST_PIXELS), so that one run stays short.
bool DecodePicture(const std::vector<uint8_t>& bytes, const std::string& field,
                   const std::string& name, DecodedPicture& picture, Faults& faults,
                   uint64_t mostPixels = MostPicturePixels);

} // namespace invitation
