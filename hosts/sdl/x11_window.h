// What the X server itself says about the window. SDL can only tell what it asked for: where
// no window manager answers a fullscreen request, SDL still takes the window to have the
// display's size. Xlib is loaded at run time, as SDL loads it, so nothing here needs X11
// where the window is on another video system.
#pragma once

#include <SDL.h>

class X11Window {
  public:
    X11Window() = default;
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;
    ~X11Window();
    // Called by the window once it exists; false where it is not on an X server.
    bool Attach(SDL_Window* window);
    bool Attached() const { return display_ != nullptr; }
    // The window's size as the X server has it; false when it cannot be had.
    bool Size(int& width, int& height) const;
    // True when a window manager runs that says it makes windows fullscreen.
    bool ManagerDoesFullscreen() const;

  private:
    struct Calls;
    void* library_ = nullptr;
    Calls* calls_ = nullptr;
    void* display_ = nullptr;
    unsigned long window_ = 0, root_ = 0;
};
