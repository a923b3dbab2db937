# cmake -DOUT=FILE.cpp -DSOURCE=invitation.txt -DFONT=font.txt -P embed_text.cmake
# Writes the C++ unit that holds our own invitation source and font as character arrays.
function(tovra_embed var file)
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "((0x..,){24})" "\\1\n    " bytes "${bytes}")
    set(${var} "${bytes}" PARENT_SCOPE)
endfunction()
tovra_embed(source_bytes ${SOURCE})
tovra_embed(font_bytes ${FONT})
set(text "// Made by tools/invitation/embed_text.cmake from data/invitation.txt and data/font.txt.
#include \"tools/invitation/own_text.h\"

namespace invitation {

const char OwnSourceText[] = {
    ${source_bytes}0x00};
const char OwnFontText[] = {
    ${font_bytes}0x00};

} // namespace invitation
")
# Written only when changed, so that an unchanged source compiles nothing again.
if(EXISTS ${OUT})
    file(READ ${OUT} old)
endif()
if(NOT "${old}" STREQUAL "${text}")
    file(WRITE ${OUT} "${text}")
endif()
