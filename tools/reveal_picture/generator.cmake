# The reveal picture: a neon sunset over a grid plain, with a crystal where the zoom begins.
tovra_generator(reveal_picture ${GEN_DIR}/res1_reveal.bin)
target_compile_options(reveal_picture PRIVATE -ffp-contract=off)
add_custom_target(reveal_data DEPENDS ${GEN_DIR}/res1_reveal.bin)
