// The capture tool's command line: what it asks for, read and checked before anything runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/headless/capture/workers.h"

struct CaptureOptions {
    std::vector<uint16_t> Keys; // the key script, read
    std::string Trace, Wav;     // "" when not asked for
    CaptureRecordingRequest Recording;
    uint64_t HoldMicros = 0;
    uint32_t Heap = 0; // the heap arena's bytes
    // Whether anything is written (then an interrupt is only noted, and ends the run with
    // every output removed); whether frames or a video are.
    bool Outputs() const { return Records() || !Trace.empty() || !Wav.empty(); }
    bool Records() const { return !Recording.FramesDir.empty() || !Recording.VideoPath.empty(); }
};

// Called by the tool's main: reads the command line into OPTIONS. Returns -1 when the run is
// to go ahead, else the status to exit with: after --help or --version (0, or 1 when
// stdout could not be written), or BadUsage for a bad command line (told on stderr).
int ParseCommandLine(int argc, char** argv, CaptureOptions& options);
