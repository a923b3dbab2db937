# The music module: tools/module compiles the score data/tune.txt into tovra.mod beside the
# program, and module_preview renders it with libopenmpt into build/data/tovra-preview.wav
# for listening.
file(GLOB MODULE_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/module/*.cpp)
add_executable(module ${MODULE_SOURCES})
target_link_libraries(module PRIVATE tool_common)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/tovra.mod
    COMMAND module ${CMAKE_BINARY_DIR}/tovra.mod ${CMAKE_SOURCE_DIR}/data/tune.txt
    DEPENDS module ${CMAKE_SOURCE_DIR}/data/tune.txt
    COMMENT "Generating tovra.mod")

add_executable(module_preview ${CMAKE_CURRENT_SOURCE_DIR}/module/preview/preview.cpp)
target_link_libraries(module_preview PRIVATE PkgConfig::OPENMPT)
add_custom_command(OUTPUT ${GEN_DIR}/tovra-preview.wav
    COMMAND module_preview ${CMAKE_BINARY_DIR}/tovra.mod ${GEN_DIR}/tovra-preview.wav
    DEPENDS module_preview ${CMAKE_BINARY_DIR}/tovra.mod
    COMMENT "Rendering tovra-preview.wav")
add_custom_target(module_preview_wav ALL DEPENDS ${GEN_DIR}/tovra-preview.wav)
# A target of its own, so that targets in other directories can depend on the module.
add_custom_target(tovra_module ALL DEPENDS ${CMAKE_BINARY_DIR}/tovra.mod)
