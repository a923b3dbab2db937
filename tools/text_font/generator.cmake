# The 8x16 character generator of the text mode, converted at build time from a console font
# that the host system installs (console-data / kbd); no font file is kept in the tree.
find_package(ZLIB REQUIRED)
find_file(TOVRA_CONSOLE_FONT NAMES default8x16.psf.gz default8x16.psfu.gz lat1-16.psf.gz
    PATHS /usr/share/consolefonts /usr/share/kbd/consolefonts NO_DEFAULT_PATH)
if(NOT TOVRA_CONSOLE_FONT)
    message(FATAL_ERROR "No 8x16 console font found: install the console-data and kbd packages "
                        "(tools/install-deps.sh)")
endif()

add_executable(text_font ${CMAKE_CURRENT_SOURCE_DIR}/text_font/main.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/text_font/psf.cpp ${CMAKE_CURRENT_SOURCE_DIR}/text_font/cp437.cpp)
target_include_directories(text_font PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(text_font PRIVATE ZLIB::ZLIB)

set(TEXT_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/text_font_data.cpp)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
add_custom_command(OUTPUT ${TEXT_FONT_SOURCE}
    COMMAND text_font ${TOVRA_CONSOLE_FONT} ${TEXT_FONT_SOURCE}
    DEPENDS text_font ${TOVRA_CONSOLE_FONT}
    COMMENT "Converting ${TOVRA_CONSOLE_FONT} into the text-mode font")
# The core library lives in the top directory, where this rule is not seen: a target here
# makes the source, and the core waits for it.
add_custom_target(text_font_source DEPENDS ${TEXT_FONT_SOURCE})
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL add_dependencies tovra_core text_font_source)
list(APPEND TOVRA_GENERATED_CORE_SOURCES ${TEXT_FONT_SOURCE})
