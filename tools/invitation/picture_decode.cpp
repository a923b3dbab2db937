// The one place that decodes pictures, with stb_image built for PNG and JPEG only, from memory
// only and without SIMD, so that the same bytes give the same pixels on every machine and in
// the browser. Its allocations are counted against a budget set from the picture's stated
// size, so that no file (a PNG whose compressed data would unpack to gigabytes, say) makes it
// take more.
#include "tools/invitation/picture_decode.h"

// Everything the decoder includes, included ahead of the memcpy below.
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/invitation/picture_sniff.h"

namespace {

// What the decoding under way may still take; every block carries its size in front of it.
thread_local uint64_t DecodeBudget = 0;
constexpr size_t BlockHeader = 16; // keeps the blocks' alignment

void* BudgetAlloc(size_t size) {
    if (size > DecodeBudget) {
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(std::malloc(size + BlockHeader));
    if (!block) {
        return nullptr;
    }
    DecodeBudget -= size;
    std::memcpy(block, &size, sizeof size);
    return block + BlockHeader;
}

void BudgetFree(void* p) {
    if (!p) {
        return;
    }
    uint8_t* block = static_cast<uint8_t*>(p) - BlockHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    DecodeBudget += size;
    std::free(block);
}

void* BudgetRealloc(void* p, size_t size) {
    if (!p) {
        return BudgetAlloc(size);
    }
    uint8_t* old = static_cast<uint8_t*>(p) - BlockHeader;
    size_t oldSize = 0;
    std::memcpy(&oldSize, old, sizeof oldSize);
    if (size > oldSize && size - oldSize > DecodeBudget) {
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(std::realloc(old, size + BlockHeader));
    if (!block) {
        return nullptr;
    }
    DecodeBudget = DecodeBudget + oldSize - size;
    std::memcpy(block, &size, sizeof size);
    return block + BlockHeader;
}

// The decoder copies nothing from or to a buffer not yet allocated (a PNG's empty data chunk
// ahead of its first data); the C library's memcpy is undefined for that even at length 0.
void* CopyBytes(void* to, const void* from, size_t n) {
    return n == 0 ? to : std::memcpy(to, from, n);
}

} // namespace

#define memcpy(to, from, n) CopyBytes(to, from, n)
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_SIMD
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 65535
#define STBI_MALLOC(size) BudgetAlloc(size)
#define STBI_REALLOC(p, size) BudgetRealloc(p, size)
#define STBI_FREE(p) BudgetFree(p)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop
#undef memcpy

namespace invitation {

namespace {

const char* FormatName(PictureFormat format) {
    return format == PictureFormat::Png ? "PNG" : "JPEG";
}

void Refuse(Faults& faults, const std::string& field, const std::string& name,
            const std::string& why) {
    faults.push_back({field, field + ": " + name + " " + why});
}

std::string TooLarge(uint64_t width, uint64_t height, uint64_t most) {
    return "is " + std::to_string(width) + "x" + std::to_string(height) + ", larger than the " +
           std::to_string(most) + " pixels a picture may have";
}

} // namespace

bool DecodePicture(const std::vector<uint8_t>& bytes, const std::string& field,
                   const std::string& name, DecodedPicture& picture, Faults& faults,
                   uint64_t mostPixels) {
    const PictureHeader header = SniffPicture(bytes.data(), bytes.size());
    if (header.Format == PictureFormat::Unknown || bytes.size() > INT32_MAX) {
        Refuse(faults, field, name, "is not a PNG or JPEG picture");
        return false;
    }
    if (header.Format == PictureFormat::Jpeg && header.SizeKnown && header.Width != 0 &&
        header.Height == 0) {
        Refuse(faults, field, name,
               "is a JPEG picture that cannot be read: it gives its height only behind its data");
        return false;
    }
    if (header.SizeKnown && (header.Width == 0 || header.Height == 0)) {
        Refuse(faults, field, name, "holds no pixels");
        return false;
    }
    if (header.SizeKnown && uint64_t{header.Width} * header.Height > mostPixels) {
        Refuse(faults, field, name, TooLarge(header.Width, header.Height, mostPixels));
        return false;
    }
    if (!header.TablesFit) {
        Refuse(faults, field, name,
               "is a JPEG picture that cannot be read: a Huffman table holds more than 256 codes");
        return false;
    }
    const auto* data = bytes.data();
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    DecodeBudget = DecodeBytesSlack; // reading the headers takes little
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        Refuse(faults, field, name,
               std::string("is a ") + FormatName(header.Format) +
                   " picture that cannot be read: " + stbi_failure_reason());
        return false;
    }
    if (uint64_t(width) * uint64_t(height) > mostPixels) {
        Refuse(faults, field, name, TooLarge(width, height, mostPixels));
        return false;
    }
    const bool sixteen = stbi_is_16_bit_from_memory(data, length) != 0;
    DecodeBudget = DecodeBytesPerPixel * uint64_t(width) * uint64_t(height) + DecodeBytesSlack;
    int w = 0, h = 0, n = 0;
    void* pixels = sixteen
                       ? static_cast<void*>(stbi_load_16_from_memory(data, length, &w, &h, &n, 0))
                       : static_cast<void*>(stbi_load_from_memory(data, length, &w, &h, &n, 0));
    if (!pixels) {
        const std::string reason = stbi_failure_reason();
        Refuse(faults, field, name,
               std::string("is a ") + FormatName(header.Format) +
                   " picture that cannot be decoded: " +
                   (reason == "outofmem" ? "it would take more memory than its "
                                           "size allows"
                                         : reason));
        return false;
    }
    picture.Width = w;
    picture.Height = h;
    picture.Channels = n;
    picture.Sixteen = sixteen;
    picture.Orientation = header.Format == PictureFormat::Jpeg ? header.Orientation : 1;
    picture.Pixels = std::shared_ptr<const void>(
        pixels, [](const void* p) { stbi_image_free(const_cast<void*>(p)); });
    return true;
}

} // namespace invitation
