#include "main/globals.h"

// Every global of the program starts at zero, as the loader leaves them.
int16_t SoundDevice = 0;
uint16_t SampleRate = 0;
int16_t PlayerStatus = 0;
int16_t NoVolumeSlides = 0;
int16_t PlayMode = 0;
std::string ModuleFileName;
char LastKey = 0;
bool QuitRequested = false;
