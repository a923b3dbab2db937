// tovrainv-make SOURCE -o DIR: makes an invitation of one's own from an invitation source and
// the files it names, and writes DIR/tovrainv.exe, DIR/tovra.mod and, when a page is built or
// installed beside the tool, DIR/tovrainv.html.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "hosts/common/version.h"
#include "maker/cli/output_dir.h"
#include "maker/cli/own_files.h"
#include "maker/cli/page_payloads.h"
#include "tools/invitation/builder.h"
#include "tools/invitation/source_reader.h"

namespace {

constexpr int ExitUsage = 64, ExitFaults = 65, ExitNoInput = 66, ExitUnavailable = 69,
              ExitCannotWrite = 74;

const char Help[] =
    "Usage: tovrainv-make SOURCE -o DIR\n"
    "Makes your own invitation from the invitation source SOURCE and the files it names\n"
    "(relative to SOURCE's directory), and writes into DIR:\n"
    "  tovrainv.exe   the program with your title, pages and pictures\n"
    "  tovra.mod      its music\n"
    "  tovrainv.html  the one-file page with both inside (when a page is built or installed\n"
    "                 beside tovrainv-make)\n"
    "Whatever SOURCE leaves out stays ours. Run the made invitation with `tovrainv --dir DIR`,\n"
    "or record it with tovrainv-capture in DIR.\n"
    "\n"
    "The source:\n"
    "  # a comment (before the first page)\n"
    "  title: WORD | WORD | WORD | WORD\n"
    "  picture: FILE        the picture beside the pages (PNG or JPEG)\n"
    "  reveal: FILE         the picture that zooms out of the flash (PNG or JPEG)\n"
    "  music: FILE          a four-channel ProTracker MOD\n"
    "  page 1 .. page 6     then up to ten lines of that page, bare or between bars |...|\n"
    "\n"
    "Options:\n"
    "  -o DIR, --output DIR  the directory to write (made if missing)\n"
    "  --version             print the version and end\n"
    "  --help                print this and end\n"
    "\n"
    "Exit status: 0 made; 64 bad usage; 65 faults in the source or its files (each told on\n"
    "stderr, nothing written); 66 SOURCE cannot be read; 69 our own program is missing; 74 an\n"
    "output cannot be written.\n";

int Usage(const std::string& what) {
    std::fprintf(stderr, "tovrainv-make: %s\nTry 'tovrainv-make --help'.\n", what.c_str());
    return ExitUsage;
}

std::string ToolDir() {
    char path[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) {
        return ".";
    }
    std::string self(path, static_cast<size_t>(n));
    return self.substr(0, self.rfind('/'));
}

// A line on a terminal while the work takes its moment (the title's painting, the page's
// packing); rubbed out when done.
void Progress(const char* what) {
    if (isatty(STDERR_FILENO)) {
        std::fprintf(stderr, "\r\033[Ktovrainv-make: %s", what);
        std::fflush(stderr);
    }
}

} // namespace

int main(int argc, char** argv) {
    std::string source, dir;
    bool haveDir = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help") {
            std::fputs(Help, stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("tovrainv-make %s\n", TovraVersion);
            return 0;
        }
        if (a == "-o" || a == "--output") {
            if (i + 1 >= argc) {
                return Usage(a + " needs a directory");
            }
            dir = argv[++i];
            haveDir = true;
        } else if (a.rfind("--output=", 0) == 0) {
            dir = a.substr(9);
            haveDir = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return Usage("unknown option " + a);
        } else if (!source.empty()) {
            return Usage("one SOURCE only (" + source + " and " + a + ")");
        } else {
            source = a;
        }
    }
    if (source.empty() || !haveDir || dir.empty()) {
        return Usage(source.empty() ? "no SOURCE given" : "no output directory given (-o DIR)");
    }

    std::vector<uint8_t> bytes;
    std::string why;
    if (!maker::ReadFile(source, bytes, why)) {
        std::fprintf(stderr, "tovrainv-make: cannot read %s: %s\n", source.c_str(), why.c_str());
        return ExitNoInput;
    }
    const std::string text(bytes.begin(), bytes.end());
    maker::OwnFiles own;
    if (!maker::FindOwnFiles(ToolDir(), own, why)) {
        std::fprintf(stderr, "tovrainv-make: %s\n", why.c_str());
        return ExitUnavailable;
    }

    // The files the source names, read from beside it.
    size_t slash = source.rfind('/');
    const std::string base = slash == std::string::npos ? "" : source.substr(0, slash + 1);
    invitation::Files files;
    invitation::Faults faults;
    std::set<std::string> unread;
    invitation::Faults ignored; // MakeInvitation tells the source's faults
    invitation::Source named = invitation::ReadSource(text, ignored);
    for (auto [key, file] :
         {std::pair{"picture", &named.picture}, std::pair{"reveal", &named.reveal},
          std::pair{"music", &named.music}}) {
        const std::string& name = file->name;
        if (name.empty() || files.count(name) || unread.count(name)) {
            continue;
        }
        std::vector<uint8_t> content;
        std::string path = name[0] == '/' ? name : base + name;
        if (maker::ReadFile(path, content, why)) {
            files[name] = std::move(content);
        } else {
            unread.insert(name);
            faults.push_back({key, std::string(key) + ": cannot read " + name + ": " + why});
        }
    }
    Progress("making the invitation...");
    invitation::Made made =
        invitation::MakeInvitation(text, files, invitation::OwnContent{own.block, own.module});
    for (const invitation::Fault& f : made.faults) {
        // A file that could not be read is told once, above, and not again as not given.
        bool aboutUnread = false;
        for (const std::string& name : unread) {
            aboutUnread =
                aboutUnread || f.message.find(": " + name + " was not given") != std::string::npos;
        }
        if (!aboutUnread) {
            faults.push_back(f);
        }
    }
    if (!faults.empty()) {
        if (isatty(STDERR_FILENO)) {
            std::fputs("\r\033[K", stderr);
        }
        for (const invitation::Fault& f : faults) {
            std::fprintf(stderr, "%s: %s\n", source.c_str(), f.message.c_str());
        }
        return ExitFaults;
    }

    std::vector<maker::OutputFile> outputs;
    std::vector<uint8_t> program = own.image;
    program.insert(program.end(), made.block.begin(), made.block.end());
    outputs.push_back({"tovrainv.exe", std::move(program), true});
    outputs.push_back({"tovra.mod", made.module, false});
    std::string note;
    if (!own.page.empty()) {
        Progress("packing the page...");
        std::string page;
        if (maker::RewritePage(own.page, made.block, made.module, page, why)) {
            outputs.push_back({"tovrainv.html", {page.begin(), page.end()}, false});
        } else {
            note = "the page " + own.pagePath + " is not one of ours (" + why +
                   "): tovrainv.html not written";
        }
    } else {
        note = "no page is built or installed beside tovrainv-make (make web): tovrainv.html "
               "not written";
    }
    Progress("writing...");
    bool ok = maker::WriteOutputs(dir, outputs, why);
    if (isatty(STDERR_FILENO)) {
        std::fputs("\r\033[K", stderr);
    }
    if (!ok) {
        std::fprintf(stderr, "tovrainv-make: %s\n", why.c_str());
        return ExitCannotWrite;
    }
    if (!note.empty()) {
        std::fprintf(stderr, "tovrainv-make: %s\n", note.c_str());
    }
    return 0;
}
