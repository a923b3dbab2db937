# The invitation builder as a library, `invitation`: no files, no libpng, nothing but the C++
# library, so that the maker page can compile it to WebAssembly as it is. It holds our own
# invitation source and font (data/), which fill in whatever a user's source leaves out.
# Needs the target gen_core (tools/common/gen_core.cmake). The pictures are decoded by
# Debian's stb_image (libstb-dev); the module check plays a module with the program's own
# player: the target INVITATION_CORE names (natively tovra_core), or, where it is empty, the
# program's core sources compiled into the program that links the library (for a browser:
# machine/mod_mix.cpp, machine/modplayer_check.cpp, music/module_file.cpp, scenes/scene_data.cpp
# and libopenmpt), and a directory holding Debian's stb/stb_image.h on the include path (the
# decoder includes <stb/stb_image.h>).
set(INVITATION_DIR ${CMAKE_CURRENT_LIST_DIR})
get_filename_component(INVITATION_TOP ${INVITATION_DIR}/../.. ABSOLUTE)
set(INVITATION_OWN_TEXT ${CMAKE_CURRENT_BINARY_DIR}/invitation/own_text.cpp)
add_custom_command(OUTPUT ${INVITATION_OWN_TEXT}
    COMMAND ${CMAKE_COMMAND} -DOUT=${INVITATION_OWN_TEXT}
            -DSOURCE=${INVITATION_TOP}/data/invitation.txt -DFONT=${INVITATION_TOP}/data/font.txt
            -P ${INVITATION_DIR}/embed_text.cmake
    DEPENDS ${INVITATION_DIR}/embed_text.cmake ${INVITATION_TOP}/data/invitation.txt
            ${INVITATION_TOP}/data/font.txt
    COMMENT "Building our own invitation source into the builder")
file(GLOB INVITATION_SOURCES CONFIGURE_DEPENDS ${INVITATION_DIR}/*.cpp)
add_library(invitation STATIC ${INVITATION_SOURCES} ${INVITATION_OWN_TEXT})
target_include_directories(invitation PUBLIC ${INVITATION_TOP})
target_link_libraries(invitation PUBLIC gen_core ${INVITATION_CORE})
# The title is painted by floating point: the same bytes everywhere only without fused
# multiply-adds, which some CPUs would do and others not.
target_compile_options(invitation PRIVATE -ffp-contract=off)
# The pictures' decoder's integer arithmetic wraps on hostile data (an IDCT of garbage
# coefficients overflows int): made defined, so that such bytes too give the same pixels
# everywhere.
set_source_files_properties(${INVITATION_DIR}/picture_decode.cpp PROPERTIES COMPILE_OPTIONS -fwrapv)
