// The music player interface: the four operations the program needs of the module player,
// and the program's own fade-out built on SetChannelVolumes.
#pragma once

#include <cstdint>
#include <string>

// Probes the output hardware and records it for LoadAndPlay; nothing here to probe.
void DetectHardware();
// Channel volumes 1..4 := V1..V4 (0 silent .. 255 full), applied to the channel at once.
void SetChannelVolumes(uint8_t v1, uint8_t v2, uint8_t v3, uint8_t v4);
// Loads FILENAME whole and plays it in the background on DEVICE at RATE Hz. STATUS := 0
// playing, 1 open or read failed, 2 already playing, 4 not enough memory.
void LoadAndPlay(int16_t& status, int16_t device, uint16_t rate, uint8_t noVolumeSlides,
                 uint8_t playMode, const std::string& fileName);
// Stops the output and releases everything playback took; nothing when idle.
void StopPlaying();
// 256 steps from 255 down to 0 on all four channels, 6 ms each.
void FadeOutMusic();
