// make_seeds BLOCK MODULE DIR: writes the seed corpora of the fuzz targets into DIR/show,
// DIR/module, DIR/module_check, DIR/picture and DIR/source, one file a seed, from the generated
// block and module (the pictures are made here).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/fuzz/fuzz_seeds.h"
#include "tests/fuzz/source_runs.h"

namespace {

// Stream buffer iterators leave the stream's state alone, so the result mainly tells whether the
// file opened. An empty file counts as read and is turned down later by the length checks of the
// seed functions.
bool Read(const char* path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return in.good() || in.eof();
}

bool WriteAll(const std::filesystem::path& dir, const std::vector<FuzzSeed>& seeds) {
    std::error_code error;
    // Clearing the directory drops seeds of an earlier run whose names are no longer made. Errors
    // here are not reported; a directory that could not be made shows as a failed write below.
    std::filesystem::remove_all(dir, error);
    std::filesystem::create_directories(dir, error);
    for (const FuzzSeed& seed : seeds) {
        std::ofstream out(dir / seed.Name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seed.Bytes.data()),
                  static_cast<std::streamsize>(seed.Bytes.size()));
        // Flushing first brings out write errors that would otherwise stay in the buffer.
        if (!out.flush()) {
            std::fprintf(stderr, "make_seeds: cannot write %s\n", (dir / seed.Name).c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_seeds BLOCK MODULE DIR\n");
        return 2;
    }
    std::vector<uint8_t> block, module;
    if (!Read(argv[1], block) || !Read(argv[2], module)) {
        std::fprintf(stderr, "make_seeds: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    try {
        const std::filesystem::path dir = argv[3];
        return WriteAll(dir / "show", ShowSeeds(block)) &&
                       WriteAll(dir / "module", ModuleSeeds(module)) &&
                       WriteAll(dir / "module_check", ModuleSeeds(module)) &&
                       WriteAll(dir / "picture", PictureSeeds()) &&
                       WriteAll(dir / "source", SourceSeeds())
                   ? 0
                   : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_seeds: %s\n", e.what());
        return 1;
    }
}
