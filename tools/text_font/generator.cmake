# The 8x16 character generator of the text mode, converted at build time from a console font
# that the host system installs (console-data / kbd); no font file is kept in the tree. The
# converter is a tool of the build; the source it writes joins the core, where the monitor
# draws the text mode with it.
find_package(ZLIB REQUIRED)
find_file(TOVRA_CONSOLE_FONT NAMES default8x16.psf.gz default8x16.psfu.gz lat1-16.psf.gz
    PATHS /usr/share/consolefonts /usr/share/kbd/consolefonts NO_DEFAULT_PATH)
if(NOT TOVRA_CONSOLE_FONT)
    message(FATAL_ERROR "No 8x16 console font found: install the console-data and kbd packages "
                        "(tools/install-deps.sh)")
endif()

set(TEXT_FONT_DIR ${CMAKE_CURRENT_LIST_DIR})
add_executable(text_font ${TEXT_FONT_DIR}/main.cpp ${TEXT_FONT_DIR}/psf.cpp
    ${TEXT_FONT_DIR}/cp437.cpp ${CMAKE_SOURCE_DIR}/machine/cp437_table.cpp)
target_include_directories(text_font PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(text_font PRIVATE ZLIB::ZLIB)

set(TEXT_FONT_SOURCE ${CMAKE_BINARY_DIR}/generated/text_font_data.cpp)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
add_custom_command(OUTPUT ${TEXT_FONT_SOURCE}
    COMMAND text_font ${TOVRA_CONSOLE_FONT} ${TEXT_FONT_SOURCE}
    DEPENDS text_font ${TOVRA_CONSOLE_FONT}
    COMMENT "Converting ${TOVRA_CONSOLE_FONT} into the text-mode font")
# A target of its own, for the builds in other directories that compile the core again (the
# fuzz targets): the rule above is seen only in this one.
add_custom_target(text_font_source DEPENDS ${TEXT_FONT_SOURCE})
