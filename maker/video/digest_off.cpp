// The video's run writes no trace and asks for no frame digests, so the headless host never
// digests a picture here; its digest stays empty (HeadlessFrameDigest() is "").
#include "hosts/headless/digest.h"

std::string Sha256Hex(const void*, size_t) {
    return "";
}
