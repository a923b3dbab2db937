// The two files the program reads, each run from bytes exactly as the program meets them: a
// resource block behind the program image in its own file, and the music module. The fuzz
// targets and the suite's replay of their findings share these runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The keys of a show run: sound declined, the six pages, then page 1 again ended by Esc. The
// script ends exactly where the show does, and a run that reads one key more stops with 3.
extern const char* const ShowKeys;

// What a show run must end with: the program's own status 0. Nothing in the block can stop
// it, since short reads and seeks past the end are no failures.
constexpr int ShowStatus = 0;

// Called by the show fuzzer and the replay; writes a tovrainv.exe of an image (never read,
// as long as the program's table says the image is) followed by BLOCK (SIZE bytes, any
// length) into a private directory and runs the whole program there on the headless host,
// from power-on with every program global at zero, with ShowKeys and nothing recorded.
// Returns the exit status.
int RunShowOnBlock(const uint8_t* block, size_t size);

// What a module run found.
struct ModuleRun {
    int16_t Status = -1;       // LoadAndPlay's status of the first load
    int16_t SecondStatus = -1; // the same file loaded again with NoVolumeSlides 1
    int Channels = -1;         // channels the player mixes after the first load (0: none)
    bool HeapWhole = false;    // after the stops the whole heap arena is free again
};

// A status LoadAndPlay may give while nothing plays: 0 playing, 1 unreadable, 4 no memory.
constexpr bool IdleLoadStatus(int16_t status) {
    return status == 0 || status == 1 || status == 4;
}

// What a module run must show: both loads end in such a status, a module that plays is mixed
// as the four channels of a ProTracker module and nothing plays otherwise, and the player
// gives its memory back.
constexpr bool SoundModuleRun(const ModuleRun& run) {
    return IdleLoadStatus(run.Status) && IdleLoadStatus(run.SecondStatus) &&
           run.Channels == (run.Status == 0 ? 4 : 0) && run.HeapWhole;
}

// Called by the module fuzzer and the replay; writes MODULE (SIZE bytes) as tovra.mod into
// the private directory and, as the program does with music, sets the volumes, loads and
// plays it at 8000 Hz, lets it play 1.5 s, fades it out (1.5 s) and stops it; then loads it
// once more without volume slides and plays it 0.3 s. The mixing is done as for a recording.
ModuleRun PlayModuleFile(const uint8_t* module, size_t size);

// Called by the module fuzzer and the replay; holds the module player's look at a header to
// libopenmpt's full load, for MODULE (SIZE bytes) and for OWN (the build's tovra.mod) with
// MODULE laid over its first 1080 bytes: a file that begins like another format's and goes on
// as a ProTracker module. Returns what the look was sure of that the mixer does not play, or
// "" when nothing.
std::string ModuleLookMistake(const uint8_t* module, size_t size, const std::vector<uint8_t>& own);
