// The browser host's own entry points beside machine/host.h: what its main and the page's
// script call. The page's script (hosts/web/page/) calls the web_* procedures from the page's
// events.
#pragma once

#include <cstdint>
#include <string>

// Called by main before the program runs: the page shows the program (state "run").
void WebProgramStarts();
// Called by main after the program has ended with STATUS: the closing picture (or, after a
// stop, the stop's message on the text screen) stays on the page, which says how it ended.
void WebProgramEnded(int status, const std::string& stopMessage);
// Called by the host's waits (a refresh, a delay, a key); tells the music's mixer the show's
// clock now and then.
void WebAudioPump();
// Called by the host at every key read: tells the page which read it is (the question, the
// rate menu with its rates, a text page) and the lines on the screen.
void WebShowKeyStep();
// Called by the host when the program has ended: the page's controls go, the screen's lines
// (the closing line, a stop's message) stay readable.
void WebShowEndScreen();

extern "C" {
// Called by the page on every keydown; returns bit 0: the page must not act on the key,
// bit 1: toggle fullscreen, bits 8 to 23: the key's word for the program (0 for none), which
// the page hands to web_push_key.
int web_keydown(const char* code, const char* key, int modifiers);
// Called by the page on a tap at device pixel (X, Y) of its area (the picture's rectangle and
// the bars around it); returns the word of the tapped answer (web_screen.h's TapWord), 0 for
// none.
int web_tap(int x, int y);
// Called by the page for every key it gives the program (a keydown's, a tap's, a control's):
// WORD goes into the type-ahead buffer.
void web_push_key(int word);
// Called by the page when its area has a new device-pixel size, or its canvas was cleared:
// puts the last picture to the canvas again, at the pre-scale and place for that size.
void web_resize(int width, int height);
// Called by the page's timer while the program waits, and when the music's context starts
// running: tells the mixer the show's clock now.
void web_audio_pump();
}
