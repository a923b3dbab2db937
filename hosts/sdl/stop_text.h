// What the window says about a run-time stop: the stop's own lines, and where a file of the
// program was not found, one plain line more that says which file was looked for where and
// how to run the program. Pure text; nothing here needs a window.
#pragma once

#include <string>
#include <vector>

// The extra line for a stop after an open did not find MISSING in the directory CWD ("" when
// nothing was missing).
std::string MissingFileLine(const std::string& missing, const std::string& cwd);
// TEXT (lines ended by line breaks) as the 80-column text screen shows it: each line broken
// at spaces so that no word is cut at the screen's edge (a word longer than a line is cut).
std::vector<std::string> ScreenLines(const std::string& text, size_t columns = 80);
