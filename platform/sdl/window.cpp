/*
 * Draws the program's pictures in an SDL window along one of two paths, chosen once when the
 * window is opened: textures scaled by a GPU renderer, or scaling on the CPU straight into the
 * window's surface. A new picture is first copied into shown_, and repaints, the fullscreen switch
 * and screenshots all work from that copy, so none of them needs the caller's picture again.
 * Opening must have succeeded before anything is drawn. It also measures whether presenting really
 * waits for the display, which the host needs for its pacing.
 */
#include "platform/sdl/window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/monitor.h"
#include "platform/png_writer.h"
#include "platform/sdl/screenshot_name.h"

namespace {

// Both sizes are 4:3, the shape in which the picture is shown.
constexpr int StartWidth = 960;
constexpr int StartHeight = 720;
constexpr int ScreenshotWidth = 1600;
constexpr int ScreenshotHeight = 1200;

// 960x720, or the largest 4:3 size that the desktop's usable area holds when that is smaller.
void StartSize(int& width, int& height) {
    // The defaults go in first, so they stand when the desktop cannot be queried. A usable area of
    // 1024x600 is too low for 720 lines and gives 800x600.
    width = StartWidth;
    height = StartHeight;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
        (usable.w < width || usable.h < height)) {
        FitRect fit = FitFourThree(usable.w, usable.h);
        // On a very small desktop the window stops shrinking at 320x240, even if it then exceeds
        // the usable area.
        width = std::max(fit.W, 320);
        height = std::max(fit.H, 240);
    }
}

// The steady clock does not jump when the system time is set; only differences between two calls
// mean anything.
double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Textures belong to the renderer and the renderer to the window, so they go in that order. The
// null checks cover an Open that failed halfway. This must run before SDL_Quit, which is why main
// keeps the window in an inner block.
Window::~Window() {
    for (SDL_Texture* t : {narrow_, wide_, prescaled_}) {
        if (t) {
            SDL_DestroyTexture(t);
        }
    }
    if (renderer_) {
        SDL_DestroyRenderer(renderer_);
    }
    if (window_) {
        SDL_DestroyWindow(window_);
    }
}

// On failure whatever was already created stays in the members and is released by the destructor.
bool Window::Open(std::string& error) {
    int width, height;
    StartSize(width, height);
    window_ = SDL_CreateWindow("tovrainv", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 160, 120);
    // A window surface cannot be combined with a renderer on the same window, so a rejected
    // renderer has been destroyed by the time this returns false. The hint below must precede the
    // first request for the surface, which sets up the framebuffer.
    if (!UseRendererIfHardware()) {
        surfacePath_ = true;
        // The window's own pixels, not a texture of another (CPU-run) renderer behind them.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!SDL_GetWindowSurface(window_)) {
            error = SDL_GetError();
            return false;
        }
    }

    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window_);
    // SDL reports 0 for an unknown rate; that and implausible values leave the default of 1e6 /
    // 60, about 16667 microseconds. A 144 Hz display gives about 6944.
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 &&
        mode.refresh_rate >= 20 && mode.refresh_rate <= 500) {
        refreshPeriod_ = 1e6 / mode.refresh_rate;
    }
    std::memset(shown_->Rgb, 0, sizeof shown_->Rgb);
    // The surface path has no retrace to wait for, so presentWaits_ keeps its initial false there.
    if (!surfacePath_) {
        CalibratePresent();
    }
    Render();
    return true;
}

// True when the renderer runs on a GPU: then it scales and presents at the retrace.
bool Window::UseRendererIfHardware() {
    renderer_ = SDL_CreateRenderer(window_, -1,
                                   SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC |
                                       SDL_RENDERER_TARGETTEXTURE);
    if (!renderer_) {
        return false;
    }
    SDL_RendererInfo info;
    bool hardware = SDL_GetRendererInfo(renderer_, &info) == 0 &&
                    (info.flags & SDL_RENDERER_ACCELERATED) &&
                    std::strcmp(info.name, "software") != 0;
    // The six letters cover SDL's "opengl" as well as its "opengles2" driver.
    if (hardware && std::strncmp(info.name, "opengl", 6) == 0) {
        // The renderer's context is current now; Mesa names its CPU rasterisers.
        using GetString = const unsigned char* (*)(unsigned);
        auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const char* name = getString ? reinterpret_cast<const char*>(getString(0x1F01)) : nullptr;
        // A name that cannot be read counts as a CPU rasteriser: the surface path works in either
        // case.
        if (!name || std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
            std::strstr(name, "Software") || std::strstr(name, "swrast")) {
            hardware = false;
        }
    }
    if (hardware) {
        // One texture for each picture width, in the packed three-byte layout of Picture::Rgb, so
        // that a picture uploads without conversion.
        narrow_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                    320, 400);
        wide_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                  720, 400);
        hardware = narrow_ && wide_;
    }
    // The pointers are cleared as well, because the destructor would otherwise destroy the same
    // objects again.
    if (!hardware) {
        for (SDL_Texture** t : {&narrow_, &wide_}) {
            if (*t) {
                SDL_DestroyTexture(*t);
                *t = nullptr;
            }
        }
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        return false;
    }
    SDL_SetTextureScaleMode(narrow_, SDL_ScaleModeNearest);
    SDL_SetTextureScaleMode(wide_, SDL_ScaleModeNearest);
    return true;
}

