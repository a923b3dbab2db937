// The zoom paths as the generator sees them: what data/paths.txt pins, and the 990
// rectangles built from it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr int PathCount = 5;
constexpr int StepsPerPath = 198;

struct Rect {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t Width() const { return x2 - x1; }
    int32_t Height() const { return y2 - y1; }
    bool operator==(const Rect&) const = default;
};

enum class Law { None, Approach, Geometric };

struct PathSource {
    int hold = 0;
    Law law = Law::None;
    double approach = 0;                   // the approach law's K, in steps
    int aspectWidth = 0, aspectHeight = 0; // the geometric law's width:height
    std::map<int, Rect> steps;             // pinned rectangles by step (1..198)
    std::map<int, int32_t> widths;         // pinned widths by step
};

using PathSources = std::array<PathSource, PathCount>;
using Path = std::array<Rect, StepsPerPath>; // index 0 is step 1

// Reads data/paths.txt. Throws std::runtime_error naming the line on any fault.
PathSources ReadPathSources(const std::string& fileName);

// Builds one path from its source. Throws std::runtime_error when the source cannot be met.
Path BuildPath(int number, const PathSource& source);
