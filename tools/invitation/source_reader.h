// The invitation source read into its parts, before anything is drawn: the title words, the
// files named for the pictures and the music, and the lines given for each page.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "scenes/scene_data.h"
#include "tools/invitation/fault.h"

namespace invitation {

// A line of the source and its number in the file (from 1).
struct SourceLine {
    int number = 0;
    std::string text;
};

// A file named by a key; empty when the source does not name one.
struct NamedFile {
    std::string name;
    int line = 0;
};

struct Source {
    std::optional<std::array<std::string, 4>> title; // as written, blanks around each trimmed
    int titleLine = 0;
    NamedFile picture, reveal, music;
    // The lines written after each "page N", at most ten (blank lines past the tenth dropped).
    std::array<std::optional<std::vector<SourceLine>>, PageCount> pages;
};

// Called by the block builder and NamedFiles. Splits TEXT into lines (LF or CRLF ends, a last
// line without one) and reads the keys, comments and pages; every fault of its form goes into
// FAULTS (field "source" or "page N"), and what could be read is returned all the same.
Source ReadSource(const std::string& text, Faults& faults);

} // namespace invitation
