// The headless host's audio sink: the music rendered in step with virtual time into a WAV.
#pragma once

#include <string>

// Called by the headless clock before and after each time step; renders the music due up
// to HostMicros() (into the WAV when one is written).
void HeadlessAudioCatchUp();
// Called by the capture tool (--wav FILE) before the run; returns false when PATH cannot be
// written.
bool HeadlessAudioSetWav(const std::string& path);
// Called at the end of a run, also after a stop; finishes the WAV.
void HeadlessAudioFinish();
