# The font (resource 3): the 41 glyphs of data/font.txt that the block stores for the pages of
# data/invitation.txt, and a preview of the font's whole repertoire.
tovra_generator(font ${GEN_DIR}/res3_font.bin
    ARGS ${CMAKE_SOURCE_DIR}/data/font.txt ${CMAKE_SOURCE_DIR}/data/invitation.txt
    DEPENDS ${CMAKE_SOURCE_DIR}/data/font.txt ${CMAKE_SOURCE_DIR}/data/invitation.txt)
target_link_libraries(font PRIVATE invitation)
add_custom_target(font_data DEPENDS ${GEN_DIR}/res3_font.bin)
# The glyphs named by their pixels, for the browser host, which tells a page's text to screen
# readers whatever glyphs a made block stores.
add_executable(glyph_names ${CMAKE_CURRENT_SOURCE_DIR}/font/names/glyph_names.cpp)
target_link_libraries(glyph_names PRIVATE invitation)
set(GLYPH_NAMES_SOURCE ${CMAKE_BINARY_DIR}/generated/glyph_names.cpp)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
add_custom_command(OUTPUT ${GLYPH_NAMES_SOURCE}
    COMMAND glyph_names ${CMAKE_SOURCE_DIR}/data/font.txt ${GLYPH_NAMES_SOURCE}
    DEPENDS glyph_names ${CMAKE_SOURCE_DIR}/data/font.txt
    COMMENT "Naming the font's glyphs for the browser host")
add_custom_target(glyph_names_source ALL DEPENDS ${GLYPH_NAMES_SOURCE})
