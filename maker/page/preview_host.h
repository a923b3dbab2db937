// The maker's previews: the program's own scenes run on a virtual clock against a made block,
// and the monitor's scan-out at the moment the preview is of.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Called by the maker's exports; shows page PAGE (1..6) of BLOCK (133854 bytes) as the
// program draws it and puts the scan-out, scaled to a WIDTH x HEIGHT 4:3 frame, into RGBA.
// Returns "" or why nothing could be shown (a run-time stop of the program).
std::string PreviewPage(const std::vector<uint8_t>& block, int page, int width, int height,
                        std::vector<uint8_t>& rgba);
// Called by the maker's exports; as PreviewPage, for title sprite SPRITE (1..4) of the zoom at
// the largest step of its path that fits the screen whole.
std::string PreviewTitle(const std::vector<uint8_t>& block, int sprite, int width, int height,
                         std::vector<uint8_t>& rgba);
