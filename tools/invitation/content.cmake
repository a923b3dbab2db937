# invitation_content: a user's pictures fitted and module checked for an invitation, the
# procedures the block builder calls (picture_fit.h, module_check.h). It needs no PNG library
# (pictures are decoded by stb_image, built into picture_decode.cpp); the module check needs
# the player's own verdict and the loader's reading of a module, from the core (its
# machine/mod_mix.cpp, machine/modplayer_check.cpp and music/module_file.cpp, which need
# nothing of a host), and libopenmpt through them.
#
# Built for a browser, the same needs these sources and tool_content's
# (tools/common/{gen_math,lettering,picture,quantize,text_area}.cpp, scenes/scene_data.cpp),
# machine/mod_mix.cpp, machine/modplayer_check.cpp, music/module_file.cpp and libopenmpt, all
# with -ffp-contract=off, picture_decode.cpp with -fwrapv too, and a directory holding
# Debian's stb/stb_image.h on the include path (the file includes <stb/stb_image.h>).
add_library(invitation_content STATIC
    ${CMAKE_CURRENT_LIST_DIR}/picture_decode.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_sniff.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_scale.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture_fit.cpp
    ${CMAKE_CURRENT_LIST_DIR}/module_check.cpp)
target_include_directories(invitation_content PUBLIC ${CMAKE_SOURCE_DIR})
# Same pixels everywhere, as the generators'.
target_compile_options(invitation_content PRIVATE -ffp-contract=off)
target_link_libraries(invitation_content PUBLIC tool_content tovra_core)
# The decoder's integer arithmetic wraps on hostile data (an IDCT of garbage coefficients
# overflows int): made defined, so that such bytes too give the same pixels everywhere.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/picture_decode.cpp PROPERTIES
    COMPILE_OPTIONS -fwrapv)
