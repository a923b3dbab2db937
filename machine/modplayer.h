// Our module player: a four-channel module held in memory, mixed by libopenmpt into the
// host's audio output. The music interface (music/player.cpp) drives it; MachinePowerOn puts
// it back to its start state before every run.
#pragma once

#include <cstdint>

// The one output this host has: device 7 of the program is the host's sound output.
constexpr int16_t ModPlayerHostDevice = 7;

// How a started module plays.
struct ModPlayerSetup {
    uint32_t Rate = 0;    // mixing rate in Hz
    bool Loop = true;     // true: endless, order list restarting at position 0; false: once
    bool ToOutput = true; // false: mixed for no output (a device this host does not have)
};

// Called by LoadAndPlay with the whole module in MODULE, a HeapTryGet block of SIZE bytes
// that the player owns from now on. Returns true when the module plays (the channel volumes
// are 255 then, even when the host has no output to open), false when the mixer cannot read
// it (the block is given back and the player stays idle). The mixer itself is built when the
// host prepares the source to pull samples, where ModPlayerSureToLoad vouches for the bytes;
// otherwise here, for its verdict.
bool ModPlayerStart(uint8_t* module, uint32_t size, const ModPlayerSetup& setup);
// Called by StopPlaying, by ModPlayerStart before a new start and by ModPlayerReset; closes the
// output and gives back the module's memory. Nothing when idle.
void ModPlayerStop();
// Called by LoadAndPlay and the tests; true from a successful start until the stop.
bool ModPlayerPlaying();
// Called by SetChannelVolumes; stores the four channel volumes (0 silent .. 255 full) and,
// while a module plays, applies them at once.
void ModPlayerSetVolumes(uint8_t v1, uint8_t v2, uint8_t v3, uint8_t v4);
// Called by the page's audio (the volumes it hands its mixer) and the tests; returns the
// stored volume of CHANNEL 1..4.
uint8_t ModPlayerVolume(int channel);
// Called by the tests and the fuzz runs; returns the number of channels the playing module
// has (0 when idle).
int ModPlayerChannels();
// Called by the benchmark and the tests; returns the playing module's source (nullptr when
// idle), which the host's output pulls.
struct AudioSource;
AudioSource* ModPlayerSource();
// Called by a host that mixes the module elsewhere (the browser's audio thread); gives the
// playing module's bytes as the mixer reads them (valid until the stop) and whether it loops.
// Returns false when idle.
bool ModPlayerTune(const uint8_t** module, uint32_t* size, bool* loop);
// Called by ModPlayerStart, the page's mixer module (hosts/web/mix), the maker's module
// check, the tests and the module fuzzer; true only when MODULE (SIZE bytes) is sure to load
// in the mixer as the four channels of a ProTracker module, told from its header without
// building a mixer; false whenever in doubt.
bool ModPlayerSureToLoad(const uint8_t* module, uint32_t size);
// Called by the tests and the module fuzzer; builds a mixer for MODULE (SIZE bytes) at once and
// returns whether it plays them as the four channels of a ProTracker module.
bool ModPlayerMixerLoads(const uint8_t* module, uint32_t size);
// Called by MachinePowerOn before every run, and by the headless host at the end of one (its
// recording's last samples taken); stops like ModPlayerStop and sets the volumes to 0, as at
// program start. Traces nothing.
void ModPlayerReset();
