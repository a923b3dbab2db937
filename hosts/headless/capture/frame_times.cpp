// Which output frames a run's refreshes show: apart from the recorder, so that a recorder of
// another host (the video made in a page) counts its frames the same way.
#include "hosts/headless/capture/recorder.h"

uint64_t FramesUpTo(uint64_t refreshes, FrameRate rate) {
    unsigned __int128 b = static_cast<unsigned __int128>(rate.Num) * RefreshRate.Den;
    unsigned __int128 a = static_cast<unsigned __int128>(rate.Den) * RefreshRate.Num;
    return static_cast<uint64_t>((refreshes * b + a - 1) / a);
}
