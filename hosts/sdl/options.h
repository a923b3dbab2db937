// The desktop program's command line. The program itself, as on DOS, reads nothing but keys:
// the options a desktop user expects only inform or choose how the window starts.
#pragma once

#include <string>

struct Options {
    enum Action { Run, Help, Version, Wrong } What = Run;
    bool Fullscreen = false;
    std::string Error; // what was wrong, for Wrong
};

// Exit status for a command line the program does not take (sysexits' EX_USAGE).
constexpr int BadUsage = 64;

// Called by main with its arguments; returns what to do.
Options ParseOptions(int argc, const char* const* argv);
// The text of --help and of --version, each ending in a line break.
std::string HelpText();
std::string VersionText();
