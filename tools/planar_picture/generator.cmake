# The planar picture: a ringed planet over a nebula, beside the invitation's text.
tovra_generator(planar_picture ${GEN_DIR}/res0_planar.bin)
# The text cells and the picture's place, as the scenes have them.
target_sources(planar_picture PRIVATE ${CMAKE_SOURCE_DIR}/scenes/scene_data.cpp)
target_compile_options(planar_picture PRIVATE -ffp-contract=off)
add_custom_target(planar_data DEPENDS ${GEN_DIR}/res0_planar.bin)
