// PNG output for recordings, screenshots and the generators' previews.
#pragma once

#include <cstdint>
#include <string>

// Called by the capture tool's frames, the window's screenshots and the generators' previews;
// writes WIDTH x HEIGHT RGB (3 bytes a pixel, rows top down) to PATH. FAST trades size for
// speed (recordings). Returns false when the file cannot be written.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb,
              bool fast = false);
