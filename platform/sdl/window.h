// The desktop window that is the monitor of the show: every picture at 4:3, sharp (nearest
// pre-scale by whole factors, then a linear filter to the final size), letterboxed in black.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/monitor.h"

class Window {
  public:
    ~Window();
    // Creates the window and its renderer; false with ERROR set when none can be had.
    bool Open(std::string& error);
    // Shows PICTURE at the display's next refresh, as far as the renderer waits for one.
    void Show(const Picture& picture);
    // Draws the picture last shown again (after an expose or a resize); no new refresh.
    void Redraw();
    void ToggleFullscreen();
    // Saves what is shown as a 1600x1200 PNG under a new name in the current directory.
    void SaveScreenshot();
    // The display's refresh period in microseconds, and whether presenting waits for it.
    double RefreshPeriod() const { return refreshPeriod_; }
    bool PresentWaitsForRefresh() const { return presentWaits_; }

  private:
    void Render();
    SDL_Texture* TextureFor(int width);
    void CalibratePresent();

    SDL_Window* window_ = nullptr;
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
};
