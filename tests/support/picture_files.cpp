#include "tests/support/picture_files.h"

#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <png.h>
#include <stdexcept>

namespace {

void AppendPng(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

int ChannelsOf(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 1; // palette indices
    }
}

} // namespace

std::vector<uint8_t> PngFile(int width, int height, int colourType, int depth,
                             const std::vector<uint16_t>& samples,
                             const std::vector<uint8_t>& palette, const std::vector<uint8_t>& alpha,
                             bool interlaced) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the test picture");
    }
    png_set_write_fn(png, &out, AppendPng, nullptr);
    png_set_IHDR(png, info, width, height, depth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> entries(palette.size() / 3);
        for (size_t i = 0; i < entries.size(); ++i) {
            entries[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
        }
        png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
        if (!alpha.empty()) {
            png_set_tRNS(png, info, alpha.data(), static_cast<int>(alpha.size()), nullptr);
        }
    }
    png_write_info(png, info);
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    const int bytesPerSample = depth == 16 ? 2 : 1;
    const size_t rowBytes = static_cast<size_t>(width) * ChannelsOf(colourType) * bytesPerSample;
    std::vector<uint8_t> row(rowBytes);
    const size_t perRow = static_cast<size_t>(width) * ChannelsOf(colourType);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            for (size_t i = 0; i < perRow; ++i) {
                uint16_t v = samples[y * perRow + i];
                if (depth == 16) {
                    row[2 * i] = static_cast<uint8_t>(v >> 8);
                    row[2 * i + 1] = static_cast<uint8_t>(v);
                } else {
                    row[i] = static_cast<uint8_t>(v);
                }
            }
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> ExifPayload(int orientation, bool little) {
    std::vector<uint8_t> p;
    auto bytes = [&](const char* text, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            p.push_back(static_cast<uint8_t>(text[i]));
        }
    };
    auto number = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) {
            int shift = 8 * (little ? i : n - 1 - i);
            p.push_back(static_cast<uint8_t>(v >> shift));
        }
    };
    bytes("Exif\0\0", 6);
    bytes(little ? "II" : "MM", 2);
    number(42, 2);
    number(8, 4);      // IFD0 right behind the header
    number(2, 2);      // two entries
    number(0x010F, 2); // the camera's make: ASCII, 4 bytes, in the entry itself
    number(2, 2);
    number(4, 4);
    bytes("Cam\0", 4);
    number(0x0112, 2); // orientation: SHORT, 1, in the entry's first two bytes
    number(3, 2);
    number(1, 4);
    number(static_cast<uint32_t>(orientation), 2);
    number(0, 2);
    number(0, 4); // no next IFD
    return p;
}

std::vector<uint8_t> JpegFile(int width, int height, const std::vector<uint8_t>& rgb, int quality,
                              const std::vector<uint8_t>& app1, bool progressive) {
    jpeg_compress_struct c;
    jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = static_cast<JDIMENSION>(width);
    c.image_height = static_cast<JDIMENSION>(height);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, quality, TRUE);
    if (progressive) {
        jpeg_simple_progression(&c);
    }
    c.write_JFIF_header = app1.empty() ? TRUE : FALSE;
    jpeg_start_compress(&c, TRUE);
    if (!app1.empty()) {
        jpeg_write_marker(&c, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(c.next_scanline) * width * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}
