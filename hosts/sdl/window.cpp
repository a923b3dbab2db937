#include "hosts/sdl/window.h"
#include "hosts/common/frame_scale.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hosts/common/png_writer.h"
#include "hosts/sdl/screenshot_name.h"
#include "hosts/sdl/window_icon.h"
#include "machine/monitor.h"

namespace {

constexpr int StartWidth = 960;
constexpr int StartHeight = 720;
constexpr int ScreenshotWidth = 1600;
constexpr int ScreenshotHeight = 1200;
constexpr int MinimumWidth = 160;
constexpr int MinimumHeight = 120;
// How long SDL's idea of the window's size may differ from the X server's before the window
// takes it that no window manager will answer (and, for a fullscreen request, covers the
// display itself).
constexpr uint64_t UnansweredMs = 500;

// 960x720, or the largest 4:3 size that the desktop's usable area holds when that is smaller.
void StartSize(int& width, int& height) {
    width = StartWidth;
    height = StartHeight;
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
        (usable.w < width || usable.h < height)) {
        FitRect fit = FitFourThree(usable.w, usable.h);
        width = std::max(fit.W, 320);
        height = std::max(fit.H, 240);
    }
}

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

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

bool Window::Open(bool fullscreen, std::string& error) {
    int width, height;
    StartSize(width, height);
    window_ = SDL_CreateWindow("tovrainv", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) {
        error = SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, MinimumWidth, MinimumHeight);
    if (!UseRendererIfHardware()) {
        surfacePath_ = true;
        // The window's own pixels, not a texture of another (CPU-run) renderer behind them.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        if (!SDL_GetWindowSurface(window_)) {
            error = SDL_GetError();
            return false;
        }
    }

    // Only now: making an OpenGL renderer may have made the window anew.
    x11_.Attach(window_);

    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (SDL_GetCurrentDisplayMode(display < 0 ? 0 : display, &mode) == 0 &&
        mode.refresh_rate >= 20 && mode.refresh_rate <= 500) {
        refreshPeriod_ = 1e6 / mode.refresh_rate;
    }
    std::memset(shown_->Rgb, 0, sizeof shown_->Rgb);
    if (!surfacePath_) {
        CalibratePresent();
    }
    Render();
    SetIcon();
    if (fullscreen) {
        ToggleFullscreen();
    }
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
    if (hardware && std::strncmp(info.name, "opengl", 6) == 0) {
        // The renderer's context is current now; Mesa names its CPU rasterisers.
        using GetString = const unsigned char* (*)(unsigned);
        auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
        const char* name = getString ? reinterpret_cast<const char*>(getString(0x1F01)) : nullptr;
        if (!name || std::strstr(name, "llvmpipe") || std::strstr(name, "softpipe") ||
            std::strstr(name, "Software") || std::strstr(name, "swrast")) {
            hardware = false;
        }
    }
    if (hardware) {
        narrow_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                    320, 400);
        wide_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                  720, 400);
        hardware = narrow_ && wide_;
    }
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
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    double start = Seconds();
    for (int i = 0; i < 4; ++i) {
        SDL_RenderClear(renderer_);
        SDL_RenderPresent(renderer_);
    }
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
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->w <= 0 || surface->h <= 0) {
        return;
    }
    const int w = surface->w, h = surface->h;
    renderedWidth_ = w;
    renderedHeight_ = h;
    const Uint32 format = surface->format->format;
    if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
        if (SDL_MUSTLOCK(surface)) {
            SDL_LockSurface(surface);
        }
        if (anyShown_) {
            ScaleFrame(*shown_, w, h, PixelFormat::Xrgb32, static_cast<uint8_t*>(surface->pixels),
                       static_cast<size_t>(surface->pitch));
        } else {
            SDL_FillRect(surface, nullptr, 0);
        }
        if (SDL_MUSTLOCK(surface)) {
            SDL_UnlockSurface(surface);
        }
        SDL_UpdateWindowSurface(window_);
        return;
    }
    if (w != frameWidth_ || h != frameHeight_) {
        frame_.assign(static_cast<size_t>(w) * h * 3, 0);
        frameWidth_ = w;
        frameHeight_ = h;
    }
    if (anyShown_) {
        ScaleFrame(*shown_, w, h, PixelFormat::Rgb24, frame_.data());
    }
    SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB24, frame_.data(), w * 3, surface->format->format,
                      surface->pixels, surface->pitch);
    SDL_UpdateWindowSurface(window_);
}

void Window::RenderGpu() {
    int outW, outH;
    SDL_SetRenderTarget(renderer_, nullptr);
    if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0) {
        outW = outH = 0;
    }
    renderedWidth_ = outW;
    renderedHeight_ = outH;
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (anyShown_ && outW > 0 && outH > 0) {
        const int w = shown_->Width, h = shown_->Height;
        FitRect fit = FitFourThree(outW, outH);
        SDL_Rect dst{fit.X, fit.Y, fit.W, fit.H};
        int pw = w * PrescaleFactor(w, dst.w), ph = h * PrescaleFactor(h, dst.h);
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
    Reconcile();
    if (anyShown_ && !surfacePath_) {
        SDL_UpdateTexture(TextureFor(shown_->Width), nullptr, shown_->Rgb, shown_->Width * 3);
    }
    Render();
}

