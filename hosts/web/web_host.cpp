// The host services in a browser page: real time from performance.now(), refreshes at the
// page's animation frames, keys from keydown events, the console echoed on the browser's
// console. The program's waits yield to the browser (ASYNCIFY): a wait for a key sleeps
// until a key comes, with no frame loop running; only while music plays does the page's pump
// timer wake it now and then, to tell the mixer the show's clock (web_audio.cpp).
#include <emscripten.h>

#include <algorithm>
#include <vector>

#include "hosts/common/frame_scale.h"
#include "hosts/web/web_keys.h"
#include "hosts/web/web_page.h"
#include "hosts/web/web_screen.h"
#include "machine/host.h"
#include "machine/monitor.h"
#include "machine/runtime.h"
#include "machine/vga.h"

// The page's side of the waits and of the picture (TovraPage, hosts/web/page/face.js).
EM_ASYNC_JS(int, web_next_frame, (double timeoutMs),
            { return await TovraPage.nextFrame(timeoutMs); });
EM_ASYNC_JS(void, web_sleep, (double ms), { await TovraPage.sleep(ms); });
EM_ASYNC_JS(void, web_next_key, (), { await TovraPage.nextKey(); });
EM_JS(void, web_put_picture,
      (const uint8_t* rgba, int width, int height, int top, int rows, int x, int y, int w, int h),
      { TovraPage.putPicture(rgba, width, height, top, rows, x, y, w, h); });
EM_JS(void, web_refreshed, (double count), { TovraPage.refreshed(count); });
EM_JS(void, web_set_state, (const char* state), { TovraPage.setState(UTF8ToString(state)); });
EM_JS(void, web_console_log, (const char* line), { console.log(UTF8ToString(line)); });

namespace {

KeyBuffer Keys;
const double Start = emscripten_get_now();

// The page's area in device pixels: the picture's 4:3 rectangle is placed in it.
int AreaWidth = 0, AreaHeight = 0;
// The picture the last refresh showed (the monitor's own, which changes only when a refresh
// asks for it), and what the canvas holds: that picture at the whole pre-scale for the area
// (the browser stretches it linearly onto the 4:3 rectangle, which is the rest of the frame
// scaling). The canvas is put to only where a render drew the picture again.
const Picture* LastShown = nullptr;
uint64_t LastShownRenders = 0; // MonitorPictureRenders().Count when it was shown
std::vector<uint8_t> Rgba;
Prescale CanvasScale{0, 0, 0, 0};
uint64_t Refreshes = 0;
bool EchoOff = false;

// The page's refreshes, as the monitor's: the time of the last and the period between two.
uint64_t LastRefresh = 0;
double RefreshPeriod = 1e6 / 60;

// Puts scan lines FIRST .. LAST - 1 of the last picture to the canvas, or all of them when
// the canvas's size or place changes; the bars around it are the page's black.
void Draw(int first, int last) {
    if (!LastShown) {
        return;
    }
    const Picture& shown = *LastShown;
    const Prescale scale = PrescaleFor(shown.Width, shown.Height, AreaWidth, AreaHeight);
    if (scale.Width <= 0) {
        return;
    }
    if (scale != CanvasScale) {
        Rgba.resize(static_cast<size_t>(scale.Width) * scale.Height * 4);
        CanvasScale = scale;
        first = 0;
        last = shown.Height;
    }
    PrescaleRowsRgba(shown, scale, first, last, Rgba.data());
    const FitRect fit = FitFourThree(AreaWidth, AreaHeight);
    web_put_picture(Rgba.data(), scale.Width, scale.Height, first * scale.FactorY,
                    (last - first) * scale.FactorY, fit.X, fit.Y, fit.W, fit.H);
}

// One refresh: what the monitor drew again goes to the canvas. A refresh that drew nothing
// puts nothing, so the browser has no new frame to composite.
void Present() {
    const Picture& picture = MonitorPicture();
    const PictureRenders& renders = MonitorPictureRenders();
    int first = 0, last = picture.Height;
    if (LastShown && renders.Count == LastShownRenders) {
        first = last; // not drawn again since: the canvas has it
    } else if (LastShown && renders.Count == LastShownRenders + 1) {
        first = renders.First; // the rest is as the canvas has it
        last = renders.Last;
    }
    LastShown = &picture;
    LastShownRenders = renders.Count;
    if (first < last) {
        Draw(first, last);
    }
    MonitorShown();
    uint64_t now = HostMicros();
    if (Refreshes > 0) {
        double gap = static_cast<double>(now - LastRefresh);
        if (gap > 4000 && gap < 50000) {
            RefreshPeriod = 0.9 * RefreshPeriod + 0.1 * gap; // follows the display's rate
        }
    }
    LastRefresh = now;
    web_refreshed(static_cast<double>(++Refreshes));
}

// When the next animation frame can be expected: never before now.
uint64_t NextRefresh(uint64_t now) {
    if (Refreshes == 0) {
        return now;
    }
    uint64_t next = LastRefresh + static_cast<uint64_t>(RefreshPeriod);
    return std::max(next, now);
}

} // namespace

