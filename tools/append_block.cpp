// append_block IMAGE BLOCK OUT [OTHER_BINARY...]
// Writes OUT = IMAGE + BLOCK, the program with its resource block behind it, after fixing
// the program's table of resource positions to where the block now lies. The table is
// found as the one place in the image holding six little-endian 32-bit numbers whose
// distances from the first are the block offsets of the resources; the first may be
// anything, so a fixed image is found again. Each OTHER_BINARY (a program that opens the
// same tovrainv.exe, like the capture tool) gets the same values, patched in place.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

static constexpr int ResourceCount = 6;
static constexpr int64_t BlockOffsets[ResourceCount] = {0, 37105, 101873, 117780, 124668, 125934};
static constexpr int64_t BlockLength = 133854;
static constexpr size_t TableBytes = 4 * ResourceCount;

static bool ReadWhole(const std::string& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

static bool WriteWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

static int32_t ReadInt32(const uint8_t* p) {
    uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(v);
}

static void WriteInt32(uint8_t* p, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k) {
        p[k] = static_cast<uint8_t>(v >> (8 * k));
    }
}

// Every position (at any alignment) where the table's pattern stands.
static std::vector<size_t> FindTables(const std::vector<uint8_t>& bytes) {
    std::vector<size_t> found;
    for (size_t at = 0; at + TableBytes <= bytes.size(); ++at) {
        const int64_t first = ReadInt32(&bytes[at]);
        bool match = true;
        for (int k = 1; k < ResourceCount && match; ++k) {
            match = ReadInt32(&bytes[at + 4 * k]) - first == BlockOffsets[k];
        }
        if (match) {
            found.push_back(at);
        }
    }
    return found;
}

// Patches the one table in BYTES so that resource k lies at BASE + its block offset.
static bool PatchTable(const std::string& path, std::vector<uint8_t>& bytes, int64_t base) {
    const std::vector<size_t> found = FindTables(bytes);
    if (found.size() != 1) {
        std::fprintf(stderr,
                     "append_block: %s holds %zu tables of resource offsets, expected exactly "
                     "one\n",
                     path.c_str(), found.size());
        for (size_t at : found) {
            std::fprintf(stderr, "append_block:   one at byte %zu\n", at);
        }
        return false;
    }
    for (int k = 0; k < ResourceCount; ++k) {
        WriteInt32(&bytes[found[0] + 4 * k], static_cast<int32_t>(base + BlockOffsets[k]));
    }
    return true;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: append_block IMAGE BLOCK OUT [OTHER_BINARY...]\n");
        return 2;
    }
    const std::string imagePath = argv[1], blockPath = argv[2], outPath = argv[3];
    std::vector<uint8_t> image, block;
    if (!ReadWhole(imagePath, image)) {
        std::fprintf(stderr, "append_block: cannot read %s\n", imagePath.c_str());
        return 1;
    }
    if (!ReadWhole(blockPath, block)) {
        std::fprintf(stderr, "append_block: cannot read %s\n", blockPath.c_str());
        return 1;
    }
    if (static_cast<int64_t>(block.size()) != BlockLength) {
        std::fprintf(stderr, "append_block: %s is %zu bytes, expected %lld\n", blockPath.c_str(),
                     block.size(), static_cast<long long>(BlockLength));
        return 1;
    }
    const int64_t base = static_cast<int64_t>(image.size());
    if (base + BlockLength > INT32_MAX) {
        std::fprintf(stderr, "append_block: %s is too large for 32-bit file offsets\n",
                     imagePath.c_str());
        return 1;
    }
    // Check every file before writing any, so a failure leaves nothing half patched.
    std::vector<std::vector<uint8_t>> others(static_cast<size_t>(argc - 4));
    if (!PatchTable(imagePath, image, base)) {
        return 1;
    }
    for (int k = 4; k < argc; ++k) {
        std::vector<uint8_t>& other = others[static_cast<size_t>(k - 4)];
        if (!ReadWhole(argv[k], other)) {
            std::fprintf(stderr, "append_block: cannot read %s\n", argv[k]);
            return 1;
        }
        if (!PatchTable(argv[k], other, base)) {
            return 1;
        }
    }

    image.insert(image.end(), block.begin(), block.end());
    const std::string temporary = outPath + ".part";
    if (!WriteWhole(temporary, image) || chmod(temporary.c_str(), 0755) != 0 ||
        std::rename(temporary.c_str(), outPath.c_str()) != 0) {
        std::fprintf(stderr, "append_block: cannot write %s\n", outPath.c_str());
        std::remove(temporary.c_str());
        return 1;
    }
    for (int k = 4; k < argc; ++k) {
        // In place through a new file, so that a running copy of the old one is not changed
        // under it; the file keeps its mode.
        const std::string path = argv[k];
        struct stat info;
        const std::string part = path + ".part";
        if (stat(path.c_str(), &info) != 0 ||
            !WriteWhole(part, others[static_cast<size_t>(k - 4)]) ||
            chmod(part.c_str(), info.st_mode & 07777) != 0 ||
            std::rename(part.c_str(), path.c_str()) != 0) {
            std::fprintf(stderr, "append_block: cannot patch %s\n", path.c_str());
            std::remove(part.c_str());
            return 1;
        }
    }
    return 0;
}
