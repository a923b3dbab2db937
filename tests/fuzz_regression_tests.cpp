// The fuzz targets' seeds and findings, replayed on every run of the suite: each resource
// block under tests/fuzz/regressions/show/ and each module under tests/fuzz/regressions/module/
// (the files libFuzzer left when a target crashed or hung, kept after the fix), and the
// hand-cut seeds of both targets, run as the targets run them and held to what they demand.
// The sanitizer pass runs them too, so a fault inside a buffer shows here as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_runs.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The seeds made from the build's own file, then the regression files of KIND.
std::vector<FuzzSeed> Inputs(const std::string& kind, const char* generated,
                             std::vector<FuzzSeed> (*seeds)(const std::vector<uint8_t>&)) {
    std::vector<FuzzSeed> inputs;
    const std::vector<uint8_t> bytes = ReadBytes(generated);
    if (!bytes.empty()) {
        inputs = seeds(bytes);
    }
    const std::filesystem::path dir =
        std::filesystem::path(TOVRA_SOURCE_DIR) / "tests/fuzz/regressions" / kind;
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.is_regular_file() && entry.path().filename() != "README.md") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        inputs.push_back({"found_" + file.filename().string(), ReadBytes(file)});
    }
    return inputs;
}

std::string TestName(const testing::TestParamInfo<FuzzSeed>& info) {
    std::string name = info.param.Name;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<uint8_t>(c)); },
        '_');
    return name;
}

class ShowReplay : public testing::TestWithParam<FuzzSeed> {};

TEST_P(ShowReplay, EndsByItselfWithStatusZero) {
    const std::vector<uint8_t>& block = GetParam().Bytes;
    EXPECT_EQ(RunShowOnBlock(block.data(), block.size()), ShowStatus);
}

INSTANTIATE_TEST_SUITE_P(Fuzz, ShowReplay,
                         testing::ValuesIn(Inputs("show", TOVRA_BUILD_DIR "/data/block.bin",
                                                  ShowSeeds)),
                         TestName);

class ModuleReplay : public testing::TestWithParam<FuzzSeed> {};

TEST_P(ModuleReplay, LoadsEndInAStatusAndGiveTheHeapBack) {
    const std::vector<uint8_t>& module = GetParam().Bytes;
    const ModuleRun run = PlayModuleFile(module.data(), module.size());
    EXPECT_TRUE(IdleLoadStatus(run.Status)) << run.Status;
    EXPECT_TRUE(IdleLoadStatus(run.SecondStatus)) << run.SecondStatus;
    EXPECT_TRUE(run.HeapWhole);
}

INSTANTIATE_TEST_SUITE_P(Fuzz, ModuleReplay,
                         testing::ValuesIn(Inputs("module", TOVRA_BUILD_DIR "/tovra.mod",
                                                  ModuleSeeds)),
                         TestName);

} // namespace
