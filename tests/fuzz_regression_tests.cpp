// The fuzz targets' seeds and findings, replayed on every run of the suite: each file under
// tests/fuzz/regressions/TARGET/ (the files libFuzzer left when a target crashed or hung, kept
// after the fix: resource blocks for show, modules for module and module_check, pictures for
// picture), and the hand-cut seeds of the targets, run as the targets run them and held to
// what they demand.
// The sanitizer pass runs them too, so a fault inside a buffer shows here as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_runs.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/fuzz/invitation_runs.h"
#include "tests/fuzz/source_runs.h"

namespace {

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The regression files of KIND, after INPUTS.
std::vector<FuzzSeed> WithRegressions(const std::string& kind, std::vector<FuzzSeed> inputs) {
    const std::filesystem::path dir =
        std::filesystem::path(TOVRA_SOURCE_DIR) / "tests/fuzz/regressions" / kind;
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        inputs.push_back({"regression " + file.filename().string(), ReadBytes(file)});
    }
    return inputs;
}

// The seeds made from the build's own file, then the regression files of KIND.
std::vector<FuzzSeed> Inputs(const std::string& kind, const char* generated,
                             std::vector<FuzzSeed> (*seeds)(const std::vector<uint8_t>&)) {
    std::vector<FuzzSeed> inputs;
    const std::vector<uint8_t> bytes = ReadBytes(generated);
    EXPECT_FALSE(bytes.empty()) << generated << " is not built";
    if (!bytes.empty()) {
        inputs = seeds(bytes);
    }
    return WithRegressions(kind, inputs);
}

// The inputs are listed when the test runs, not when the suite is built, so a file a fuzz
// run has just left is replayed by the next run of the suite.
TEST(FuzzReplay, ShowEndsByItselfWithStatusZero) {
    for (const FuzzSeed& input : Inputs("show", TOVRA_BUILD_DIR "/data/block.bin", ShowSeeds)) {
        EXPECT_EQ(RunShowOnBlock(input.Bytes.data(), input.Bytes.size()), ShowStatus) << input.Name;
    }
}

TEST(FuzzReplay, ModulePlaysFourChannelsOrEndsInAStatusAndGivesTheHeapBack) {
    for (const FuzzSeed& input : Inputs("module", TOVRA_BUILD_DIR "/tovra.mod", ModuleSeeds)) {
        const ModuleRun run = PlayModuleFile(input.Bytes.data(), input.Bytes.size());
        EXPECT_TRUE(SoundModuleRun(run))
            << input.Name << ": statuses " << run.Status << " and " << run.SecondStatus << ", "
            << run.Channels << " channels, heap " << (run.HeapWhole ? "whole" : "not given back");
    }
}

// The module player builds its mixer late only for bytes its look at the header is sure of.
TEST(FuzzReplay, ModuleSureToLoadOnlyWhereTheMixerLoads) {
    const std::vector<uint8_t> own = ReadBytes(TOVRA_BUILD_DIR "/tovra.mod");
    for (const FuzzSeed& input : Inputs("module", TOVRA_BUILD_DIR "/tovra.mod", ModuleSeeds)) {
        const std::string mistake = ModuleLookMistake(input.Bytes.data(), input.Bytes.size(), own);
        EXPECT_EQ(mistake, "") << input.Name << ": sure, but the mixer does not play it";
    }
}

// The invitation maker's picture reader: a picture decodes and fills both places, or is
// refused with one fault that names it.
TEST(FuzzReplay, PictureFillsBothPlacesOrIsRefusedByName) {
    for (const FuzzSeed& input : WithRegressions("picture", PictureSeeds())) {
        EXPECT_EQ(PictureFitMistake(input.Bytes.data(), input.Bytes.size()), "") << input.Name;
    }
}

// The invitation maker's module check: the program's own verdict on every module seed.
TEST(FuzzReplay, ModuleCheckGivesTheProgramsVerdict) {
    for (const FuzzSeed& input :
         Inputs("module_check", TOVRA_BUILD_DIR "/tovra.mod", ModuleSeeds)) {
        EXPECT_EQ(ModuleCheckMistake(input.Bytes.data(), input.Bytes.size()), "") << input.Name;
    }
}

// The invitation source's reader: every source is read, laid out and numbered within its
// promises, whatever its bytes.
TEST(FuzzReplay, SourceIsReadWithinItsPromises) {
    for (const FuzzSeed& input : WithRegressions("source", SourceSeeds())) {
        EXPECT_EQ(SourceReadMistake(input.Bytes.data(), input.Bytes.size()), "") << input.Name;
    }
}

} // namespace
