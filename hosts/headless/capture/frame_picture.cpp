// The recordings' picture: scaled by the hosts' one frame scaler, turned into the video's YUV.
#include "hosts/headless/capture/frame_picture.h"

#include <algorithm>

#include "hosts/common/frame_scale.h"
#include "hosts/headless/capture/video_yuv.h"

void FramePicture::Reset(int width, int height, bool prescaled, bool yuv) {
    *this = FramePicture{};
    width_ = width;
    height_ = height;
    prescaled_ = prescaled;
    makesYuv_ = yuv;
    rgb_.assign(static_cast<size_t>(width) * height * 3, 0);
    if (yuv) {
        yuv_.assign(Yuv420Bytes(width, height), 0);
    }
}

void FramePicture::Take(const HeadlessRefresh& refresh) {
    if (have_ && !dirty_ && !text_) {
        return;
    }
    const Picture& picture = refresh.Shown();
    text_ = picture.Width == TextPictureWidth;
    if (prescaled_) {
        // Larger than the area when the area is smaller than the picture (the factors are
        // at least 1).
        const Prescale p = PrescaleFor(picture.Width, picture.Height, width_, height_);
        rgb_.resize(std::max(rgb_.size(), static_cast<size_t>(p.Width) * p.Height * 3));
        PrescaleFrame(picture, p, rgb_.data());
        frameWidth_ = p.Width;
        frameHeight_ = p.Height;
    } else {
        ScaleFrame(picture, width_, height_, PixelFormat::Rgb24, rgb_.data());
        frameWidth_ = width_;
        frameHeight_ = height_;
    }
    if (makesYuv_) {
        RgbToYuv420(rgb_.data(), width_, height_, yuv_.data());
    }
    have_ = true;
    dirty_ = false;
    ++version_;
}
