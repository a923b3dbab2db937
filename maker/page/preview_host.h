// The maker's preview: the program's own planar picture and text pages, run on a virtual
// clock against a made block, and the monitor's scan-out where a page waits for its key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Called by the maker's exports; shows page PAGE (1..6) of BLOCK (133854 bytes) as the
// program draws it and puts the scan-out, scaled to a WIDTH x HEIGHT 4:3 frame, into RGBA.
// Returns "" or why nothing could be shown (a run-time stop of the program).
std::string PreviewPage(const std::vector<uint8_t>& block, int page, int width, int height,
                        std::vector<uint8_t>& rgba);
