// tovrainv.exe: the program in a desktop window. No command line, no environment: the window
// is the monitor from the console dialogue to the closing line, the sound goes to the
// desktop's audio output, the keys come from the window.
#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <csignal>
#include <cstdio>

#include "main/globals.h"
#include "platform/host.h"
#include "platform/monitor.h"
#include "platform/runtime.h"
#include "platform/sdl/sdl_host.h"
#include "platform/sdl/window.h"
#include "platform/vga.h"

// How long the last picture stays up after the program has ended by itself: long enough to
// read the closing line, which a DOS prompt would have kept on screen; a key ends it sooner.
static constexpr uint32_t HoldLastPictureMs = 3000;

int main(int, char**) {
    // A console write into a closed pipe is an I/O error of the program, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    SDL_SetMainReady();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "tovrainv: no display: %s\n", SDL_GetError());
        return 1;
    }
    int status = 0;
    {
        Window window;
        std::string error;
        if (!window.Open(error)) {
            std::fprintf(stderr, "tovrainv: the window cannot be opened: %s\n", error.c_str());
            SDL_Quit();
            return 1;
        }
        HostAttachWindow(window);
        SDL_StartTextInput();

        VgaReset();
        MonitorReset();
        RunTimeReset();
        try {
            ProgramSequence();
        } catch (const ProgramEnd& end) {
            status = end.Status;
        }
        // The program has ended: its sound ends with it, whatever the stop left playing.
        HostAudioClose();
        if (!HostWindowClosed()) {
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
