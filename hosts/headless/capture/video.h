// The capture tool's video: raw YUV frames piped into ffmpeg (started with an argument
// vector, no shell) a few seconds at a time, each piece encoded on its own, and the pieces
// joined with the music into the finished file when the run ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "hosts/headless/capture/frame_times.h"

// The codecs a video file's name asks for: H.264 and AAC in .mp4, .mov and .mkv, VP9 and
// Opus in .webm.
enum class VideoCodec { H264, Vp9 };
struct VideoFormat {
    VideoCodec Codec;
    bool FastStart; // the index at the front, so that a player starts before the download ends
};
// Called by the workers' checks; false when PATH's extension is none of the above.
bool VideoFormatFor(const std::string& path, VideoFormat& format);
// Called by the workers' checks; true when an ffmpeg can be found on the PATH.
bool FfmpegFound();
// Called by the encoders and AssembleVideo; why ffmpeg failed, from the messages it wrote into the
// file LOG: the C library's words for the failed call ("No space left on device") where it gave
// them, else its last line.
std::string FfmpegReason(int log);

// One piece of the video: WIDTH x HEIGHT YUV 4:2:0 frames at RATE into PATH (NUT, which keeps
// every time stamp exact), the first one a key frame.
class SegmentEncoder {
  public:
    SegmentEncoder() = default;
    SegmentEncoder(const SegmentEncoder&) = delete;
    SegmentEncoder& operator=(const SegmentEncoder&) = delete;
    ~SegmentEncoder();
    // Called by the recorder for each piece: starts ffmpeg; its messages are kept for Reason.
    // Returns false when it cannot be started.
    bool Start(const std::string& path, const VideoFormat& format, int width, int height,
               FrameRate rate);
    // Called by the recorder; hands one frame to the encoder; false when it stopped taking them.
    bool Write(const uint8_t* yuv, size_t size);
    // Called by the recorder; ends the frames: ffmpeg goes on to finish the piece.
    void EndInput();
    // Called by the recorder; ends the piece: true when ffmpeg wrote it in full.
    bool Finish();
    // Called by Start and on destruction: stops the encoder and removes what it wrote.
    void Abandon();
    // Called by the recorder; why the encoder failed, in the words of FfmpegReason.
    std::string Reason() const;

  private:
    std::string path_;
    int log_ = -1;
    int pipe_ = -1;
    pid_t encoder_ = -1;
};

// Called by the workers' Finish at the end of a run; the finished video: the pieces SEGMENTS
// (FRAMES[i] frames each) at RATE, and the music from the WAV file AUDIO laid in AUDIO_OFFSET
// microseconds after the first frame (negative: the music began before it), silence where it does
// not sound, so that sound and picture last equally long; written to OUTPUT. Returns false on
// failure, with REASON saying why.
bool AssembleVideo(const std::vector<std::string>& segments, const std::vector<uint64_t>& frames,
                   FrameRate rate, const VideoFormat& format, const std::string& audio,
                   int64_t audioOffset, const std::string& output, std::string& reason);
