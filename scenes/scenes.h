// The four scenes of the show. Each takes no arguments, returns when its animation is over,
// and exchanges state with the sequence only through globals.
#pragma once

#include <cstdint>

struct ZoomRect {
    int16_t x1, y1, x2, y2;
};

extern ZoomRect ZoomPaths[990];  // five paths of 198 steps, loaded by ZoomIntro
extern ZoomRect WorkingZoomRect; // the current step's working copy, for the zoom and reveal
extern uint16_t StepDelay;       // ms before each zoom step: 1 with music, 6 without

extern const uint8_t LineLengths[10]; // 14, 15, 18, 19, 20, 25, 25, 25, 25, 25

void ZoomIntro();
void PictureReveal();
void PlanarPicture();
void TextPages();
