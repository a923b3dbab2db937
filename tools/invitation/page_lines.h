// The lines of a text page as the show draws them: each line of the source made into exactly
// as many characters as its place on the page holds, lowercase shown as capitals.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "scenes/scene_data.h"
#include "tools/invitation/fault.h"
#include "tools/invitation/font_text.h"
#include "tools/invitation/source_reader.h"

namespace invitation {

// A page as shown: line L (from 0) has PageLineLengths[L] characters, all of them the space
// or characters the font has.
using ShownPage = std::array<std::string, PageLines>;

// Called by LayPages. Lays out LINES, the lines written for page PAGE (1 to 6): a bare line
// loses its blanks at both ends, a line between bars |...| keeps everything between them; both
// are padded with blanks, and missing lines are blank. A line too long, a bar left open or a
// character FONT lacks is a fault (field "page P line L") naming the page, line and column.
ShownPage LayPage(int page, const std::vector<SourceLine>& lines, const FontText& font,
                  Faults& faults);

// What a page the source does not give becomes: a generator of our own content must be given
// every page, while the builder and the font fall back.
enum class MissingPage { Blank, Refused };

// Called by the block builder and the font's and page text's generators. Lays out the six
// pages by LayPage, page P from SOURCE's lines, else from FALLBACK's (when given), else blank;
// with MissingPage::Refused a page neither gives is the fault "page P is not given" instead.
std::array<ShownPage, PageCount> LayPages(const Source& source, const Source* fallback,
                                          const FontText& font, MissingPage missing,
                                          Faults& faults);

} // namespace invitation
