// The maker's answers to the page's script as JSON text: the faults, the names a source
// gives, a source read into the page's fields. Whatever bytes a user's words hold, the text is
// valid JSON that reads back as them (bytes that are no UTF-8 become U+FFFD).
#pragma once

#include <string>
#include <vector>

#include "tools/invitation/fault.h"
#include "tools/invitation/source_reader.h"

// Called by the maker's exports and the tests; TEXT as a JSON string, quotes included.
std::string JsonString(const std::string& text);
// Called by the maker's exports; [{"field": ..., "message": ...}, ...].
std::string FaultsJson(const invitation::Faults& faults);
// Called by the maker's exports; ["name", ...].
std::string NamesJson(const std::vector<std::string>& names);
// Called by the maker's exports and the tests; what a page's field shows for LINE as the
// source writes it: the text between the bars of a line between bars without the blanks at
// its end, a bare line without its blanks at both ends.
std::string FieldText(const std::string& line);
// Called by the maker's exports; {"title": [4 words] or null, "picture"/"reveal"/"music":
// name or null, "pages": [6 x (10 field texts or null)], "faults": [...]}.
std::string SourceJson(const invitation::Source& source, const invitation::Faults& faults);
