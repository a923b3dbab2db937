// Picture files made in memory for the tests of the invitation's picture fitting: PNGs of
// every colour type and depth through libpng, JPEGs through libjpeg, with or without an Exif
// orientation.
#pragma once

#include <cstdint>
#include <vector>

// Called by the picture tests, the picture fuzzer's seeds and the benchmark. A PNG of WIDTH x
// HEIGHT, COLOUR_TYPE (libpng's PNG_COLOR_TYPE_*) at DEPTH 8 or 16 bits. SAMPLES holds the
// channels of every pixel, row by row (16-bit values for depth 16). A palette picture (colour
// type 3) takes PALETTE (RGB triples) and, when given, ALPHA (one value per palette entry).
// INTERLACED writes it in seven passes (Adam7).
std::vector<uint8_t> PngFile(int width, int height, int colourType, int depth,
                             const std::vector<uint16_t>& samples,
                             const std::vector<uint8_t>& palette = {},
                             const std::vector<uint8_t>& alpha = {}, bool interlaced = false);

// Called by the same. The payload of a JPEG APP1 segment holding an Exif IFD0 with
// ORIENTATION (tag 0x0112, SHORT), in Intel (LITTLE) or Motorola byte order, after a first
// entry of another tag.
std::vector<uint8_t> ExifPayload(int orientation, bool little);

// Called by the same. A baseline (or PROGRESSIVE) JPEG of WIDTH x HEIGHT RGB pixels (row by
// row) at QUALITY, with APP1 (when not empty) written right behind the start of the image.
std::vector<uint8_t> JpegFile(int width, int height, const std::vector<uint8_t>& rgb,
                              int quality = 95, const std::vector<uint8_t>& app1 = {},
                              bool progressive = false);
