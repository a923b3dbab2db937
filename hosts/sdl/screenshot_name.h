// Names of the window's screenshots: tovrainv-0001.png, tovrainv-0002.png, ... in a directory,
// a new one each time; a file that is already there is never written over.
#pragma once

#include <string>

// Called by the window on PrtScr; creates the first name from number NEXT on that does not
// exist yet in DIR (empty, so the screenshot writer fills it) and moves NEXT past it.
// Returns the path, or "" when no name can be had (the directory is not writable).
std::string ReserveScreenshotName(const std::string& dir, int& next);
