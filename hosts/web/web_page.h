// The browser host's own entry points beside machine/host.h: what its main and the page's
// glue call. The glue (page.js) calls the web_* procedures from the page's events.
#pragma once

#include <cstdint>
#include <string>

// Called by main before the program runs: the page shows the program (state "run").
void WebProgramStarts();
// Called by main after the program has ended with STATUS: the closing picture (or, after a
// stop, the stop's message on the text screen) stays on the page, which says how it ended.
void WebProgramEnded(int status, const std::string& stopMessage);
// Called by the audio on every entry into the host; renders the samples due by now.
void WebAudioPump();

extern "C" {
// Called by the page on every keydown; returns bit 0: the page must not act on the key,
// bit 1: toggle fullscreen.
int web_keydown(const char* code, const char* key, int modifiers);
// Called by the page on a tap at device pixel (X, Y) of its area (the picture's rectangle and
// the bars around it); puts the tapped answer into the type-ahead buffer.
void web_tap(int x, int y);
// Called by the page when its area has a new device-pixel size, or its canvas was cleared:
// puts the last picture to the canvas again, at the pre-scale and place for that size.
void web_resize(int width, int height);
// Called by the page's timer while the program waits: renders the samples due by now.
void web_audio_pump();
}

// The word a tap gives (plain logic, tested natively): in text mode, on a row of the rate
// menu its digit, on the question row "y"; anywhere else Space. ROW is the tapped text row
// (-1 outside the picture), TEXT the 80x25 text buffer.
uint16_t TapWord(bool textMode, const uint16_t* text, int row);
