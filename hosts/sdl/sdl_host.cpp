// The host services in a desktop window: real time, refreshes presented at the display's
// pace, keys from the window's keyboard events, the console echoed on standard output.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <thread>
#include <unistd.h>

#include <SDL.h>

#include "hosts/sdl/key_map.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/stop_text.h"
#include "hosts/sdl/window.h"
#include "machine/host.h"
#include "machine/monitor.h"
#include "machine/runtime.h"
#include "machine/vga.h"

namespace {

Window* TheWindow = nullptr;
KeyBuffer Keys;
KeyTranslator Translator(Keys);
bool WindowClosed = false;
bool EchoOff = false; // the stop's message is on stderr already
const auto Start = std::chrono::steady_clock::now();

// The refresh ticks, in microseconds of run time. Where presenting waits for the retrace the
// ticks are the present calls' returns and this only estimates the next one; elsewhere the
// host keeps them itself on a fixed grid from the first refresh on, so they never drift.
bool GridStarted = false;
uint64_t GridOrigin = 0;
uint64_t LastTickIndex = 0;
uint64_t LastPresent = 0;

uint64_t TickTime(uint64_t k) {
    return GridOrigin + static_cast<uint64_t>(static_cast<double>(k) * TheWindow->RefreshPeriod());
}

// The time of the next refresh that can show something new: never before now.
uint64_t NextTick(uint64_t now, uint64_t* index) {
    if (!GridStarted) {
        *index = 0;
        return now;
    }
    if (TheWindow->PresentWaitsForRefresh()) {
        uint64_t next = LastPresent + static_cast<uint64_t>(TheWindow->RefreshPeriod());
        return next > now ? next : now;
    }
    uint64_t k = LastTickIndex + 1;
    if (TickTime(k) < now) {
        k = static_cast<uint64_t>(static_cast<double>(now - GridOrigin) /
                                  TheWindow->RefreshPeriod());
        while (TickTime(k) < now) {
            ++k;
        }
    }
    *index = k;
    return TickTime(k);
}

void HandleEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        WindowClosed = true;
        throw ProgramEnd{0};
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_DISPLAY_CHANGED:
            TheWindow->Redraw();
            break;
        default:
            break;
        }
        break;
    case SDL_DISPLAYEVENT:
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        TheWindow->Redraw();
        break;
    case SDL_KEYDOWN: {
        HostKey action =
            Translator.KeyDown(e.key.keysym.scancode, e.key.keysym.sym, e.key.keysym.mod);
        if (e.key.repeat) {
            break; // holding a host key does one thing once
        }
        if (action == HostKey::ToggleFullscreen) {
            TheWindow->ToggleFullscreen();
        } else if (action == HostKey::Screenshot) {
            TheWindow->SaveScreenshot();
        }
        break;
    }
    case SDL_KEYUP:
        Translator.KeyUp(e.key.keysym.scancode);
        break;
    case SDL_TEXTINPUT:
        Translator.TextInput(e.text.text);
        break;
    default:
        break;
    }
}

// How often the window's size is looked at while nothing happens: a size can change with no
// event to say so (a fullscreen request that no window manager answered).
constexpr int SizeCheckMs = 250;

void PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        HandleEvent(e);
    }
    TheWindow->Sync();
}

// Waits up to MS for an event and handles it; the window's size is checked either way.
void WaitEvents(int ms) {
    SDL_Event e;
    if (SDL_WaitEventTimeout(&e, ms)) {
        HandleEvent(e);
    }
    TheWindow->Sync();
}

// Sleeps until run time T, handling window events meanwhile; never spins.
void SleepUntil(uint64_t t) {
    for (;;) {
        uint64_t now = HostMicros();
        if (now >= t) {
            return;
        }
        uint64_t left = t - now;
        if (left >= 2000) {
            WaitEvents(std::min(static_cast<int>((left - 1000) / 1000), SizeCheckMs));
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(left));
        }
    }
}

