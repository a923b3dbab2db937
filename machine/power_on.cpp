// The machine as after power-on, for every host's main.
#include "machine/host.h"
#include "machine/modplayer.h"
#include "machine/runtime.h"
#include "machine/vga.h"

void MachinePowerOn() {
    // The player first: stopping it gives its block back to the heap the run time then resets.
    ModPlayerReset();
    VgaReset(); // the monitor with it
    RunTimeReset();
}
