// The frames a run's refreshes show: apart from the recorders, so that the page's video run
// counts them without a recorder of its own.
#include "hosts/headless/capture/frame_times.h"

uint64_t FramesUpTo(uint64_t refreshes, FrameRate rate) {
    unsigned __int128 b = static_cast<unsigned __int128>(rate.Num) * RefreshRate.Den;
    unsigned __int128 a = static_cast<unsigned __int128>(rate.Den) * RefreshRate.Num;
    return static_cast<uint64_t>((refreshes * b + a - 1) / a);
}
