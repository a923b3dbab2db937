#include "tools/invitation/picture_sniff.h"

#include <cstring>

namespace invitation {

namespace {

constexpr uint8_t PngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr uint16_t OrientationTag = 0x0112;
constexpr uint16_t TiffShort = 3;

uint32_t Big32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

// A TIFF structure's numbers, in the byte order its header names.
struct TiffReader {
    const uint8_t* Bytes;
    size_t Size;
    bool Little;
    // The 16- or 32-bit number at AT; false when it does not lie wholly inside.
    bool U16(uint64_t at, uint32_t& v) const {
        if (at + 2 > Size) {
            return false;
        }
        const uint8_t* p = Bytes + at;
        v = Little ? (p[0] | p[1] << 8) : (p[0] << 8 | p[1]);
        return true;
    }
    bool U32(uint64_t at, uint32_t& v) const {
        if (at + 4 > Size) {
            return false;
        }
        const uint8_t* p = Bytes + at;
        v = Little ? (static_cast<uint32_t>(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]) : Big32(p);
        return true;
    }
};

// A frame header: the baseline, extended, progressive and lossless kinds, Huffman or
// arithmetic coded; not C4 (Huffman tables), C8 (reserved) or CC (arithmetic conditioning).
bool StartOfFrame(uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

void SniffJpeg(const uint8_t* bytes, size_t size, PictureHeader& header) {
    bool exifSeen = false;
    size_t at = 2; // behind the start-of-image marker
    while (at + 1 < size) {
        if (bytes[at] != 0xFF) {
            return; // no marker where one must be: the decoder tells what is wrong
        }
        uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at; // fill byte
            continue;
        }
        at += 2;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            continue; // no length follows
        }
        if (marker == 0xD9 || marker == 0xDA || at + 2 > size) {
            return; // the image ends or its coded data begin: no header segment follows
        }
        size_t length = static_cast<size_t>(bytes[at]) << 8 | bytes[at + 1];
        if (length < 2 || length > size - at) {
            return;
        }
        const uint8_t* payload = bytes + at + 2;
        size_t payloadSize = length - 2;
        if (marker == 0xE1 && !exifSeen) {
            int orientation = ExifOrientation(payload, payloadSize);
            if (orientation != 0) {
                exifSeen = true;
                header.Orientation = orientation;
            }
        } else if (StartOfFrame(marker) && !header.SizeKnown && payloadSize >= 5) {
            header.SizeKnown = true;
            header.Height = static_cast<uint32_t>(payload[1]) << 8 | payload[2];
            header.Width = static_cast<uint32_t>(payload[3]) << 8 | payload[4];
        }
        at += length;
    }
}

} // namespace

bool JpegTablesFit(const uint8_t* bytes, size_t size) {
    // Read as the decoder reads: past the end of the bytes it gets zeros.
    auto get = [&](size_t at) -> uint32_t { return at < size ? bytes[at] : 0; };
    for (size_t at = 0; at + 1 < size; ++at) {
        if (bytes[at] != 0xFF || bytes[at + 1] != 0xC4) {
            continue;
        }
        int64_t left = static_cast<int64_t>(get(at + 2) << 8 | get(at + 3)) - 2;
        size_t table = at + 4;
        while (left > 0) {
            const uint32_t kind = get(table);
            if ((kind >> 4) > 1 || (kind & 15) > 3) {
                break; // the decoder refuses the segment here
            }
            uint32_t codes = 0;
            for (size_t i = 1; i <= 16; ++i) {
                codes += get(table + i);
            }
            if (codes > 256) {
                return false;
            }
            table += 17 + codes;
            left -= 17 + codes;
        }
    }
    return true;
}

int ExifOrientation(const uint8_t* payload, size_t size) {
    static const uint8_t ExifName[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (size < sizeof ExifName + 8 || std::memcmp(payload, ExifName, sizeof ExifName) != 0) {
        return 0;
    }
    const uint8_t* tiff = payload + sizeof ExifName;
    TiffReader r{tiff, size - sizeof ExifName, false};
    if (tiff[0] == 'I' && tiff[1] == 'I') {
        r.Little = true;
    } else if (!(tiff[0] == 'M' && tiff[1] == 'M')) {
        return 0;
    }
    uint32_t magic = 0, ifd = 0, entries = 0;
    if (!r.U16(2, magic) || magic != 42 || !r.U32(4, ifd) || !r.U16(ifd, entries)) {
        return 0;
    }
    for (uint64_t i = 0; i < entries; ++i) {
        uint64_t entry = ifd + 2 + 12 * i;
        uint32_t tag = 0, type = 0, count = 0, value = 0;
        if (!r.U16(entry, tag) || !r.U16(entry + 2, type) || !r.U32(entry + 4, count) ||
            !r.U16(entry + 8, value)) {
            return 0; // the directory runs past the segment
        }
        if (tag == OrientationTag) {
            return type == TiffShort && count >= 1 && value >= 1 && value <= 8
                       ? static_cast<int>(value)
                       : 0;
        }
    }
    return 0;
}

PictureHeader SniffPicture(const uint8_t* bytes, size_t size) {
    PictureHeader header;
    if (size >= sizeof PngSignature && std::memcmp(bytes, PngSignature, sizeof PngSignature) == 0) {
        header.Format = PictureFormat::Png;
        // The first chunk must be the 13-byte IHDR: width and height first.
        if (size >= 24 && std::memcmp(bytes + 12, "IHDR", 4) == 0) {
            header.SizeKnown = true;
            header.Width = Big32(bytes + 16);
            header.Height = Big32(bytes + 20);
        }
    } else if (size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        header.Format = PictureFormat::Jpeg;
        SniffJpeg(bytes, size, header);
        header.TablesFit = JpegTablesFit(bytes, size);
    }
    return header;
}

} // namespace invitation
