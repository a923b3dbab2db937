// Reader of data/paths.txt (format described at the top of that file).
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "paths.h"

namespace {

[[noreturn]] void Fail(const std::string& fileName, int line, const std::string& what) {
    throw std::runtime_error(fileName + ":" + std::to_string(line) + ": " + what);
}

} // namespace

// Each line is parsed on its own into a local result, and the first fault throws, so a caller gets
// either all the paths or none. Lines for one path may come in any order, since each fills in its
// own part of that path's entry.
PathSources ReadPathSources(const std::string& fileName) {
    std::ifstream in(fileName);
    if (!in) {
        throw std::runtime_error("cannot open " + fileName);
    }
    PathSources sources;
    std::string text;
    for (int lineNumber = 1; std::getline(in, text); ++lineNumber) {
        // Cutting at the first # also allows a comment after data; a line left with no word is
        // skipped below but still counted, so error messages match the file.
        auto hash = text.find('#');
        if (hash != std::string::npos) {
            text.erase(hash);
        }
        std::istringstream line(text);
        std::string keyword;
        if (!(line >> keyword)) {
            continue;
        }
        int path = 0;
        // The range test must come before the array access below: path 1 goes to index 0 and path
        // 5 to index 4.
        if (!(line >> path) || path < 1 || path > PathCount) {
            Fail(fileName, lineNumber, "path number 1 to 5 expected");
        }
        PathSource& source = sources[path - 1];
        if (keyword == "path") {
            std::string word, law;
            // The hold must lie between 1 and 197, so it ends before the last step.
            if (!(line >> word >> source.hold) || word != "hold" || source.hold < 1 ||
                source.hold >= StepsPerPath || !(line >> law)) {
                Fail(fileName, lineNumber, "expected: path N hold H LAW ...");
            }
            if (law == "approach") {
                source.law = Law::Approach;
                if (!(line >> source.approach) || source.approach <= 0) {
                    Fail(fileName, lineNumber, "approach needs a positive K");
                }
            } else if (law == "geometric") {
                source.law = Law::Geometric;
                char colon = 0;
                // Reading into a char skips spaces, so 4:3 and 4 : 3 both give width 4 and height
                // 3.
                if (!(line >> source.aspectWidth >> colon >> source.aspectHeight) || colon != ':' ||
                    source.aspectWidth <= 0 || source.aspectHeight <= 0) {
                    Fail(fileName, lineNumber, "geometric needs an aspect A:B");
                }
            } else {
                Fail(fileName, lineNumber, "unknown law '" + law + "'");
            }
        } else if (keyword == "step") {
            int step = 0;
            Rect r;
            if (!(line >> step >> r.x1 >> r.y1 >> r.x2 >> r.y2) || step < 1 ||
                step > StepsPerPath) {
                Fail(fileName, lineNumber, "expected: step N S X1 Y1 X2 Y2, S 1 to 198");
            }
            // A repeated step replaces the earlier rectangle without an error.
            source.steps[step] = r;
        } else if (keyword == "width") {
            int step = 0;
            int32_t width = 0;
            if (!(line >> step >> width) || step < 1 || step > StepsPerPath) {
                Fail(fileName, lineNumber, "expected: width N S W, S 1 to 198");
            }
            source.widths[step] = width;
        } else {
            Fail(fileName, lineNumber, "unknown keyword '" + keyword + "'");
        }
        std::string rest;
        // Extra words are rejected, so a fifth coordinate on a step line is an error.
        if (line >> rest) {
            Fail(fileName, lineNumber, "unexpected '" + rest + "'");
        }
    }
    // Completeness can be checked only after the last line, because the order is free. A law still
    // at None means that the path had no path line.
    for (int p = 0; p < PathCount; ++p) {
        const PathSource& s = sources[p];
        if (s.law == Law::None || !s.steps.count(1) || !s.steps.count(StepsPerPath)) {
            throw std::runtime_error(fileName + ": path " + std::to_string(p + 1) +
                                     " needs a path line and its steps 1 and 198");
        }
    }
    return sources;
}
