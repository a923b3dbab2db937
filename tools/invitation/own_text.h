// Our own invitation's readable sources, built into the builder so that whatever a source
// leaves out comes from ours (the generated own_text.cpp holds them).
#pragma once

namespace invitation {

extern const char OwnSourceText[]; // data/invitation.txt
extern const char OwnFontText[];   // data/font.txt

} // namespace invitation
