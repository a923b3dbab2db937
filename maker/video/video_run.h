// The run behind a video made in a page: the program on the headless host's virtual clock,
// with the capture tool's default keys and a hold on each text page, its refreshes handed to
// the page's encoder and its music written into a WAV in the module's own file system.
#pragma once

#include <cstdint>

// The exit status of a run that the page stopped (cancelled, or its encoder failed).
constexpr int VideoStopped = 130;
// Where the run's music goes: 16-bit stereo PCM WAV at the mixing rate, as the capture
// tool's --wav writes it.
constexpr const char* VideoMusicPath = "/music.wav";

extern "C" {
// Called by the page's video worker, with tovrainv.exe and tovra.mod in the current
// directory: runs the show once, WIDTH x HEIGHT (even) at FPS_NUM / FPS_DEN frames a second,
// each text page held HOLD_MICROS; RECORD 0 runs it only to count its frames, without
// pictures or music. Returns the program's exit status (0: the show ran to its
// end), VideoStopped when the page stopped it, or 74 when the music could not be written.
int video_run(int width, int height, int fpsNum, int fpsDen, double holdMicros, int record);
// Called by the worker after video_run: the time of the music's first sample from the first
// refresh (the video's start), in microseconds (before it, negative, when the music started
// before the first refresh).
double video_music_start();
// Called by the worker after video_run: the frames of the whole video, the last picture's
// hold included.
double video_frame_count();
}
