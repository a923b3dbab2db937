#include "maker/cli/page_payloads.h"

#include <zlib.h>

#include <cstring>

#include "store/store.h"

namespace maker {

namespace {

constexpr char Marker[] = "var TovraFiles = { imageSize: ";
constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = uint32_t{bytes[i]} << 16;
        if (i + 1 < bytes.size()) {
            v |= uint32_t{bytes[i + 1]} << 8;
        }
        if (i + 2 < bytes.size()) {
            v |= bytes[i + 2];
        }
        out += Alphabet[(v >> 18) & 63];
        out += Alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? Alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? Alphabet[v & 63] : '=';
    }
    return out;
}

bool FromBase64(const std::string& text, std::vector<uint8_t>& out) {
    out.clear();
    uint32_t v = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') {
            break;
        }
        const char* at = std::strchr(Alphabet, c);
        if (!at || c == '\0') {
            return false;
        }
        v = (v << 6) | static_cast<uint32_t>(at - Alphabet);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(v >> bits));
        }
    }
    return true;
}

bool Gunzip(const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
    z_stream z{};
    if (inflateInit2(&z, 15 + 16) != Z_OK) {
        return false;
    }
    out.clear();
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    int status = Z_OK;
    uint8_t chunk[65536];
    while (status == Z_OK) {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        status = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
        if (status == Z_BUF_ERROR && z.avail_in == 0) {
            break; // cut short
        }
    }
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

std::vector<uint8_t> Gzip(const std::vector<uint8_t>& in) {
    z_stream z{};
    // As the page's own build packs them: gzip at level 9, no name, no time stamp.
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(in.size())));
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The payload named NAME ("exe", "mod") of the line: where its text starts and its length.
bool FindPayload(const std::string& page, size_t from, const char* name, size_t& start,
                 size_t& length) {
    std::string key = std::string(name) + ": \"";
    size_t at = page.find(key, from);
    size_t lineEnd = page.find('\n', from);
    if (at == std::string::npos || (lineEnd != std::string::npos && at > lineEnd)) {
        return false;
    }
    start = at + key.size();
    size_t end = page.find('"', start);
    if (end == std::string::npos) {
        return false;
    }
    length = end - start;
    return true;
}

} // namespace

bool ReadPagePayloads(const std::string& page, PagePayloads& payloads, std::string& error) {
    size_t line = page.find(Marker);
    if (line == std::string::npos) {
        error = "it holds no program (no TovraFiles line)";
        return false;
    }
    payloads.imageSize = std::strtoull(page.c_str() + line + std::strlen(Marker), nullptr, 10);
    size_t start, length;
    std::vector<uint8_t> packed;
    for (auto [name, bytes] : {std::pair{"exe", &payloads.exe}, std::pair{"mod", &payloads.mod}}) {
        if (!FindPayload(page, line, name, start, length) ||
            !FromBase64(page.substr(start, length), packed) || !Gunzip(packed, *bytes)) {
            error = std::string("its ") + name + " payload does not decode";
            return false;
        }
    }
    if (payloads.exe.size() != payloads.imageSize + static_cast<size_t>(ResourceBlockSize) ||
        payloads.exe.size() < 4 || std::memcmp(payloads.exe.data(), "\0asm", 4) != 0) {
        error = "its program is no WebAssembly image with a block behind it";
        return false;
    }
    return true;
}

bool RewritePage(const std::string& page, const std::vector<uint8_t>& block,
                 const std::vector<uint8_t>& module, std::string& out, std::string& error) {
    PagePayloads payloads;
    if (!ReadPagePayloads(page, payloads, error)) {
        return false;
    }
    std::vector<uint8_t> exe(payloads.exe.begin(),
                             payloads.exe.begin() + static_cast<long>(payloads.imageSize));
    exe.insert(exe.end(), block.begin(), block.end());
    size_t line = page.find(Marker);
    size_t exeStart, exeLength, modStart, modLength;
    FindPayload(page, line, "exe", exeStart, exeLength);
    FindPayload(page, line, "mod", modStart, modLength);
    if (modStart < exeStart) {
        error = "its payloads are not in the order the page is built with";
        return false;
    }
    out = page.substr(0, exeStart) + Base64(Gzip(exe)) +
          page.substr(exeStart + exeLength, modStart - exeStart - exeLength) +
          Base64(Gzip(module)) + page.substr(modStart + modLength);
    return true;
}

} // namespace maker
