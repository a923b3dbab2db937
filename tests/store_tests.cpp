// The appended store: where each resource lies in an own file and how a file cut short reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/runtime.h"
#include "store/store.h"
#include "tests/support/fixture_block.h"
#include "tests/support/headless_run.h"

namespace {

constexpr uint32_t ImageSize = 25104; // the image size the table is built for
// Added up in order, these give the starts 0, 37105, 101873, 117780, 124668 and 125934, and a
// block of 133854 bytes.
const int32_t ResourceLengths[6] = {37105, 64768, 15907, 6888, 1266, 7920};

// Each block offset must equal the sum of the lengths before it, which rules out gaps and
// overlaps. The file offsets must be the same numbers shifted by one common amount, the place
// where the block begins.
TEST(StoreTest, TablesDescribeOneBlockBackToBack) {
    EXPECT_STREQ(OwnFileName, "tovrainv.exe");
    int32_t end = 0;
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(ResourceBlockOffsets[k], end) << k;
        EXPECT_EQ(ResourceOffsets[k] - ResourceOffsets[0], ResourceBlockOffsets[k]) << k;
        end += ResourceLengths[k];
    }
    EXPECT_EQ(end, ResourceBlockSize);
}

// Reads COUNT bytes of resource K through a store visit in DIR, into a buffer prefilled with
// FILL; returns the buffer and the delivered count.
struct Visit {
    std::vector<uint8_t> Bytes;
    uint32_t Got = 0;
    HeadlessRun Run;
};

// The fill shows which bytes a read left alone. All visits share the global ResourceFile and open
// it by its bare name, so the directory is changed first. If the open fails, IoCheck ends the run
// there and the buffer comes back with nothing but the fill.
Visit ReadResource(const std::string& dir, int k, uint32_t count, uint8_t fill = 0xA5) {
    Visit v;
    v.Bytes.assign(count, fill);
    ScopedDirectory here(dir);
    v.Run = RunHeadless([&] {
        IoCheck(FileOpen(ResourceFile, OwnFileName));
        IoCheck(FileSeek(ResourceFile, ResourceOffsets[k]));
        IoCheck(FileRead(ResourceFile, v.Bytes.data(), count, &v.Got));
        IoCheck(FileClose(ResourceFile));
    });
    return v;
}

TEST(StoreTest, EachResourceBeginsAtItsOffset) {
    const FixtureBlock block = MakeFixtureBlock();
    const std::string dir = MakeTempDir("store");
    // The block has to start where the offsets table expects it, right after an image of 25104
    // bytes. Resource 1 then lies at 25104 + 37105 = 62209.
    WriteOwnFile(dir, ImageSize, block.Bytes);
    for (int k = 0; k < 6; ++k) {
        const uint32_t length = static_cast<uint32_t>(ResourceLengths[k]);
        Visit v = ReadResource(dir, k, length);
        EXPECT_FALSE(v.Run.Ended) << v.Run.Stderr;
        EXPECT_EQ(v.Got, length) << k;
        const auto from = block.Bytes.begin() + ResourceBlockOffsets[k];
        EXPECT_TRUE(std::equal(v.Bytes.begin(), v.Bytes.end(), from)) << "resource " << k;
    }
    // The zoom paths end with the file: one byte more is not there.
    Visit last = ReadResource(dir, 5, static_cast<uint32_t>(ResourceLengths[5]) + 1);
    // The read asks for 7921 bytes and gets 7920, so the last byte of the buffer still holds the
    // fill.
    EXPECT_EQ(last.Got, static_cast<uint32_t>(ResourceLengths[5]));
    EXPECT_EQ(last.Bytes.back(), 0xA5);
}

// A file cut short is not an error to the store: the run goes on, and only the delivered count
// tells how much was there.
TEST(StoreTest, TruncatedFileGivesShortReadsNotErrors) {
    const FixtureBlock block = MakeFixtureBlock();
    const std::string dir = MakeTempDir("store-cut");
    // Cut inside the full-screen picture of resource 1, 1000 bytes after its palette.
    const long keep = ResourceBlockOffsets[1] + 768 + 1000;
    WriteOwnFile(dir, ImageSize, block.Bytes, keep);

    // This asks for all 64768 bytes of resource 1, of which 768 + 1000 = 1768 remain.
    Visit cut = ReadResource(dir, 1, 768 + 64000);
    EXPECT_FALSE(cut.Run.Ended) << cut.Run.Stderr;
    EXPECT_EQ(cut.Got, 768u + 1000u);
    // Up to the delivered count the bytes must come from the block; from there on they must still
    // be the fill.
    for (size_t a = 0; a < cut.Bytes.size(); ++a) {
        const uint8_t want = a < cut.Got ? block.Bytes[ResourceBlockOffsets[1] + a] : 0xA5;
        ASSERT_EQ(cut.Bytes[a], want) << a;
    }
    // Resources wholly past the end: the seek succeeds and the read delivers nothing.
    for (int k = 2; k < 6; ++k) {
        Visit gone = ReadResource(dir, k, 100);
        EXPECT_FALSE(gone.Run.Ended) << gone.Run.Stderr;
        EXPECT_EQ(gone.Got, 0u) << k;
        EXPECT_EQ(gone.Bytes, std::vector<uint8_t>(100, 0xA5)) << k;
    }
}

// The directory is empty, so the run ends at the open, and the seek and the read are not reached.
TEST(StoreTest, MissingOwnFileStopsWithFileNotFound) {
    const std::string dir = MakeTempDir("store-empty");
    Visit v = ReadResource(dir, 0, 10);
    EXPECT_TRUE(v.Run.Ended);
    EXPECT_EQ(v.Run.Status, 2);
}

} // namespace
