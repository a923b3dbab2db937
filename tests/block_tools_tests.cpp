// The build tools of the resource block: make_block lays the resources out, append_block puts
// the block behind a program and fixes its offsets table.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "store/store.h"
#include "tests/support/fixture_block.h"
#include "tests/support/headless_run.h"
#include "tests/support/tool_run.h"

namespace {

const int32_t ResourceLengths[6] = {37105, 64768, 15907, 6888, 1266, 7920};

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    const std::string s = ReadWholeFile(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

void PutTable(std::vector<uint8_t>& bytes, size_t at, int32_t first) {
    for (int k = 0; k < 6; ++k) {
        const uint32_t v = static_cast<uint32_t>(first + ResourceBlockOffsets[k]);
        for (int b = 0; b < 4; ++b) {
            bytes[at + 4 * static_cast<size_t>(k) + static_cast<size_t>(b)] =
                static_cast<uint8_t>(v >> (8 * b));
        }
    }
}

int32_t TableEntry(const std::vector<uint8_t>& bytes, size_t at, int k) {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) {
        v |= static_cast<uint32_t>(bytes[at + 4 * static_cast<size_t>(k) + static_cast<size_t>(b)])
             << (8 * b);
    }
    return static_cast<int32_t>(v);
}

// A stand-in program: random bytes (which never hold the pattern by chance) with a table.
std::vector<uint8_t> FakeBinary(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(rng());
    }
    return bytes;
}

std::vector<uint8_t> FakeBlock() {
    std::vector<uint8_t> block(static_cast<size_t>(ResourceBlockSize));
    for (size_t k = 0; k < block.size(); ++k) {
        block[k] = static_cast<uint8_t>(k * 13 + 5);
    }
    return block;
}

TEST(AppendBlockTest, PatchesTheImageAndTheOtherBinaries) {
    const std::string dir = MakeTempDir("append");
    std::vector<uint8_t> image = FakeBinary(30001, 1);
    PutTable(image, 1237, 25104); // unaligned, with the values the source gives
    std::vector<uint8_t> other = FakeBinary(50000, 2);
    PutTable(other, 40000, 777);
    const std::vector<uint8_t> block = FakeBlock();
    WriteBytes(dir + "/image", image);
    WriteBytes(dir + "/block", block);
    WriteBytes(dir + "/other", other);
    chmod((dir + "/other").c_str(), 0751);

    ToolResult r = RunProgram(BuildToolPath("append_block"),
                              {dir + "/image", dir + "/block", dir + "/out.exe", dir + "/other"});
    ASSERT_EQ(r.Status, 0) << r.Stderr;
    const std::vector<uint8_t> out = ReadBytes(dir + "/out.exe");
    ASSERT_EQ(out.size(), image.size() + block.size());
    EXPECT_TRUE(std::equal(block.begin(), block.end(), out.begin() + 30001));
    const std::vector<uint8_t> patchedOther = ReadBytes(dir + "/other");
    ASSERT_EQ(patchedOther.size(), other.size());
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(TableEntry(out, 1237, k), 30001 + ResourceBlockOffsets[k]) << k;
        EXPECT_EQ(TableEntry(patchedOther, 40000, k), 30001 + ResourceBlockOffsets[k]) << k;
    }
    // Nothing else changed.
    std::vector<uint8_t> expectImage = image, expectOther = other;
    PutTable(expectImage, 1237, 30001);
    PutTable(expectOther, 40000, 30001);
    EXPECT_TRUE(std::equal(expectImage.begin(), expectImage.end(), out.begin()));
    EXPECT_EQ(patchedOther, expectOther);

    struct stat info {};
    ASSERT_EQ(stat((dir + "/out.exe").c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IXUSR, 0u);
    ASSERT_EQ(stat((dir + "/other").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0751u);

    // Run again on the patched image part: the table is found whatever its first value.
    std::vector<uint8_t> again(out.begin(), out.begin() + 30001);
    again.push_back(0); // one byte longer, so the new values differ
    WriteBytes(dir + "/image2", again);
    r = RunProgram(BuildToolPath("append_block"),
                   {dir + "/image2", dir + "/block", dir + "/out2.exe"});
    ASSERT_EQ(r.Status, 0) << r.Stderr;
    const std::vector<uint8_t> out2 = ReadBytes(dir + "/out2.exe");
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(TableEntry(out2, 1237, k), 30002 + ResourceBlockOffsets[k]) << k;
    }
}

