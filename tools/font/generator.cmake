# The font (resource 3): the 41 glyphs of data/font.txt that the block stores for the pages of
# data/invitation.txt, and a preview of the font's whole repertoire.
tovra_generator(font ${GEN_DIR}/res3_font.bin
    ARGS ${CMAKE_SOURCE_DIR}/data/font.txt ${CMAKE_SOURCE_DIR}/data/invitation.txt
    DEPENDS ${CMAKE_SOURCE_DIR}/data/font.txt ${CMAKE_SOURCE_DIR}/data/invitation.txt)
target_link_libraries(font PRIVATE invitation)
add_custom_target(font_data DEPENDS ${GEN_DIR}/res3_font.bin)
