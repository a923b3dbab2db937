# The core: the program's own folders, the machine's stand-ins and the text mode's font
# (generated from a console font by tools/text_font). A host adds its own procedures to
# these and nothing else is taken away than the player's mixer (TOVRA_CORE_MIXER_SOURCES,
# the only sources that use libopenmpt), which a host that mixes elsewhere replaces; every
# project that builds the program includes this file.
#
# tovra_core_sources(VAR FONT_SOURCE): sets VAR to the core's sources, FONT_SOURCE being the
# path of the generated font source in the build that provides it.
set(TOVRA_CORE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(TOVRA_CORE_ROOT ${TOVRA_CORE_ROOT} ABSOLUTE)
# The machine's stand-ins, named one by one: the fuzz build compiles them apart from the
# program's code (tests/fuzz/CMakeLists.txt).
set(TOVRA_CORE_MACHINE_SOURCES)
foreach(source cp437_table error_output mod_mix modplayer modplayer_check monitor
        monitor_picture power_on runtime runtime_heap vga)
    list(APPEND TOVRA_CORE_MACHINE_SOURCES ${TOVRA_CORE_ROOT}/machine/${source}.cpp)
endforeach()
# A stand-in added to machine/ and not to the list would show only as a host's failed link.
file(GLOB tovra_machine_found RELATIVE ${TOVRA_CORE_ROOT} ${TOVRA_CORE_ROOT}/machine/*.cpp)
foreach(found ${tovra_machine_found})
    if(NOT ${TOVRA_CORE_ROOT}/${found} IN_LIST TOVRA_CORE_MACHINE_SOURCES)
        message(FATAL_ERROR "${found} is not among the core's sources: add it to "
                            "TOVRA_CORE_MACHINE_SOURCES in cmake/core_sources.cmake")
    endif()
endforeach()
set(TOVRA_CORE_MIXER_SOURCES ${TOVRA_CORE_ROOT}/machine/mod_mix.cpp
    ${TOVRA_CORE_ROOT}/machine/modplayer_check.cpp)
function(tovra_core_sources var font_source)
    file(GLOB sources CONFIGURE_DEPENDS
        ${TOVRA_CORE_ROOT}/main/*.cpp ${TOVRA_CORE_ROOT}/display/*.cpp
        ${TOVRA_CORE_ROOT}/store/*.cpp ${TOVRA_CORE_ROOT}/scenes/*.cpp
        ${TOVRA_CORE_ROOT}/music/*.cpp)
    # In one sorted list, as one glob over every folder gave them: the link's order, and with it
    # the programs' bytes, stays what it was.
    list(APPEND sources ${TOVRA_CORE_MACHINE_SOURCES})
    list(SORT sources)
    set(${var} ${sources} ${font_source} PARENT_SCOPE)
endfunction()
