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
// Called by the host on every entry from the program; tells the music's mixer the show's
// clock now and then.
void WebAudioPump();
// The word the page's last key or tap handed the program (0 before any).
extern uint16_t WebLastKeyWord;

extern "C" {
// Called by the page on every keydown; returns bit 0: the page must not act on the key,
// bit 1: toggle fullscreen.
int web_keydown(const char* code, const char* key, int modifiers);
// Called by the page on a tap at device pixel (X, Y) of the canvas; puts the tapped answer
// into the type-ahead buffer.
void web_tap(int x, int y);
// Called by the page when the canvas has a new device-pixel size: draws the last picture
// again at that size.
void web_resize(int width, int height);
// Called by the page's timer while the program waits: tells the mixer the show's clock.
void web_audio_pump();
// Called by the page inside a key or tap handler, right after handing the program the key:
// the mixing rate in Hz when that key answers the rate menu on the screen, else 0. The page
// starts its sound there, inside the user's gesture.
int web_answer_rate();
}

// The word a tap gives (plain logic, tested natively): in text mode, on a row of the rate
// menu its digit, on the question row "y"; anywhere else Space. ROW is the tapped text row
// (-1 outside the picture), TEXT the 80x25 text buffer.
uint16_t TapWord(bool textMode, const uint16_t* text, int row);
// The rate in Hz that key WORD picks from the rate menu when the 80x25 text buffer TEXT shows
// that key's line of the menu (plain logic, tested natively), else 0.
uint16_t RateOfAnswer(bool textMode, const uint16_t* text, uint16_t word);
