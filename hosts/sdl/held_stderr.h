// The standard error held back while a library looks for a device: the libraries under SDL
// say on stderr what they did not find on their way (the sound library's "ALSA lib ..."
// lines, a Wayland client library), which is noise when the program says in one line what
// it means for the user, and worth passing on when things went ahead anyway.
#pragma once

#include <cstdio>

class HeldStderr {
  public:
    // From here on, what anything in the process writes on stderr is kept.
    HeldStderr();
    HeldStderr(const HeldStderr&) = delete;
    HeldStderr& operator=(const HeldStderr&) = delete;
    // Gives stderr back; what was kept goes out on it only when PASS_ON.
    void Release(bool passOn);
    ~HeldStderr() { Release(false); }

  private:
    int saved_ = -1;
    std::FILE* held_ = nullptr;
};