TEST(AppendBlockTest, RefusesAnythingButExactlyOneTable) {
    const std::string dir = MakeTempDir("append-bad");
    const std::vector<uint8_t> block = FakeBlock();
    WriteBytes(dir + "/block", block);
    std::vector<uint8_t> good = FakeBinary(4000, 3);
    PutTable(good, 100, 25104);
    WriteBytes(dir + "/good", good);
    std::vector<uint8_t> none = FakeBinary(4000, 4);
    WriteBytes(dir + "/none", none);
    std::vector<uint8_t> two = FakeBinary(4000, 5);
    PutTable(two, 100, 25104);
    PutTable(two, 2001, 0);
    WriteBytes(dir + "/two", two);
    std::vector<uint8_t> shortBlock(block.begin(), block.end() - 1);
    WriteBytes(dir + "/short-block", shortBlock);

    const struct {
        const char* Name;
        std::vector<std::string> Args;
        std::string Message;
    } cases[] = {
        {"no table",
         {dir + "/none", dir + "/block", dir + "/out"},
         dir + "/none holds 0 tables of resource offsets, expected exactly one"},
        {"two tables",
         {dir + "/two", dir + "/block", dir + "/out"},
         dir + "/two holds 2 tables of resource offsets"},
        {"other binary without a table",
         {dir + "/good", dir + "/block", dir + "/out", dir + "/none"},
         dir + "/none holds 0 tables"},
        {"block of the wrong size",
         {dir + "/good", dir + "/short-block", dir + "/out"},
         dir + "/short-block is 133853 bytes, expected 133854"},
        {"missing image", {dir + "/absent", dir + "/block", dir + "/out"}, "cannot read"},
        {"too few arguments", {dir + "/good", dir + "/block"}, "usage: append_block"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ExpectRefusal(BuildToolPath("append_block"), c.Args, {dir + "/out", dir + "/none"},
                      c.Message);
    }
}

// make_block's inputs in DIR: the three generated resources (each byte its resource's number
// and place), our own source and module.
struct BlockInputs {
    std::string Source, Planar, Reveal, Paths, Module;
    std::vector<std::string> Args(const std::string& out) const {
        return {out, Source, Planar, Reveal, Paths, Module};
    }
};

BlockInputs WriteBlockInputs(const std::string& dir) {
    BlockInputs in{std::string(TOVRA_SOURCE_DIR) + "/data/invitation.txt", dir + "/planar",
                   dir + "/reveal", dir + "/paths", std::string(TOVRA_BUILD_DIR) + "/tovra.mod"};
    for (int k : {0, 1, 5}) {
        std::vector<uint8_t> bytes(static_cast<size_t>(ResourceLengths[k]));
        for (size_t a = 0; a < bytes.size(); ++a) {
            bytes[a] = static_cast<uint8_t>(k * 40 + a % 37);
        }
        WriteBytes(k == 0 ? in.Planar : k == 1 ? in.Reveal : in.Paths, bytes);
    }
    return in;
}

TEST(MakeBlockTest, LaysTheResourcesOutAtTheirOffsets) {
    const std::string dir = MakeTempDir("make-block");
    const BlockInputs in = WriteBlockInputs(dir);
    ToolResult r = RunProgram(BuildToolPath("make_block"), in.Args(dir + "/block"));
    ASSERT_EQ(r.Status, 0) << r.Stderr;
    const std::vector<uint8_t> block = ReadBytes(dir + "/block");
    ASSERT_EQ(block.size(), static_cast<size_t>(ResourceBlockSize));
    // The title, font and page text come from the source: the build's block has the same.
    const std::vector<uint8_t> built = ReadBytes(std::string(TOVRA_BUILD_DIR) + "/data/block.bin");
    ASSERT_EQ(built.size(), block.size());
    for (int k = 0; k < 6; ++k) {
        const auto from = block.begin() + ResourceBlockOffsets[k];
        const auto length = ResourceLengths[k];
        const std::vector<uint8_t> got(from, from + length);
        if (k == 0 || k == 1 || k == 5) {
            const std::vector<uint8_t> given = ReadBytes(k == 0   ? in.Planar
                                                         : k == 1 ? in.Reveal
                                                                  : in.Paths);
            EXPECT_EQ(got, given) << "resource " << k;
        } else {
            const auto ours = built.begin() + ResourceBlockOffsets[k];
            EXPECT_TRUE(std::equal(got.begin(), got.end(), ours)) << "resource " << k;
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(MakeBlockTest, RefusesAResourceOfAnotherLengthNamingIt) {
    const std::string dir = MakeTempDir("make-block-bad");
    const BlockInputs good = WriteBlockInputs(dir);
    const std::string out = dir + "/block";
    // One resource a byte short or long, or not there.
    for (int k : {0, 1, 5}) {
        for (int delta : {-1, 1}) {
            const std::string wrong = dir + "/wrong";
            WriteBytes(wrong,
                       std::vector<uint8_t>(static_cast<size_t>(ResourceLengths[k] + delta)));
            BlockInputs in = good;
            (k == 0 ? in.Planar : k == 1 ? in.Reveal : in.Paths) = wrong;
            SCOPED_TRACE("resource " + std::to_string(k) + ", " + std::to_string(delta));
            ExpectRefusal(BuildToolPath("make_block"), in.Args(out), {out},
                          wrong + " is " + std::to_string(ResourceLengths[k] + delta) +
                              " bytes, expected " + std::to_string(ResourceLengths[k]));
        }
        BlockInputs in = good;
        (k == 0 ? in.Planar : k == 1 ? in.Reveal : in.Paths) = dir + "/absent";
        SCOPED_TRACE("resource " + std::to_string(k) + " missing");
        ExpectRefusal(BuildToolPath("make_block"), in.Args(out), {out},
                      "cannot read " + dir + "/absent");
    }
    // A source that leaves out what nothing of ours stands behind yet.
    const std::string own = ReadWholeFile(good.Source);
    const struct {
        const char* Name;
        std::string From, To, Message;
    } sources[] = {
        {"no title", "\ntitle:", "\n# title:", "gives no title"},
        {"no page 6", "\npage 6\n", "\n# page 6\n", "gives no page 6"},
    };
    for (const auto& c : sources) {
        SCOPED_TRACE(c.Name);
        std::string text = own;
        text.replace(text.find(c.From), c.From.size(), c.To);
        BlockInputs in = good;
        in.Source = dir + "/source.txt";
        std::ofstream(in.Source, std::ios::binary) << text;
        ExpectRefusal(BuildToolPath("make_block"), in.Args(out), {out}, c.Message);
    }
    {
        SCOPED_TRACE("too few arguments");
        std::vector<std::string> args = good.Args(out);
        args.pop_back();
        ExpectRefusal(BuildToolPath("make_block"), args, {out}, "usage: make_block", 64);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
