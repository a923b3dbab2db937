// What a picture file says of itself before it is decoded: its format, its size, and for a
// JPEG the orientation its camera tagged it with. Reads nothing outside the bytes, whatever
// they hold.
#pragma once

#include <cstddef>
#include <cstdint>

namespace invitation {

enum class PictureFormat { Unknown, Png, Jpeg };

struct PictureHeader {
    PictureFormat Format = PictureFormat::Unknown;
    bool SizeKnown = false; // the header (PNG) or frame header (JPEG) was found whole
    uint32_t Width = 0, Height = 0;
    int Orientation = 1; // the Exif orientation of a JPEG, 1..8; 1 when it has none
    // False when a JPEG's Huffman table lists more than 256 codes, which the decoder would
    // store beyond its tables.
    bool TablesFit = true;
};

// Called by DecodePicture and the tests with the SIZE bytes at BYTES.
PictureHeader SniffPicture(const uint8_t* bytes, size_t size);

// Called by SniffPicture and the tests with the SIZE bytes of a JPEG at BYTES. False when any
// Huffman table definition in it (every FF C4 is taken for one, wherever it stands, since the
// decoder meets them between scans too) lists more than 256 codes.
bool JpegTablesFit(const uint8_t* bytes, size_t size);

// Called by SniffPicture and the tests with the payload of a JPEG APP1 segment (SIZE bytes at
// PAYLOAD, after its length field). Returns the orientation (1..8) its Exif IFD0 holds in tag
// 0x0112, or 0 when it is no Exif segment or holds no valid orientation.
int ExifOrientation(const uint8_t* payload, size_t size);

} // namespace invitation
