/*
 * Notes an error line with the run time, then prints it.
 */
#include <cstdio>

#include "machine/runtime.h"

void ErrorWriteLine(const std::string& text) {
    RunTimeNoteStopLine(text);
    // Printing stops at an embedded zero byte.
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}
