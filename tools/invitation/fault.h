// A fault in what a user gave for an invitation: where it shows, and one line that says
// where and why, as the maker tells it.
#pragma once

#include <string>
#include <vector>

namespace invitation {

struct Fault {
    // The maker page's field it belongs to: "source", "title N" (1..4), "page N" (1..6),
    // "page N line L", "picture", "reveal" or "music".
    std::string field;
    // One line naming the place and the reason, with no trailing full stop or newline:
    // "page 3, line 7 is 2 characters too long: it has room for 25".
    std::string message;
};
using Faults = std::vector<Fault>;

} // namespace invitation
