# The zoom paths (resource 5): 990 rectangles built from the pinned steps in data/paths.txt.
# The previews show the zoom-out over the reveal picture too.
set(ZOOM_PATHS_INPUTS ${CMAKE_SOURCE_DIR}/data/paths.txt ${GEN_DIR}/res1_reveal.bin)
tovra_generator(zoom_paths ${GEN_DIR}/res5_paths.bin
    ARGS ${ZOOM_PATHS_INPUTS}
    DEPENDS ${ZOOM_PATHS_INPUTS})
# The laws are evaluated in double: no fused multiply-add, so every machine rounds alike.
target_compile_options(zoom_paths PRIVATE -ffp-contract=off)
add_custom_target(paths_data DEPENDS ${GEN_DIR}/res5_paths.bin)