void Window::Sync() {
    Reconcile();
    int w, h;
    if (OutputSize(w, h) && (w != renderedWidth_ || h != renderedHeight_)) {
        Redraw();
    }
}

bool Window::OutputSize(int& width, int& height) {
    if (surfacePath_) {
        SDL_GetWindowSizeInPixels(window_, &width, &height);
        return true;
    }
    return SDL_GetRendererOutputSize(renderer_, &width, &height) == 0;
}

// On an X server SDL's idea of the window's size is what it last asked for or was told;
// where no window manager answers, the two part. The X server's word wins.
void Window::Reconcile() {
    LeftFullscreenByManager();
    int realW, realH;
    if (!x11_.Size(realW, realH)) {
        return;
    }
    if (screen_ == Screen::Covering) {
        SDL_Rect bounds;
        if (DisplayBounds(bounds) && !SDL_RectEquals(&bounds, &covered_)) {
            Cover(); // the display changed its size under the window
            return;
        }
    }
    int w, h;
    SDL_GetWindowSize(window_, &w, &h);
    if (w == realW && h == realH) {
        differSince_ = 0;
        corrected_ = false;
        return;
    }
    // A window manager's answer (a resize, a fullscreen) reaches SDL a moment after the X
    // server has it: only a difference that lasts means nobody will answer.
    const uint64_t now = SDL_GetTicks64();
    if (differSince_ == 0) {
        differSince_ = now;
    }
    if (now - differSince_ < UnansweredMs) {
        return;
    }
    if (screen_ == Screen::ManagedFullscreen) {
        // Nobody made the window fullscreen: it covers the display itself.
        SDL_SetWindowFullscreen(window_, 0);
        screen_ = Screen::Windowed;
        Cover();
        return;
    }
    if (corrected_ && realW == correctedWidth_ && realH == correctedHeight_) {
        return; // SDL keeps its own size (below the minimum, say): asking again changes nothing
    }
    corrected_ = true;
    correctedWidth_ = realW;
    correctedHeight_ = realH;
    // The size the window already has: SDL takes it, makes a new surface and says so.
    SDL_SetWindowSize(window_, realW, realH);
}

bool Window::DisplayBounds(SDL_Rect& bounds) {
    int display = SDL_GetWindowDisplayIndex(window_);
    return SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds) == 0 && bounds.w > 0 &&
           bounds.h > 0;
}

// The window manager may end its fullscreen itself (a key or a menu of its own): the window
// is then windowed again, and the next Alt+Enter asks for fullscreen.
void Window::LeftFullscreenByManager() {
    if (screen_ == Screen::ManagedFullscreen &&
        !(SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) {
        screen_ = Screen::Windowed;
    }
}

void Window::ToggleFullscreen() {
    LeftFullscreenByManager();
    switch (screen_) {
    case Screen::Windowed:
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        if (x11_.Attached() && !x11_.ManagerDoesFullscreen()) {
            Cover();
        } else if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
            screen_ = Screen::ManagedFullscreen;
        }
        break;
    case Screen::ManagedFullscreen:
        SDL_SetWindowFullscreen(window_, 0);
        screen_ = Screen::Windowed;
        break;
    case Screen::Covering:
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        screen_ = Screen::Windowed;
        break;
    }
    Redraw();
}

// Fullscreen where no window manager does it: the window itself over the whole display,
// which nothing else covers when nothing manages the windows.
void Window::Cover() {
    SDL_Rect bounds;
    if (!DisplayBounds(bounds)) {
        return;
    }
    covered_ = bounds;
    screen_ = Screen::Covering;
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
    SDL_RaiseWindow(window_);
}

void Window::SetIcon() {
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint8_t*>(WindowIconRgba), WindowIconSize, WindowIconSize, 32,
        WindowIconSize * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon) {
        SDL_SetWindowIcon(window_, icon);
        SDL_FreeSurface(icon);
    }
}

void Window::SaveScreenshot() {
    std::vector<uint8_t> rgb(static_cast<size_t>(ScreenshotWidth) * ScreenshotHeight * 3);
    ScaleFrame(*shown_, ScreenshotWidth, ScreenshotHeight, PixelFormat::Rgb24, rgb.data());
    // The installed launcher runs the program in the directory of its files and names here
    // the directory it was started from, where the user looks for the pictures.
    const char* dir = std::getenv("TOVRAINV_SCREENSHOT_DIR");
    const bool here = !dir || !*dir;
    std::string path = ReserveScreenshotName(here ? "." : dir, nextScreenshot_);
    if (path.empty() || !WritePng(path, ScreenshotWidth, ScreenshotHeight, rgb.data())) {
        if (!path.empty()) {
            std::remove(path.c_str()); // the name was claimed empty; give it back
        }
        std::fprintf(stderr, "tovrainv: the screenshot could not be saved%s%s\n",
                     path.empty() ? "" : " as ", path.c_str());
        return;
    }
    std::fprintf(stderr, "tovrainv: screenshot saved as %s\n",
                 here ? path.substr(2).c_str() : path.c_str());
}
