# The planar picture: a ringed planet over a nebula, beside the invitation's text.
tovra_generator(planar_picture ${GEN_DIR}/res0_planar.bin)
target_compile_options(planar_picture PRIVATE -ffp-contract=off)
add_custom_target(planar_data DEPENDS ${GEN_DIR}/res0_planar.bin)
