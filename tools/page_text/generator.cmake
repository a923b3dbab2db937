# The page text (resource 4): the six pages of data/invitation.txt as glyph numbers of the
# glyphs the block stores from data/font.txt. The previews show the pages over the planar
# picture.
set(PAGE_TEXT_INPUTS ${CMAKE_SOURCE_DIR}/data/invitation.txt ${CMAKE_SOURCE_DIR}/data/font.txt
    ${GEN_DIR}/res0_planar.bin)
tovra_generator(page_text ${GEN_DIR}/res4_text.bin
    ARGS ${PAGE_TEXT_INPUTS}
    DEPENDS ${PAGE_TEXT_INPUTS})
target_link_libraries(page_text PRIVATE invitation)
add_custom_target(text_data DEPENDS ${GEN_DIR}/res4_text.bin)