// One refresh: the monitor's current picture goes to the window.
void Present(uint64_t tickIndex) {
    TheWindow->Show(MonitorPicture());
    MonitorShown();
    uint64_t now = HostMicros();
    if (!GridStarted) {
        GridStarted = true;
        GridOrigin = now;
        tickIndex = 0;
    }
    LastTickIndex = tickIndex;
    LastPresent = now;
}

} // namespace

uint64_t HostMicros() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - Start)
                                     .count());
}

void HostAwaitRefresh() {
    PumpEvents();
    uint64_t index;
    uint64_t t = NextTick(HostMicros(), &index);
    if (!TheWindow->PresentWaitsForRefresh()) {
        SleepUntil(t);
    }
    Present(index);
}

void HostDelay(uint32_t ms) {
    const uint64_t deadline = HostMicros() + uint64_t{ms} * 1000;
    for (;;) {
        PumpEvents();
        uint64_t now = HostMicros();
        if (MonitorPending()) {
            uint64_t index;
            uint64_t t = NextTick(now, &index);
            if (t <= deadline) {
                if (!TheWindow->PresentWaitsForRefresh()) {
                    SleepUntil(t);
                }
                Present(index);
                continue;
            }
        }
        if (now >= deadline) {
            return;
        }
        SleepUntil(deadline);
    }
}

uint16_t HostNextKey() {
    uint16_t code;
    while (!Keys.Pop(code)) {
        WaitEvents(SizeCheckMs);
    }
    return code;
}

int HostConsoleEcho(const std::string& line) {
    if (EchoOff) {
        return 0;
    }
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
        std::fputc('\n', stdout) == EOF || std::fflush(stdout) != 0) {
        int error = errno ? errno : EIO;
        std::clearerr(stdout);
        return error;
    }
    return 0;
}

void HostAttachWindow(Window& window) {
    TheWindow = &window;
}

bool HostWindowClosed() {
    return WindowClosed;
}

void HostHoldLastPicture(uint32_t ms) {
    MonitorSettle();
    if (MonitorPending()) {
        HostAwaitRefresh();
    }
    // Keys typed ahead were meant for the program; only a new one ends the wait.
    PumpEvents();
    Keys.Clear();
    const uint64_t deadline = HostMicros() + uint64_t{ms} * 1000;
    for (;;) {
        uint64_t now = HostMicros();
        if (!Keys.Empty() || now >= deadline) {
            return;
        }
        WaitEvents(std::min(static_cast<int>((deadline - now + 999) / 1000), SizeCheckMs));
    }
}

void HostShowStop(int status) {
    if (status == 0 || WindowClosed) {
        return;
    }
    std::string text = RunTimeStopText();
    char cwd[PATH_MAX];
    std::string missing =
        MissingFileLine(RunTimeMissingFile(), ::getcwd(cwd, sizeof cwd) ? cwd : ".");
    if (!missing.empty()) {
        std::fprintf(stderr, "%s\n", missing.c_str());
        std::fflush(stderr);
        text += "\n" + missing + "\n";
    }
    EchoOff = true;
    try {
        // As DOS wrote it: below the program's last line in the text mode; on a cleared text
        // screen when a graphics mode was up, so that the window does not stay a picture
        // without a word.
        if (Vga.Mode != VgaBiosMode::Text03h) {
            ConsoleClear();
        }
        for (const std::string& line : ScreenLines(text)) {
            ConsoleWriteLine(line);
        }
        MonitorSettle();
        if (MonitorPending()) {
            HostAwaitRefresh();
        }
        // Keys typed ahead were meant for the program; only a new one ends the wait.
        PumpEvents();
        Keys.Clear();
        while (Keys.Empty()) {
            WaitEvents(SizeCheckMs);
        }
    } catch (const ProgramEnd&) {
        // the window was closed: the stop's status stands
    }
    EchoOff = false;
}
