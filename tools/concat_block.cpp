// concat_block OUT IN0 IN1 IN2 IN3 IN4 IN5
// Lays the six resource files back to back into the resource block, after checking that
// each has exactly the length the program reads of it.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

static constexpr int ResourceCount = 6;
// In the order of the arguments. The font's 6888, for example, is 41 glyphs of 168 bytes. The six
// add up to BlockLength, so a change to one length must be carried over there.
static constexpr long ResourceLengths[ResourceCount] = {37105, 64768, 15907, 6888, 1266, 7920};
static constexpr long BlockLength = 133854;
// Used only in the error message; the order must match ResourceLengths.
static const char* const ResourceNames[ResourceCount] = {
    "planar picture", "reveal picture", "title", "font", "page text", "zoom paths"};

// Replaces the contents of BYTES. An empty file still counts as read; the length check in main
// turns it away.
static bool ReadWhole(const char* path, std::vector<char>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int main(int argc, char** argv) {
    if (argc != 2 + ResourceCount) {
        std::fprintf(stderr, "usage: concat_block OUT IN0 IN1 IN2 IN3 IN4 IN5\n");
        return 2;
    }
    std::vector<char> block;
    for (int k = 0; k < ResourceCount; ++k) {
        const char* path = argv[2 + k];
        std::vector<char> bytes;
        if (!ReadWhole(path, bytes)) {
            std::fprintf(stderr, "concat_block: cannot read %s\n", path);
            return 1;
        }
        // Checked per file, since two inputs given in the wrong order would still add up to the
        // right total.
        if (static_cast<long>(bytes.size()) != ResourceLengths[k]) {
            std::fprintf(stderr, "concat_block: %s (resource %d, %s) is %zu bytes, expected %ld\n",
                         path, k, ResourceNames[k], bytes.size(), ResourceLengths[k]);
            return 1;
        }
        block.insert(block.end(), bytes.begin(), bytes.end());
    }
    if (static_cast<long>(block.size()) != BlockLength) {
        std::fprintf(stderr, "concat_block: block is %zu bytes, expected %ld\n", block.size(),
                     BlockLength);
        return 1;
    }
    const std::string out = argv[1];
    // Writing under another name leaves an existing OUT untouched until the new block is complete.
    const std::string temporary = out + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(block.data(), static_cast<std::streamsize>(block.size()));
        // Flushing brings out errors in buffered data while the temporary file can still be
        // discarded. The enclosing block then closes the stream before the rename.
        if (!file.flush()) {
            std::fprintf(stderr, "concat_block: cannot write %s\n", temporary.c_str());
            std::remove(temporary.c_str());
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "concat_block: cannot create %s\n", out.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}
