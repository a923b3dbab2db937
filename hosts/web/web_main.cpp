// tovrainv in a browser page: the page's glue has put the program's own file (tovrainv.exe,
// the block behind it) and tovra.mod into the current directory; the canvas is the monitor
// from the console dialogue to the closing line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "hosts/web/web_page.h"
#include "machine/host.h"
#include "machine/runtime.h"

namespace {

// What a stop says on the page, from the program's own record of it: the stop's lines (the
// run-time error, why the music could not start), and a file the program looked for and did
// not find, which on the page means a page whose files are broken. Lines are joined by line
// breaks, with none after the last.
std::string StopMessage() {
    std::string text = RunTimeStopText();
    const std::string& missing = RunTimeMissingFile();
    if (!missing.empty()) {
        const std::string line =
            "tovrainv: " + missing + " was looked for among the page's files and is not there";
        std::fprintf(stderr, "%s\n", line.c_str());
        text += line + "\n";
    }
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    MachinePowerOn();
    // --heap BYTES, as the capture tool has it: the page passes it on from its address
    // ("#heap=BYTES"), so a heap too small for the show can be tried in a browser too.
    if (argc == 3 && std::strcmp(argv[1], "--heap") == 0) {
        char* end = nullptr;
        unsigned long bytes = std::strtoul(argv[2], &end, 10);
        if (end && *end == 0 && bytes > 0 && bytes <= HeapDefaultArena * 16ul) {
            HeapSetArena(static_cast<uint32_t>(bytes));
        }
    }
    WebProgramStarts();
    int status = RunProgram();
    HostAudioClose();
    const std::string message = status != 0 ? StopMessage() : std::string();
    std::fflush(stderr);
    WebProgramEnded(status, message);
    return 0;
}
