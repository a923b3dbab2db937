// The picture both recorders of the show hand on for each output frame: the monitor's scaled
// once to the recording's size (and turned into YUV for a video), and made again only when
// the screen may have changed since. The text mode's cursor and blinking characters change
// the picture without any write, so a text screen is made again every time.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/headless/headless_host.h"

class FramePicture {
  public:
    // Called by the recorders before a run: frames of WIDTH x HEIGHT, or (PRESCALED) each
    // picture at the whole pre-scale for that area, at its own size; YUV too when a video is
    // made (then not PRESCALED, and WIDTH and HEIGHT even).
    void Reset(int width, int height, bool prescaled, bool yuv);
    // Called by the recorders at every refresh and at the run's end.
    void Note(const HeadlessRefresh& refresh) { dirty_ = dirty_ || refresh.Changed; }
    // Called by the recorders for every frame they make: the picture REFRESH shows, made
    // again unless it cannot have changed since it was made last.
    void Take(const HeadlessRefresh& refresh);
    // Called by the recorders; counts the pictures made, so that a frame knows it shows the
    // same one as a frame before it.
    uint64_t Version() const { return version_; }
    // Called by the recorders after Take: the frame, Width() x Height() RGB, and its YUV.
    int Width() const { return frameWidth_; }
    int Height() const { return frameHeight_; }
    const uint8_t* Rgb() const { return rgb_.data(); }
    const std::vector<uint8_t>& Yuv() const { return yuv_; }

  private:
    int width_ = 0, height_ = 0;
    bool prescaled_ = false, makesYuv_ = false;
    std::vector<uint8_t> rgb_, yuv_;
    int frameWidth_ = 0, frameHeight_ = 0;
    bool have_ = false, dirty_ = true, text_ = false;
    uint64_t version_ = 0;
};
