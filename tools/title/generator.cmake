# The title resource: palette and the four title sprites, lettering drawn by distance.
tovra_generator(title ${GEN_DIR}/res2_title.bin)
# The picture generators must give the same bytes everywhere: no fusing of a multiply and an
# add into one rounding, which some CPUs would do and others not.
target_compile_options(title PRIVATE -ffp-contract=off)
add_custom_target(title_data DEPENDS ${GEN_DIR}/res2_title.bin)
