// The desktop window that is the monitor of the show: every picture at 4:3, sharp (nearest
// pre-scale by whole factors, then a linear filter to the final size), letterboxed in black.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hosts/common/frame_scale.h"
#include "hosts/sdl/x11_window.h"
#include "machine/monitor.h"

class Window {
  public:
    ~Window();
    // Creates the window and its renderer, fullscreen when FULLSCREEN; false with ERROR set
    // when none can be had.
    bool Open(bool fullscreen, std::string& error);
    // Shows PICTURE at the display's next refresh, as far as the renderer waits for one.
    void Show(const Picture& picture);
    // Draws the picture last shown again, whole, at the window's present size (after an
    // expose, a resize or a display change); no new refresh.
    void Redraw();
    // Called by the host after events and while it waits: where the window's or the output's
    // size changed since the last drawing, whether or not an event said so, draws it again.
    void Sync();
    void ToggleFullscreen();
    // Saves what is shown as a 1600x1200 PNG under a new name in the current directory.
    void SaveScreenshot();
    // The display's refresh period in microseconds, and whether presenting waits for it.
    double RefreshPeriod() const { return refreshPeriod_; }
    bool PresentWaitsForRefresh() const { return presentWaits_; }

  private:
    // How the window is fullscreen: by the window manager (SDL's fullscreen), or, on an X
    // server without one that does it, by covering the display itself.
    enum class Screen { Windowed, ManagedFullscreen, Covering };
    void Render();
    bool OutputSize(int& width, int& height);
    void Reconcile();
    void LeftFullscreenByManager();
    bool DisplayBounds(SDL_Rect& bounds);
    void Cover();
    void SetIcon();
    void RenderGpu();
    void RenderSurface();
    bool UseRendererIfHardware();
    SDL_Texture* TextureFor(int width);
    void CalibratePresent();

    SDL_Window* window_ = nullptr;
    // A GPU scales through the renderer; without one (a software renderer, or OpenGL done
    // on the CPU as in a virtual X server) the window scales once with ScaleFrame straight
    // into its surface's 32-bit pixels (other formats through an RGB frame SDL converts),
    // which costs a fraction of the renderer's two passes.
    bool surfacePath_ = false;
    std::vector<uint8_t> frame_; // the scaled frame of the surface path in other formats
    int frameWidth_ = 0, frameHeight_ = 0;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* narrow_ = nullptr; // 320x400, the graphics modes
    SDL_Texture* wide_ = nullptr;   // 720x400, the text mode
    SDL_Texture* prescaled_ = nullptr;
    int prescaledWidth_ = 0, prescaledHeight_ = 0;
    std::unique_ptr<Picture> shown_ = std::make_unique<Picture>();
    bool anyShown_ = false;
    double refreshPeriod_ = 1e6 / 60;
    bool presentWaits_ = false;
    int nextScreenshot_ = 1;
    X11Window x11_;
    Screen screen_ = Screen::Windowed;
    SDL_Rect windowed_{};      // where the window was before it covered the display
    SDL_Rect covered_{};       // the display bounds it covers
    uint64_t differSince_ = 0; // when SDL's size and the X server's began to differ, or 0
    int renderedWidth_ = 0, renderedHeight_ = 0; // the output size last drawn at
    bool corrected_ = false;                     // SDL was told the X server's size, which was:
    int correctedWidth_ = 0, correctedHeight_ = 0;
};
