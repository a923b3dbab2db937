// The console dialogue, the music set-up, the scenes with the darkenings between, the ending.
#include "main/sequence.h"
#include "display/modes.h"
#include "display/palette.h"
#include "machine/runtime.h"
#include "main/dialogue.h"
#include "main/globals.h"
#include "music/player.h"
#include "scenes/scenes.h"

static void WriteConsoleLine(const char* text) {
    IoCheck(ConsoleWriteLine(text));
}

static void DarkenToBlack(int steps) {
    for (int i = 0; i < steps; ++i) {
        DarkenStep();
        Delay(4);
    }
}

// The player could not start. The program stops here as it always did, but says why on the
// standard error and ends with status 1: a user who asked for music must not be left with a
// silent, seemingly successful exit.
[[noreturn]] static void MusicFailed() {
    const char* reason = PlayerStatus == 4 ? "not enough memory for the module"
                                           : "the module cannot be opened or read";
    ErrorWriteLine(ModuleFileName + ": " + reason);
    Halt(1);
}

static void MusicSetUp() {
    DetectHardware();
    ModuleFileName = ModuleName;
    for (const RateChoice& choice : RateTable) {
        WriteConsoleLine(choice.MenuLine);
    }
    const RateChoice* chosen = nullptr;
    while (!chosen) {
        LastKey = ReadKey();
        for (const RateChoice& choice : RateTable) {
            if (LastKey == choice.Key) {
                chosen = &choice;
            }
        }
    }
    SampleRate = chosen->Rate;
    SoundDevice = 7;
    NoVolumeSlides = 0;
    PlayMode = 4;
    SetChannelVolumes(255, 255, 255, 255);
    LoadAndPlay(PlayerStatus, SoundDevice, SampleRate, static_cast<uint8_t>(NoVolumeSlides),
                static_cast<uint8_t>(PlayMode), ModuleFileName);
    if (PlayerStatus != 0) {
        MusicFailed();
    }
}

void ProgramSequence() {
    ConsoleClear();
    BreakOff();
    WriteConsoleLine(TitleLine);
    WriteConsoleLine(QuestionLine);
    LastKey = ReadKey();
    if (LastKey == 'Y' || LastKey == 'y') {
        MusicSetUp();
    }

    ZoomIntro();
    PictureReveal();
    Delay(2500);
    DarkenToBlack(64);
    SetPlanarMode();
    PlanarPicture();

    QuitRequested = false;
    do {
        TextPages();
    } while (!QuitRequested);

    Delay(1000);
    DarkenToBlack(65);
    if (SoundDevice == 7) {
        FadeOutMusic();
    }
    if (SoundDevice == 7) {
        StopPlaying();
    }
    SetTextMode();
    WriteConsoleLine(ClosingLine);
    Halt(0);
}
