# The font (resource 3): the 41 hand-drawn glyphs of data/font.txt.
tovra_generator(font ${GEN_DIR}/res3_font.bin
    ARGS ${CMAKE_SOURCE_DIR}/data/font.txt
    DEPENDS ${CMAKE_SOURCE_DIR}/data/font.txt)
add_custom_target(font_data DEPENDS ${GEN_DIR}/res3_font.bin)
