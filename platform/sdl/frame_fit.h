// Where the 4:3 picture goes in a window of any size, and how it is enlarged: whole-number
// nearest pre-scale first, then one linear stage, so pixels stay sharp at every size.
#pragma once

struct FitRect {
    int X, Y, W, H;
};

// The whole-number pre-scale of one axis: the largest factor that does not pass TARGET, so
// the linear stage enlarges by less than two and every edge blends over at most two pixels.
// At least 1. The same rule as ScaleFrame's, so the window and its screenshots agree.
int PrescaleFactor(int source, int target);
// The largest 4:3 rectangle centred in a WIDTH x HEIGHT area; the rest is the black letterbox.
FitRect FitFourThree(int width, int height);
