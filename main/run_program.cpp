// The program as DOS starts it: loaded with every global at zero, then run to its end.
#include <cstring>

#include "display/palette.h"
#include "machine/host.h"
#include "machine/runtime.h"
#include "main/globals.h"
#include "main/sequence.h"
#include "scenes/scenes.h"
#include "store/store.h"

namespace {

// Every global of the program as the loader leaves it: zero. A host that runs the program
// again in the same process (the tests, the fuzz targets) starts it as afresh, so a short read
// never shows what the previous run left.
void ZeroProgramGlobals() {
    SoundDevice = 0;
    SampleRate = 0;
    PlayerStatus = 0;
    NoVolumeSlides = 0;
    PlayMode = 0;
    ModuleFileName.clear();
    LastKey = 0;
    QuitRequested = false;
    std::memset(ZoomPaths, 0, sizeof ZoomPaths);
    WorkingZoomRect = ZoomRect{};
    StepDelay = 0;
    std::memset(CurrentPalette, 0, sizeof CurrentPalette);
    std::memset(TargetPalette, 0, sizeof TargetPalette);
    std::memset(RawPalette, 0, sizeof RawPalette);
    ResourceFile = FileRec{};
}

} // namespace

int RunProgram() {
    ZeroProgramGlobals();
    try {
        ProgramSequence();
        Halt(0); // the sequence ends through Halt itself; a return would be the same end
    } catch (const ProgramEnd& end) {
        return end.Status;
    }
}
