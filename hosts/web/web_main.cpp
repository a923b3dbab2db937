// tovrainv in a browser page: the page's glue has put the program's own file (tovrainv.exe,
// the block behind it) and tovra.mod into the current directory; the canvas is the monitor
// from the console dialogue to the closing line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <emscripten.h>

#include "hosts/web/web_page.h"
#include "machine/host.h"
#include "machine/runtime.h"

// What the program wrote on standard error (a stop's message), kept by the page.
EM_JS(int, web_error_text, (char* buffer, int size), {
    const text = TovraPage.errorLines.join("\n");
    if (size > 0) {
        stringToUTF8(text, buffer, size);
    }
    return lengthBytesUTF8(text);
});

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
    std::fflush(stderr);
    std::string message;
    if (status != 0) {
        message.resize(static_cast<size_t>(web_error_text(nullptr, 0)) + 1);
        web_error_text(message.data(), static_cast<int>(message.size()));
        message.resize(std::strlen(message.c_str()));
    }
    WebProgramEnded(status, message);
    return 0;
}
