// The browser build's own sha256 gives the desktop's digests: the published vectors, and every
// way a message can end against the 64-byte blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/headless/digest.h"
#include "hosts/web/sha256.h"

namespace {

TEST(WebDigest, PublishedVectors) {
    struct Case {
        std::string Message, Digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sha256HexPortable(c.Message.data(), c.Message.size()), c.Digest) << c.Message;
    }
}

TEST(WebDigest, SameAsTheDesktopAtEveryBlockEdge) {
    std::vector<uint8_t> bytes(65536 * 5 + 130);
    uint32_t x = 12345;
    for (uint8_t& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);
    }
    // 55 and 56 bytes: the length still fits the last block, or needs one more.
    for (size_t size : {size_t{1}, size_t{55}, size_t{56}, size_t{63}, size_t{64}, size_t{65},
                        size_t{119}, size_t{120}, size_t{128}, bytes.size()}) {
        EXPECT_EQ(Sha256HexPortable(bytes.data(), size), Sha256Hex(bytes.data(), size)) << size;
    }
}

} // namespace