// A renderer may promise vsync and still return from every present at once (a virtual X
// server has no retrace). Four black presents in a row tell: where they take well under
// three refresh periods, the host paces the refreshes with its own clock instead.
void Window::CalibratePresent() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) != 0 || !(info.flags & SDL_RENDERER_PRESENTVSYNC)) {
        presentWaits_ = false;
        return;
    }
    // The first present stays outside the timing, so that one-time setup is not mistaken for
    // waiting.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    double start = Seconds();
    for (int i = 0; i < 4; ++i) {
        SDL_RenderClear(renderer_);
        SDL_RenderPresent(renderer_);
    }
    // At 60 Hz the limit is 50000 microseconds: four presents that wait take about 66700, four
    // that return at once far less.
    presentWaits_ = (Seconds() - start) * 1e6 > 3 * refreshPeriod_;
}

SDL_Texture* Window::TextureFor(int width) {
    return width == 720 ? wide_ : narrow_;
}

void Window::Render() {
    if (surfacePath_) {
        RenderSurface();
    } else {
        RenderGpu();
    }
}

void Window::RenderSurface() {
    // Fetched anew for every frame, since a resize makes the earlier surface invalid.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->w <= 0 || surface->h <= 0) {
        return;
    }
    const int w = surface->w, h = surface->h;
    const Uint32 format = surface->format->format;
    // Both formats keep red, green and blue in the same bits of a 32-bit pixel, so the scaler can
    // write into the surface without a conversion.
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        if (SDL_MUSTLOCK(surface)) {
            SDL_LockSurface(surface);
        }
        if (anyShown_) {
            scaler_.Scale(*shown_, w, h, static_cast<uint32_t*>(surface->pixels), surface->pitch);
        } else {
            SDL_FillRect(surface, nullptr, 0);
        }
        if (SDL_MUSTLOCK(surface)) {
            SDL_UnlockSurface(surface);
        }
        SDL_UpdateWindowSurface(window_);
        return;
    }
    // For other formats the frame is built as RGB24 and converted below. The buffer is kept
    // between frames and zeroed on a size change, so it is black until a picture has been shown.
    if (w != frameWidth_ || h != frameHeight_) {
        frame_.assign(static_cast<size_t>(w) * h * 3, 0);
        frameWidth_ = w;
        frameHeight_ = h;
    }
    if (anyShown_) {
        ScaleFrame(*shown_, w, h, frame_.data());
    }
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB24, frame_.data(), w * 3, surface->format->format,
                      surface->pixels, surface->pitch);
    SDL_UpdateWindowSurface(window_);
}

void Window::RenderGpu() {
    int outW, outH;
    // Output size is in pixels, which on a high-DPI display exceeds the window size.
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (anyShown_ && outW > 0 && outH > 0) {
        const int w = shown_->Width, h = shown_->Height;
        FitRect fit = FitFourThree(outW, outH);
        SDL_Rect dst{fit.X, fit.Y, fit.W, fit.H};
        int pw = w * PrescaleFactor(w, dst.w), ph = h * PrescaleFactor(h, dst.h);
        // The intermediate texture is rebuilt only when its size changes, by a resize or a switch
        // between the 320 and 720 widths. If creation fails, the null pointer makes the next frame
        // try again.
        if (!prescaled_ || pw != prescaledWidth_ || ph != prescaledHeight_) {
            if (prescaled_) {
                SDL_DestroyTexture(prescaled_);
            }
            prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                           SDL_TEXTUREACCESS_TARGET, pw, ph);
            prescaledWidth_ = pw;
            prescaledHeight_ = ph;
            if (prescaled_) {
                SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
            }
        }
        SDL_Texture* source = TextureFor(w);
        // First stage: the source fills the intermediate texture with nearest sampling. The target
        // must return to the window before the second, linear copy, or the texture would be drawn
        // into itself.
        if (prescaled_ && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
            SDL_RenderCopy(renderer_, source, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderCopy(renderer_, prescaled_, nullptr, &dst);
        } else {
            SDL_RenderCopy(renderer_, source, nullptr, &dst); // no targets: one linear stage
        }
    }
    SDL_RenderPresent(renderer_);
}

void Window::Show(const Picture& picture) {
    // Every width but 720 is taken as 320, matching TextureFor. The picture must hold 400 packed
    // rows: 384000 bytes at 320, 864000 at 720.
    const int w = picture.Width == 720 ? 720 : 320;
    shown_->Width = w;
    shown_->Height = 400;
    std::memcpy(shown_->Rgb, picture.Rgb, static_cast<size_t>(w) * 400 * 3);
    if (!surfacePath_) {
        SDL_UpdateTexture(TextureFor(w), nullptr, shown_->Rgb, w * 3);
    }
    anyShown_ = true;
    Render();
}

void Window::Redraw() {
    if (anyShown_ && !surfacePath_) {
        SDL_UpdateTexture(TextureFor(shown_->Width), nullptr, shown_->Rgb, shown_->Width * 3);
    }
    Render();
}

// The desktop variant keeps the display mode and changes only the window's size, so the picture
// has to be scaled again.
void Window::ToggleFullscreen() {
    const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    Redraw();
}

// Scales afresh from shown_, so the file does not depend on the window's size or on the drawing
// path.
void Window::SaveScreenshot() {
    std::vector<uint8_t> rgb(static_cast<size_t>(ScreenshotWidth) * ScreenshotHeight * 3);
    ScaleFrame(*shown_, ScreenshotWidth, ScreenshotHeight, rgb.data());
    std::string path = ReserveScreenshotName(".", nextScreenshot_);
    if (path.empty() || !WritePng(path, ScreenshotWidth, ScreenshotHeight, rgb.data())) {
        if (!path.empty()) {
            std::remove(path.c_str()); // the name was claimed empty; give it back
        }
        std::fprintf(stderr, "tovrainv: the screenshot could not be saved%s%s\n",
                     path.empty() ? "" : " as ", path.c_str());
        return;
    }
    // Leaves out the first two characters, the "./" of the directory passed above.
    std::fprintf(stderr, "tovrainv: screenshot saved as %s\n", path.substr(2).c_str());
}
