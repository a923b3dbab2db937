# The zoom paths (resource 5): 990 rectangles built from the pinned steps in data/paths.txt.
# With the reveal picture's generator in the build, the previews show the zoom-out too.
set(ZOOM_PATHS_ARGS ${CMAKE_SOURCE_DIR}/data/paths.txt)
set(ZOOM_PATHS_DEPENDS ${CMAKE_SOURCE_DIR}/data/paths.txt)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/reveal_picture/generator.cmake)
    list(APPEND ZOOM_PATHS_ARGS ${GEN_DIR}/res1_reveal.bin)
    list(APPEND ZOOM_PATHS_DEPENDS ${GEN_DIR}/res1_reveal.bin)
endif()
tovra_generator(zoom_paths ${GEN_DIR}/res5_paths.bin
    ARGS ${ZOOM_PATHS_ARGS}
    DEPENDS ${ZOOM_PATHS_DEPENDS})
# The laws are evaluated in double: no fused multiply-add, so every machine rounds alike.
target_compile_options(zoom_paths PRIVATE -ffp-contract=off)
add_custom_target(paths_data DEPENDS ${GEN_DIR}/res5_paths.bin)
