// The capture tool's video: raw RGB frames piped into ffmpeg (started with an argument
// vector, no shell), the music muxed in when the run ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

class HeadlessVideo {
  public:
    ~HeadlessVideo() { Abandon(); }
    // Starts the encoder for WIDTH x HEIGHT frames at the VGA's refresh rate. Returns false
    // (with a message on stderr) when ffmpeg cannot be started.
    bool Start(const std::string& path, int width, int height);
    bool Running() const { return Pipe >= 0; }
    // Hands one frame of WIDTH x HEIGHT x 3 bytes to the encoder.
    bool Write(const uint8_t* rgb, size_t size);
    // Ends the pictures and writes PATH, with the WAV file AUDIO laid in from AUDIO_START
    // microseconds on (when AUDIO names a WAV that holds samples). Returns false on failure.
    bool Finish(const std::string& audio, uint64_t audioStart = 0);
    // Stops the encoder and removes what it wrote.
    void Abandon();

  private:
    std::string Path, Part;
    int Pipe = -1;
    pid_t Encoder = -1;
};
