// Which output frames a run's refreshes show, for both recorders of the show: the capture
// tool's and the one of the video made in a page, so that they count their frames alike.
// Output frame K shows the picture on screen K / RATE seconds after the first refresh; at the
// refresh rate that is refresh K + 1.
#pragma once

#include <cstdint>

// A frame rate as a fraction: NUM / DEN frames a second.
struct FrameRate {
    uint64_t Num, Den;
};
// The VGA's refresh: 25.175 MHz / (800 x 449) = 125875 / 1796.
constexpr FrameRate RefreshRate{125875, 1796};

// Refreshes a video holds the last picture for at its end: about a second.
constexpr uint64_t HoldRefreshes = 70;

// Called by the recorders, the workers and the page's video run; the output frames at RATE that
// show refreshes 1 .. N: frame K shows the refresh 1 + floor(K * RefreshRate / RATE), so this
// is ceil(N * RATE / RefreshRate).
uint64_t FramesUpTo(uint64_t refreshes, FrameRate rate);
