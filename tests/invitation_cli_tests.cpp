// tovrainv-make as a user runs it: from a build and from an installed tree, its faults told
// all at once with nothing written, the made directory's program, module and page, and a made
// invitation's title and pages on the screen of the capture tool.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "maker/cli/page_payloads.h"
#include "tests/support/headless_run.h"
#include "tools/invitation/builder.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t BlockSize = 133854;

Bytes ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct ToolRun {
    int status;
    std::string out, err;
};

// Runs COMMAND (a shell line) in DIR, its output and errors kept.
ToolRun Shell(const fs::path& dir, const std::string& command) {
    fs::path out = dir / ".out.txt", err = dir / ".err.txt";
    int status = std::system(("cd '" + dir.string() + "' && (" + command + ") >'" + out.string() +
                              "' 2>'" + err.string() + "'")
                                 .c_str());
    ToolRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadWholeFile(out.string()),
                ReadWholeFile(err.string())};
    fs::remove(out);
    fs::remove(err);
    return run;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

// What a directory holds, names and bytes, for "left untouched".
std::vector<std::pair<std::string, Bytes>> Contents(const fs::path& dir) {
    std::vector<std::pair<std::string, Bytes>> all;
    if (fs::exists(dir)) {
        for (const auto& e : fs::directory_iterator(dir)) {
            all.emplace_back(e.path().filename().string(), ReadBytes(e.path()));
        }
    }
    std::sort(all.begin(), all.end());
    return all;
}

