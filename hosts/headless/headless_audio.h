// The headless host's audio sink: the music rendered in step with virtual time into a WAV.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Called by the headless clock before and after each time step; renders the music due up
// to HostMicros() (into the WAV when one is written): floor((now - open) * rate / 1000000)
// frames since HostAudioOpen, so the sound never drifts from the pictures.
void HeadlessAudioCatchUp();
// Called by the capture tool (--wav FILE) before the run; returns false when PATH cannot be
// written, with errno saying why. The WAV holds 16-bit stereo PCM at the mixing rate from the start
// of the music to its stop (no music: no samples, 32000 Hz in the header). A failure later is told
// as the failure to write SHOWN ("the music PATH" when empty): the output the user asked for.
bool HeadlessAudioSetWav(const std::string& path, const std::string& shown = "");
// Called by the capture tool's video muxer; returns the virtual time in microseconds at which
// the WAV's first frame sounds (the music's start), 0 before any music.
uint64_t HeadlessAudioWavStart();
// Called by tests and recorders; every frame the sink renders from now on is handed to TAP
// too (interleaved stereo, at the rate the output was opened with). An empty TAP stops it.
using HeadlessAudioTap = std::function<void(const int16_t* stereo, uint32_t frames)>;
void HeadlessAudioSetTap(HeadlessAudioTap tap);
// Called at the end of a run, also after a stop: renders what is due, puts the player back
// to its start state, finishes the WAV and drops the tap. Returns false when the WAV could
// not be written in full.
bool HeadlessAudioFinish();
