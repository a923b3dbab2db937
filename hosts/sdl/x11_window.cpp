/*
 * Asks Xlib directly about an SDL window, through four functions looked up at run time. Attach
 * comes first: it fills the function table, then takes the display, window and root from SDL. Size
 * and ManagerDoesFullscreen answer false until it has succeeded, with display_ as the sign. Built
 * without SDL's X11 driver, the same methods just answer false.
 */
#include "hosts/sdl/x11_window.h"

#include <SDL_syswm.h>

#include <cstring>

#if defined(SDL_VIDEO_DRIVER_X11)

// The signatures must match Xlib's own, because Load casts whatever address it finds to the
// member's type unchecked.
struct X11Window::Calls {
    Status (*GetWindowAttributes)(Display*, ::Window, XWindowAttributes*);
    int (*GetWindowProperty)(Display*, ::Window, Atom, long, long, Bool, Atom, Atom*, int*,
                             unsigned long*, unsigned long*, unsigned char**);
    Atom (*InternAtom)(Display*, const char*, Bool);
    int (*Free)(void*);
};

namespace {

template <class F> bool Load(void* library, const char* name, F& f) {
    f = reinterpret_cast<F>(SDL_LoadFunction(library, name));
    return f != nullptr;
}

} // namespace

// The display is SDL's connection, only borrowed, so it is not closed here. A table or library
// left by a failed Attach is released here too.
X11Window::~X11Window() {
    delete calls_;
    if (library_) {
        SDL_UnloadObject(library_);
    }
}

bool X11Window::Attach(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL reads the version to know which layout of the struct the caller has, so it must be set
    // before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        return false;
    }
    library_ = SDL_LoadObject("libX11.so.6");
    if (!library_) {
        return false;
    }
    calls_ = new Calls;
    if (!Load(library_, "XGetWindowAttributes", calls_->GetWindowAttributes) ||
        !Load(library_, "XGetWindowProperty", calls_->GetWindowProperty) ||
        !Load(library_, "XInternAtom", calls_->InternAtom) ||
        !Load(library_, "XFree", calls_->Free)) {
        return false;
    }
    XWindowAttributes attributes;
    if (!calls_->GetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) {
        return false;
    }
    // Set only after every step has succeeded, so a non-null display_ means that each pointer in
    // calls_ can be called.
    display_ = info.info.x11.display;
    window_ = info.info.x11.window;
    root_ = attributes.root;
    return true;
}

bool X11Window::Size(int& width, int& height) const {
    if (!display_) {
        return false;
    }
    XWindowAttributes attributes;
    if (!calls_->GetWindowAttributes(static_cast<Display*>(display_), window_, &attributes)) {
        return false;
    }
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool X11Window::ManagerDoesFullscreen() const {
    if (!display_) {
        return false;
    }
    Display* display = static_cast<Display*>(display_);
    // An EWMH window manager marks the root window with its check window and lists the
    // window states it carries out.
    auto rootProperty = [&](const char* name, Atom type, unsigned long& count) -> unsigned char* {
        Atom property = calls_->InternAtom(display, name, False);
        Atom actualType = 0;
        int format = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // Reads up to 4096 32-bit units. A property that does not exist still gives Success, but
        // with format 0, so the format test turns it away.
        if (calls_->GetWindowProperty(display, root_, property, 0, 4096, False, type, &actualType,
                                      &format, &count, &after, &data) != Success ||
            (type != AnyPropertyType && actualType != type) || format != 32) {
            if (data) {
                calls_->Free(data);
            }
            count = 0;
            return nullptr;
        }
        return data;
    };
    unsigned long count = 0;
    // (of type WINDOW, but any 32-bit value will do: only whether one is there matters)
    unsigned char* check = rootProperty("_NET_SUPPORTING_WM_CHECK", AnyPropertyType, count);
    if (check) {
        calls_->Free(check);
    }
    if (count == 0) {
        return false;
    }
    unsigned char* supported = rootProperty("_NET_SUPPORTED", XA_ATOM, count);
    if (!supported) {
        return false;
    }
    // With False the atom is created if the server lacks it; it then matches no entry in the list.
    const Atom fullscreen = calls_->InternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    bool found = false;
    for (unsigned long i = 0; i < count; ++i) {
        Atom a;
        // Xlib hands out format 32 items as longs, whatever their size: with 8-byte longs, item 3
        // is at byte 24, not 12.
        std::memcpy(&a, supported + i * sizeof(long), sizeof a);
        found = found || a == fullscreen;
    }
    calls_->Free(supported);
    return found;
}

#else // an SDL without X11: no window is ever on an X server

struct X11Window::Calls {};

X11Window::~X11Window() = default;

bool X11Window::Attach(SDL_Window*) {
    return false;
}

bool X11Window::Size(int&, int&) const {
    return false;
}

bool X11Window::ManagerDoesFullscreen() const {
    return false;
}

#endif