// A page like ours in its one line of payloads, from the shell's own gzip and base64 so that
// the tool's decoder is held to other code: a WebAssembly image of IMAGE bytes with our block
// behind it, and our module.
std::string FakePage(const fs::path& dir, const Bytes& block, const Bytes& module) {
    Bytes exe = {0, 'a', 's', 'm', 1, 0, 0, 0};
    exe.resize(1000, 7);
    exe.insert(exe.end(), block.begin(), block.end());
    std::ofstream(dir / "exe.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(exe.data()), static_cast<std::streamsize>(exe.size()));
    std::ofstream(dir / "mod.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(module.data()),
               static_cast<std::streamsize>(module.size()));
    std::string exe64 = Shell(dir, "gzip -9n <exe.bin | base64 -w0").out;
    std::string mod64 = Shell(dir, "gzip -9n <mod.bin | base64 -w0").out;
    fs::remove(dir / "exe.bin");
    fs::remove(dir / "mod.bin");
    return "<!DOCTYPE html>\n<script>\nvar TovraFiles = { imageSize: 1000, exe: \"" + exe64 +
           "\", mod: \"" + mod64 + "\", mix: \"AAAA\" };\n</script>\n";
}

// The payloads of PAGE decoded by the shell: the program and the module.
std::pair<Bytes, Bytes> ShellPayloads(const fs::path& dir, const std::string& page) {
    WriteText(dir / "page.html", page);
    Shell(dir, "sed -n 's/.*exe: \"\\([^\"]*\\)\".*/\\1/p' page.html | base64 -d | gunzip >e.bin");
    Shell(dir, "sed -n 's/.*mod: \"\\([^\"]*\\)\".*/\\1/p' page.html | base64 -d | gunzip >m.bin");
    std::pair<Bytes, Bytes> got{ReadBytes(dir / "e.bin"), ReadBytes(dir / "m.bin")};
    for (const char* f : {"page.html", "e.bin", "m.bin"}) {
        fs::remove(dir / f);
    }
    return got;
}

class MakerCli : public testing::Test {
  protected:
    void SetUp() override {
        work_ = fs::temp_directory_path() /
                ("tovra-maker-" + std::to_string(getpid()) + "-" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(work_);
        fs::create_directories(work_);
        own_.block = ReadBytes(TOVRA_BUILD_DIR "/data/block.bin");
        own_.module = ReadBytes(TOVRA_BUILD_DIR "/tovra.mod");
        ASSERT_EQ(own_.block.size(), BlockSize);
    }
    void TearDown() override { fs::remove_all(work_); }

    // An installed tree under work_/inst: bin/tovrainv-make, share/tovrainv/ with our
    // program, module and, when PAGE is given, the page.
    fs::path Install(const std::string& page) {
        fs::path inst = work_ / "inst";
        fs::create_directories(inst / "bin");
        fs::create_directories(inst / "share/tovrainv");
        fs::copy_file(TOVRA_BUILD_DIR "/tovrainv-make", inst / "bin/tovrainv-make");
        fs::copy_file(TOVRA_BUILD_DIR "/tovrainv.exe", inst / "share/tovrainv/tovrainv.exe");
        fs::copy_file(TOVRA_BUILD_DIR "/tovra.mod", inst / "share/tovrainv/tovra.mod");
        if (!page.empty()) {
            WriteText(inst / "share/tovrainv/tovrainv.html", page);
        }
        return inst / "bin/tovrainv-make";
    }

    ToolRun Make(const fs::path& tool, const std::string& args) {
        // Appended piece by piece: GCC 12 warns wrongly of overlapping copies in a + chain
        // that starts with a literal.
        std::string command = "'";
        command += tool.string();
        command += "' ";
        command += args;
        return Shell(work_, command);
    }

    fs::path work_;
    invitation::OwnContent own_;
    const fs::path built_ = TOVRA_BUILD_DIR "/tovrainv-make";
};

TEST_F(MakerCli, UsageHelpAndVersion) {
    const struct {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"--help", 0, "Usage: tovrainv-make SOURCE -o DIR"},
        {"--version", 0, "tovrainv-make 1.0"},
        {"", 64, "no SOURCE given"},
        {"s.txt", 64, "no output directory given (-o DIR)"},
        {"s.txt -o", 64, "-o needs a directory"},
        {"s.txt t.txt -o d", 64, "one SOURCE only"},
        {"--colour s.txt -o d", 64, "unknown option --colour"},
        {"missing.txt -o d", 66, "cannot read missing.txt: No such file or directory"},
    };
    for (const auto& c : cases) {
        ToolRun run = Make(built_, c.args);
        EXPECT_EQ(run.status, c.status) << c.args;
        EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << c.args << ": " << run.err;
    }
    EXPECT_FALSE(fs::exists(work_ / "d"));
}

TEST_F(MakerCli, FaultsAreAllToldAndNothingIsWritten) {
    WriteText(work_ / "s.txt", "title: THE | TOVRA | PARTY | 2027\npicture: photos/x.png\n"
                               "music: s.txt\nbogus: 1\npage 3\n\n\n\n\n\n\n"
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZA\n");
    fs::create_directories(work_ / "kept");
    WriteText(work_ / "kept/tovra.mod", "an older module");
    const auto before = Contents(work_ / "kept");
    for (const char* dir : {"kept", "new"}) {
        ToolRun run = Make(built_, std::string("s.txt -o ") + dir);
        EXPECT_EQ(run.status, 65) << run.err;
        EXPECT_EQ(Lines(run.err),
                  (std::vector<std::string>{
                      "s.txt: picture: cannot read photos/x.png: No such file or directory",
                      "s.txt: line 4: unknown key \"bogus\" (the keys are title, picture, reveal "
                      "and music)",
                      "s.txt: title word 4 \"2027\" is too long for its sprite: its letters would "
                      "be narrowed to 52% of their width, and 60% is the least that stays legible",
                      "s.txt: music: s.txt is not a four-channel ProTracker MOD",
                      "s.txt: page 3, line 7 is 2 characters too long: it has room for 25",
                  }));
    }
    EXPECT_EQ(Contents(work_ / "kept"), before);
    EXPECT_FALSE(fs::exists(work_ / "new"));
    for (const auto& e : fs::directory_iterator(work_)) {
        EXPECT_EQ(e.path().filename().string().rfind(".tovrainv-make", 0), std::string::npos)
            << "left behind: " << e.path();
    }
}

// From an installed tree, with a page: the program is ours with the made block, the module
// and the page's payloads are the made ones; other files of the directory stay.
TEST_F(MakerCli, MakesTheProgramTheModuleAndThePage) {
    const std::string source = "title: THE | BIRTHDAY | PARTY | 97\npage 1\nhello there!\n";
    WriteText(work_ / "s.txt", source);
    fs::path tool = Install(FakePage(work_, own_.block, own_.module));
    fs::create_directories(work_ / "out");
    WriteText(work_ / "out/notes.txt", "mine");
    ToolRun run = Make(tool, "s.txt -o out");
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");

    invitation::Made made = invitation::MakeInvitation(source, {}, own_);
    ASSERT_TRUE(made.faults.empty());
    Bytes program = ReadBytes(work_ / "out/tovrainv.exe");
    Bytes ours = ReadBytes(work_ / "inst/share/tovrainv/tovrainv.exe");
    ASSERT_EQ(program.size(), ours.size());
    EXPECT_TRUE(std::equal(ours.begin(), ours.end() - BlockSize, program.begin()));
    EXPECT_TRUE(std::equal(made.block.begin(), made.block.end(), program.end() - BlockSize));
    EXPECT_FALSE(made.block == own_.block);
    struct stat st;
    ASSERT_EQ(stat((work_ / "out/tovrainv.exe").c_str(), &st), 0);
    EXPECT_TRUE(st.st_mode & S_IXUSR);
    EXPECT_TRUE(ReadBytes(work_ / "out/tovra.mod") == own_.module);
    EXPECT_EQ(ReadWholeFile((work_ / "out/notes.txt").string()), "mine");

    std::string page = ReadWholeFile((work_ / "out/tovrainv.html").string());
    auto [exe, mod] = ShellPayloads(work_, page);
    ASSERT_EQ(exe.size(), 1000 + BlockSize);
    EXPECT_EQ(exe[1], 'a');
    EXPECT_TRUE(std::equal(made.block.begin(), made.block.end(), exe.begin() + 1000));
    EXPECT_TRUE(mod == own_.module);
    EXPECT_NE(page.find("mix: \"AAAA\" };\n</script>\n"), std::string::npos);

    // Made again into the same directory: the same bytes, replaced in place.
    ASSERT_EQ(Make(tool, "s.txt -o out").status, 0);
    EXPECT_EQ(ReadWholeFile((work_ / "out/tovrainv.html").string()), page);
}

TEST_F(MakerCli, WithoutAPageItSaysSoAndWritesTheRest) {
    WriteText(work_ / "s.txt", "page 6\nSEE YOU!\n");
    ToolRun run = Make(Install(""), "s.txt -o out");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("no page is built or installed beside tovrainv-make"), std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::exists(work_ / "out/tovrainv.exe"));
    EXPECT_TRUE(fs::exists(work_ / "out/tovra.mod"));
    EXPECT_FALSE(fs::exists(work_ / "out/tovrainv.html"));
}

TEST_F(MakerCli, AnOutputThatCannotBeWrittenIs74) {
    WriteText(work_ / "s.txt", "page 6\nSEE YOU!\n");
    WriteText(work_ / "file", "not a directory");
    ToolRun run = Make(built_, "s.txt -o file");
    EXPECT_EQ(run.status, 74);
    EXPECT_NE(run.err.find("cannot write into file: it is not a directory"), std::string::npos)
        << run.err;
    EXPECT_EQ(ReadWholeFile((work_ / "file").string()), "not a directory");
    run = Make(built_, "s.txt -o no/such/dir");
    EXPECT_EQ(run.status, 74);
    EXPECT_NE(run.err.find("cannot write into no/such"), std::string::npos) << run.err;
}

// The refreshes' digests of a run of the capture tool in DIR on KEYS: those of the title zoom
// (before the reveal's mode change), and the picture the last key was read on.
struct Shown {
    std::vector<std::string> title;
    std::string lastKey;
};

Shown Capture(const fs::path& dir, const std::string& keys) {
    CaptureResult r = RunCaptureTool(dir.string(), {"--keys", keys, "--trace", "t.txt"});
    EXPECT_EQ(r.Status, 0) << r.Stderr;
    Shown shown;
    int modes = 0;
    std::string last;
    for (const TraceLine& line : ReadTraceFile((dir / "t.txt").string())) {
        if (line.Name == "mode") {
            modes += line.Rest == "13h";
        } else if (line.Name == "refresh" && line.Fields.size() >= 2) {
            if (modes == 1) {
                shown.title.push_back(line.Fields[1]);
            }
            last = line.Fields[1];
        } else if (line.Name == "key") {
            shown.lastKey = last;
        }
    }
    fs::remove(dir / "t.txt");
    return shown;
}

TEST_F(MakerCli, AMadeInvitationShowsItsTitleAndPages) {
    // A: our title, a page 1 of its own; B: its own title, the same page 1 written otherwise.
    WriteText(work_ / "a.txt", "page 1\nHELLO THERE!\n");
    WriteText(work_ / "b.txt", "title: THE | BIRTHDAY | PARTY | 97\npage 1\n|hello there!  |\n");
    ASSERT_EQ(Make(built_, "a.txt -o a").status, 0);
    ASSERT_EQ(Make(built_, "b.txt -o b").status, 0);
    const std::string keys = "n,esc"; // no music; Esc on page 1
    Shown ours = Capture(TOVRA_BUILD_DIR, keys);
    Shown a = Capture(work_ / "a", keys);
    Shown b = Capture(work_ / "b", keys);
    ASSERT_FALSE(ours.title.empty());
    EXPECT_EQ(a.title, ours.title) << "our title kept";
    EXPECT_NE(a.lastKey, ours.lastKey) << "the new page 1 shown";
    EXPECT_NE(b.title, ours.title) << "the new title shown";
    EXPECT_EQ(b.lastKey, a.lastKey) << "the same page 1, however written";
}

TEST(MakerPage, PayloadsOfAPageThatIsNotOursAreRefused) {
    const struct {
        const char* name;
        std::string page, error;
    } cases[] = {
        {"no payload line", "<html></html>", "no TovraFiles line"},
        {"not base64", "var TovraFiles = { imageSize: 4, exe: \"#!\", mod: \"\", mix: \"\" };",
         "its exe payload does not decode"},
        {"not gzip", "var TovraFiles = { imageSize: 4, exe: \"QUJD\", mod: \"\", mix: \"\" };",
         "its exe payload does not decode"},
    };
    for (const auto& c : cases) {
        std::string out, error;
        EXPECT_FALSE(maker::RewritePage(c.page, Bytes(BlockSize), {1}, out, error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

} // namespace
