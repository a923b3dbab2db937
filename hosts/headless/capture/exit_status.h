// The capture tool's exit statuses, each with what it means, in the words its --help says
// them; a run that put its outputs in place ends with the program's own status instead.
#pragma once

#include "hosts/headless/headless_host.h"
#include "hosts/headless/interrupts.h"

enum CaptureExit : int {
    KeysRanOut = HeadlessKeysRanOut, // the program read a key after the script's last one
    BadUsage = 64,                   // a bad command line
    OutputFailed = 74,               // an output could not be written
    Interrupted = InterruptedStatus, // SIGINT or SIGTERM came; the outputs were removed
};

struct CaptureExitMeaning {
    CaptureExit Status;
    const char* Words; // as --help says them: "64 for a bad option"
};
constexpr CaptureExitMeaning CaptureExitMeanings[] = {
    {KeysRanOut, "when the keys run out"},
    {BadUsage, "for a bad option"},
    {OutputFailed, "when an output cannot be written"},
    {Interrupted, "when interrupted"},
};
