// tovrainv.exe: the program in a desktop window. Nothing but keys goes into the program: the
// window is the monitor from the console dialogue to the closing line, the sound goes to the
// desktop's audio output, the keys come from the window. The few options (--help, --version,
// --fullscreen) only inform or choose how the window starts.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "hosts/sdl/held_stderr.h"
#include "hosts/sdl/options.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/window.h"
#include "machine/host.h"
#include "machine/runtime.h"

namespace {

// How long the last picture stays up after the program has ended by itself: long enough to
// read the closing line, which a DOS prompt would have kept on screen; a key ends it sooner.
constexpr uint32_t HoldLastPictureMs = 3000;

constexpr const char* NoDisplay =
    "tovrainv: needs a display (an X server or a Wayland session) to open its window%s%s; "
    "to record the show instead, run ./tovrainv-capture --video show.mp4 in the build "
    "directory\n";

// True when the user's SDL_VIDEODRIVER (a name or a comma-separated list) names DRIVER.
bool DriverNamed(const char* driver) {
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if (!wanted) {
        return false;
    }
    std::string list = wanted;
    for (size_t start = 0; start <= list.size();) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) {
            end = list.size();
        }
        if (SDL_strcasecmp(list.substr(start, end - start).c_str(), driver) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Starts SDL's video. SDL tries every video system it knows, and the ones that are not there
// may say so on stderr on their way (a Wayland client library does); what they say is kept
// back and passed on only when the window can go ahead, since otherwise one line says why.
// Returns false when no real display opened (SDL fell back to a driver that shows nothing,
// and the user did not ask for that one).
bool StartVideo() {
    HeldStderr held;
    const bool started = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
    std::string error = started ? "" : SDL_GetError();
    const char* driver = started ? SDL_GetCurrentVideoDriver() : nullptr;
    const bool shows =
        driver && ((std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0 &&
                    std::strcmp(driver, "evdev") != 0) ||
                   DriverNamed(driver));
    held.Release(shows);
    if (!shows) {
        std::fprintf(stderr, NoDisplay, error.empty() ? "" : ": ", error.c_str());
        if (started) {
            SDL_Quit();
        }
    }
    return shows;
}

} // namespace

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    switch (options.What) {
    case Options::Help:
        std::fputs(HelpText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case Options::Version:
        std::fputs(VersionText().c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    case Options::Wrong:
        std::fprintf(stderr, "tovrainv: %s (--help lists the options)\n", options.Error.c_str());
        return BadUsage;
    case Options::Run:
        break;
    }
    // A console write into a closed pipe is an I/O error of the program, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    SDL_SetMainReady();
    if (!StartVideo()) {
        return 1;
    }
    int status = 0;
    {
        Window window;
        std::string error;
        if (!window.Open(options.Fullscreen, error)) {
            std::fprintf(stderr, NoDisplay, ": ", error.c_str());
            SDL_Quit();
            return 1;
        }
        HostAttachWindow(window);
        SDL_StartTextInput();

        MachinePowerOn();
        status = RunProgram();
        // The program has ended: its sound ends with it, whatever the stop left playing.
        HostAudioClose();
        if (status != 0) {
            HostShowStop(status);
        } else if (!HostWindowClosed()) {
            try {
                HostHoldLastPicture(HoldLastPictureMs);
            } catch (const ProgramEnd&) {
                // closed while holding: nothing more to show
            }
        }
        // The input method's context goes before the window it belongs to.
        SDL_StopTextInput();
    }
    SDL_Quit();
    return status;
}
