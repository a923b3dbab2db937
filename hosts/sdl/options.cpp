/*
 * Turns the command line into an Options value and builds the help and version texts. ParseOptions
 * prints nothing: it records what was asked for in What, and in Error the reason when What is
 * Wrong, and leaves the acting to its caller. It goes through the arguments twice, first for help
 * alone, then for everything else up to the first wrong one.
 */
#include "hosts/sdl/options.h"

#include "hosts/common/version.h"

Options ParseOptions(int argc, const char* const* argv) {
    Options options;
    // Asking for help is never an error, whatever else is on the line.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            options.What = Options::Help;
            return options;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--version") {
            // No return here: the rest is still checked, so "--version --bogus" ends as Wrong,
            // while "--version --fullscreen" keeps Version and sets Fullscreen too.
            options.What = Options::Version;
        } else if (arg == "--fullscreen") {
            options.Fullscreen = true;
        } else {
            options.What = Options::Wrong;
            // rfind with position 0 tests for a prefix. The exact comparisons above miss
            // "--help=x", which ends up here and gives "--help takes no value".
            if (arg.rfind("--help=", 0) == 0 || arg.rfind("--version=", 0) == 0 ||
                arg.rfind("--fullscreen=", 0) == 0) {
                options.Error = arg.substr(0, arg.find('=')) + " takes no value";
            } else if (!arg.empty() && arg[0] == '-') {
                // A lone "-" counts as an unknown option; an empty argument goes to the last
                // branch and is quoted as "".
                options.Error = "unknown option " + arg;
            } else {
                options.Error = "unexpected argument \"" + arg +
                                "\": the program takes no files or words, only keys";
            }
            return options;
        }
    }
    return options;
}

std::string HelpText() {
    // Adjacent literals join into one string, so each line brings its own newline.
    return "usage: tovrainv.exe [--fullscreen]\n"
           "\n"
           "Tovra Party 97, the invitation by Brastel, in a window: a text dialogue asks\n"
           "whether you have a Sound Blaster (y, then a mixing rate 1 to 7, plays the music;\n"
           "any other key gives a silent show), a show of pictures follows, then six pages\n"
           "of invitation text.\n"
           "\n"
           "Keys:\n"
           "  any key     turns a text page\n"
           "  Esc         on a text page: ends the show\n"
           "  Alt+Enter   fullscreen and back\n"
           "  PrtScr      saves a screenshot tovrainv-NNNN.png (1600x1200) in the current\n"
           "              directory, or in $TOVRAINV_SCREENSHOT_DIR when that is set\n"
           "  Ctrl+F5     the same, where the desktop takes PrtScr for itself\n"
           "  closing the window ends the program at once\n"
           "\n"
           "Files: it reads tovrainv.exe (its pictures are appended to the program) and, for\n"
           "music, tovra.mod, both from the current directory: run it where they are, e.g.\n"
           "cd build && ./tovrainv.exe. Installed (make install), the command tovrainv\n"
           "runs it where its files are, from any directory.\n"
           "\n"
           "Options:\n"
           "  --fullscreen  start in fullscreen\n"
           "  --version     print the version and end\n"
           "  --help        print this and end\n"
           "\n"
           "Without a display, tovrainv-capture (beside it) records the show instead:\n"
           "cd build && ./tovrainv-capture --video show.mp4\n";
}

std::string VersionText() {
    return std::string("tovrainv ") + TovraVersion + "\n";
}
