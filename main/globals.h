// The program's globals owned by the sequence; every one is zero when the program starts.
#pragma once

#include <cstdint>
#include <string>

extern int16_t SoundDevice;    // 0 no music; 7 the Sound Blaster
extern uint16_t SampleRate;    // Hz, from the rate menu
extern int16_t PlayerStatus;   // what LoadAndPlay stored; 0 = playing
extern int16_t NoVolumeSlides; // always 0
extern int16_t PlayMode;       // always 4: endless loop
extern std::string ModuleFileName;
extern char LastKey;
extern bool QuitRequested;
