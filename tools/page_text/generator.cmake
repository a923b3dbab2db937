# The page text (resource 4): the six pages of data/invitation.txt as glyph numbers of the
# glyphs the block stores from data/font.txt. The previews show the pages over the planar
# picture when its generator is part of the build.
set(PAGE_TEXT_ARGS ${CMAKE_SOURCE_DIR}/data/invitation.txt ${CMAKE_SOURCE_DIR}/data/font.txt)
set(PAGE_TEXT_DEPENDS ${CMAKE_SOURCE_DIR}/data/invitation.txt ${CMAKE_SOURCE_DIR}/data/font.txt)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/planar_picture/generator.cmake)
    list(APPEND PAGE_TEXT_ARGS ${GEN_DIR}/res0_planar.bin)
    list(APPEND PAGE_TEXT_DEPENDS ${GEN_DIR}/res0_planar.bin)
endif()
tovra_generator(page_text ${GEN_DIR}/res4_text.bin
    ARGS ${PAGE_TEXT_ARGS}
    DEPENDS ${PAGE_TEXT_DEPENDS})
target_link_libraries(page_text PRIVATE invitation)
add_custom_target(text_data DEPENDS ${GEN_DIR}/res4_text.bin)
