// make_block OUT SOURCE PLANAR REVEAL PATHS MODULE
// Our own block, made from our own invitation source through the same builder as
// tovrainv-make: the pictures and zoom paths come from their generators, the title, font and
// page text from SOURCE. SOURCE must give the title and all six pages, as nothing of ours
// stands behind it yet.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/invitation/block_layout.h"
#include "tools/invitation/builder.h"

namespace {

bool ReadWhole(const char* path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: make_block OUT SOURCE PLANAR REVEAL PATHS MODULE\n");
        return 64;
    }
    using namespace invitation;
    std::vector<uint8_t> source, planar, reveal, paths, module;
    const struct {
        const char* path;
        std::vector<uint8_t>* bytes;
        size_t length; // 0: any
    } inputs[] = {{argv[2], &source, 0},
                  {argv[3], &planar, ResourceLength(PlanarPictureResource)},
                  {argv[4], &reveal, ResourceLength(RevealPictureResource)},
                  {argv[5], &paths, ResourceLength(ZoomPathResource)},
                  {argv[6], &module, 0}};
    for (const auto& in : inputs) {
        if (!ReadWhole(in.path, *in.bytes)) {
            std::fprintf(stderr, "make_block: cannot read %s\n", in.path);
            return 1;
        }
        if (in.length && in.bytes->size() != in.length) {
            std::fprintf(stderr, "make_block: %s is %zu bytes, expected %zu\n", in.path,
                         in.bytes->size(), in.length);
            return 1;
        }
    }
    std::string text(source.begin(), source.end());
    if (text.find("\ntitle:") == std::string::npos) {
        std::fprintf(stderr, "make_block: %s gives no title\n", argv[2]);
        return 1;
    }
    for (int p = 1; p <= PageCount; ++p) {
        if (text.find("\npage " + std::to_string(p) + "\n") == std::string::npos) {
            std::fprintf(stderr, "make_block: %s gives no page %d\n", argv[2], p);
            return 1;
        }
    }
    // What the source replaces is left as zeros.
    OwnContent own{std::vector<uint8_t>(ResourceBlockSize, 0), module};
    std::copy(planar.begin(), planar.end(), own.block.begin());
    std::copy(reveal.begin(), reveal.end(),
              own.block.begin() + static_cast<long>(ResourceStart(RevealPictureResource)));
    std::copy(paths.begin(), paths.end(),
              own.block.begin() + static_cast<long>(ResourceStart(ZoomPathResource)));
    Made made = MakeInvitation(text, {}, own);
    for (const Fault& f : made.faults) {
        std::fprintf(stderr, "%s: %s\n", argv[2], f.message.c_str());
    }
    if (!made.faults.empty()) {
        return 1;
    }
    const std::string out = argv[1], part = out + ".part";
    {
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(made.block.data()),
                   static_cast<std::streamsize>(made.block.size()));
        if (!file.flush()) {
            std::fprintf(stderr, "make_block: cannot write %s\n", part.c_str());
            std::remove(part.c_str());
            return 1;
        }
    }
    if (std::rename(part.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "make_block: cannot create %s\n", out.c_str());
        std::remove(part.c_str());
        return 1;
    }
    return 0;
}