uint64_t HostMicros() {
    return static_cast<uint64_t>((emscripten_get_now() - Start) * 1000.0);
}

void HostAwaitRefresh() {
    WebAudioPump();
    web_next_frame(-1);
    Present();
    WebAudioPump();
}

void HostDelay(uint32_t ms) {
    const uint64_t deadline = HostMicros() + uint64_t{ms} * 1000;
    for (;;) {
        WebAudioPump();
        uint64_t now = HostMicros();
        if (MonitorPending() && NextRefresh(now) <= deadline) {
            // A frame that comes after the deadline is not waited for: the wait is not
            // lengthened for it, and the next wait or key read shows the change.
            double left = static_cast<double>(deadline - std::min(now, deadline)) / 1000.0;
            if (web_next_frame(left)) {
                Present();
                continue;
            }
        }
        now = HostMicros();
        if (now >= deadline) {
            return;
        }
        web_sleep(static_cast<double>(deadline - now) / 1000.0);
    }
}

uint16_t HostNextKey() {
    WebShowKeyStep();
    uint16_t code;
    while (!Keys.Pop(code)) {
        WebAudioPump();
        web_set_state("key");
        web_next_key();
    }
    web_set_state("run");
    return code;
}

int HostConsoleEcho(const std::string& line) {
    if (!EchoOff) {
        web_console_log(line.c_str());
    }
    return 0;
}

void WebProgramStarts() {
    web_set_state("run");
}

extern "C" {

EMSCRIPTEN_KEEPALIVE int web_keydown(const char* code, const char* key, int modifiers) {
    DomKeyDown event;
    event.Code = code;
    event.Key = key;
    event.Ctrl = modifiers & 1;
    event.Alt = modifiers & 2;
    event.Shift = modifiers & 4;
    event.Meta = modifiers & 8;
    event.AltGraph = modifiers & 16;
    DomKeyAction action = TranslateKeyDown(event);
    return (action.Taken ? 1 : 0) | (action.Host == HostKey::ToggleFullscreen ? 2 : 0) |
           action.Word << 8;
}

EMSCRIPTEN_KEEPALIVE void web_push_key(int word) {
    if (word > 0 && word <= 0xFFFF) {
        Keys.Push(static_cast<uint16_t>(word));
    }
}

EMSCRIPTEN_KEEPALIVE int web_tap(int x, int y) {
    const FitRect fit = FitFourThree(AreaWidth, AreaHeight);
    int row = -1;
    if (fit.H > 0 && x >= fit.X && x < fit.X + fit.W && y >= fit.Y && y < fit.Y + fit.H) {
        row = static_cast<int>(static_cast<int64_t>(y - fit.Y) * 25 / fit.H);
    }
    return TapWord(Vga.Mode == VgaBiosMode::Text03h, Vga.Text, row);
}

EMSCRIPTEN_KEEPALIVE void web_resize(int width, int height) {
    AreaWidth = width;
    AreaHeight = height;
    CanvasScale = Prescale{0, 0, 0, 0}; // the canvas may be new or cleared: all of it again
    Draw(0, LastShown ? LastShown->Height : 0);
}

} // extern "C"

EM_JS(void, web_end, (int status, double micros, const char* state),
      { TovraPage.end(status, micros, UTF8ToString(state)); });

namespace {

// A stop's message on the text screen, as DOS wrote it on the console: below the program's
// last line in the text mode, on a cleared text screen when a graphics mode was up (the page
// has no prompt to fall back to, so it must not stay a picture without a word).
void ShowOnTextScreen(const std::string& message) {
    if (Vga.Mode != VgaBiosMode::Text03h) {
        ConsoleClear();
    }
    size_t at = 0;
    while (at <= message.size()) {
        size_t end = message.find('\n', at);
        if (end == std::string::npos) {
            end = message.size();
        }
        ConsoleWriteLine(message.substr(at, end - at));
        at = end + 1;
    }
}

} // namespace

void WebProgramEnded(int status, const std::string& stopMessage) {
    const uint64_t micros = HostMicros();
    if (status != 0 && !stopMessage.empty()) {
        EchoOff = true; // the message is on the browser's console already
        try {
            ShowOnTextScreen(stopMessage);
            MonitorSettle();
            if (MonitorPending()) {
                HostAwaitRefresh();
            }
        } catch (const ProgramEnd&) {
        }
        EchoOff = false;
    }
    WebShowEndScreen();
    web_end(status, static_cast<double>(micros), status != 0 ? "stop" : "end");
}
