// The window host's own entry points beside machine/host.h, for its main.
#pragma once

#include <cstdint>

class Window;

// Called by main once the window is open; the host procedures present into WINDOW.
void HostAttachWindow(Window& window);
// Called by main after the program has ended by itself: shows what is pending, then keeps
// the last picture up until a key comes, the window is closed or MS have passed.
void HostHoldLastPicture(uint32_t ms);
// True once the user has closed the window (the program then ends at once).
bool HostWindowClosed();
// Called by main after a run-time stop with STATUS: the stop's message goes on the text
// screen (its lines are on stderr already, and are not echoed again), with a line saying
// which of the program's files was not found where, if one was not; then the window stays
// until a key comes or it is closed.
void HostShowStop(int status);
