// The digests of the trace and the recordings: sha256 through OpenSSL.
#include "hosts/headless/digest.h"

#include <openssl/evp.h>

namespace {

// Writes the high four bits first: byte 0xA5 becomes "a5".
std::string Hex(const unsigned char* bytes, unsigned size) {
    static const char digits[] = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (unsigned i = 0; i < size; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    return out;
}

} // namespace

// EVP_Digest sets length to the 32 bytes of a SHA-256, so Hex skips the buffer's unused rest and
// returns 64 characters.
std::string Sha256Hex(const void* data, size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr);
    return Hex(digest, length);
}
