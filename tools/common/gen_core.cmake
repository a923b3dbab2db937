# The generators' shared code that writes no files (the lettering, the quantizer, the picture
# types, the text area): the generators use it, and so does the invitation builder, also in
# WebAssembly.
get_filename_component(GEN_CORE_TOP ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
add_library(gen_core STATIC
    ${CMAKE_CURRENT_LIST_DIR}/gen_math.cpp ${CMAKE_CURRENT_LIST_DIR}/lettering.cpp
    ${CMAKE_CURRENT_LIST_DIR}/picture.cpp ${CMAKE_CURRENT_LIST_DIR}/quantize.cpp
    ${CMAKE_CURRENT_LIST_DIR}/text_area.cpp)
target_include_directories(gen_core PUBLIC ${GEN_CORE_TOP})
# The pictures must give the same bytes everywhere: no fusing of a multiply and an add into
# one rounding, which some CPUs would do and others not.
target_compile_options(gen_core PRIVATE -ffp-contract=off)
