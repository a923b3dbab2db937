// The few services the stand-ins need from the real machine: keep time, show refreshes,
// deliver keys, echo the console, take audio. hosts/sdl/ and hosts/headless/ each
// implement every procedure here; nothing else in the core knows which host it runs on.
#pragma once

#include <cstdint>
#include <string>

// Called by the trace and the audio clock; returns the run's time in microseconds since start.
uint64_t HostMicros();
// Called by the monitor when a change must wait for the display; returns after the next
// refresh has shown the monitor's current picture (MonitorRefresh has been called).
void HostAwaitRefresh();
// Called by Delay; returns after MS milliseconds, every refresh falling inside having happened.
void HostDelay(uint32_t ms);
// Called by ReadKey after pending changes are shown; returns the next keystroke as the PC BIOS
// keyboard service gives it: scan code << 8 | character (character 0 for keys without one).
uint16_t HostNextKey();
// Called by ConsoleWriteLine; echoes the line to the host's standard output. Returns 0 or errno.
int HostConsoleEcho(const std::string& line);

// The module player's output. The host pulls samples from the source at RATE Hz: in the
// window host from its audio thread, in the headless host in step with virtual time.
struct AudioSource {
    virtual ~AudioSource() = default;
    // Called by a host on its own thread, never from an audio callback, before it first calls
    // Render: makes ready what the mixing needs (it may take a while). Later calls do nothing.
    virtual void Prepare() = 0;
    // Fills FRAMES interleaved stereo 16-bit frames; silence when not prepared.
    virtual void Render(int16_t* stereo, uint32_t frames) = 0;
};
// Called by LoadAndPlay; starts pulling SOURCE at RATE Hz, preparing it first when the host
// is going to pull samples. Returns false when no output opens.
bool HostAudioOpen(uint32_t rate, AudioSource* source);
// Called by StopPlaying; stops pulling and forgets the source. Nothing plays afterwards.
void HostAudioClose();
// Called around changes to the source's state (volumes, stop); keeps the puller out meanwhile.
// The headless host renders everything due up to now before it returns from the lock.
void HostAudioLock();
void HostAudioUnlock();
