# The core: the program's own folders, the machine's stand-ins and the text mode's font
# (generated from a console font by machine/text_font). A host adds its own procedures to
# these and nothing is taken away; every project that builds the program includes this file.
#
# tovra_core_sources(VAR FONT_SOURCE): sets VAR to the core's sources, FONT_SOURCE being the
# path of the generated font source in the build that provides it.
set(TOVRA_CORE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
function(tovra_core_sources var font_source)
    file(GLOB sources CONFIGURE_DEPENDS
        ${TOVRA_CORE_ROOT}/main/*.cpp ${TOVRA_CORE_ROOT}/display/*.cpp
        ${TOVRA_CORE_ROOT}/store/*.cpp ${TOVRA_CORE_ROOT}/scenes/*.cpp
        ${TOVRA_CORE_ROOT}/music/*.cpp ${TOVRA_CORE_ROOT}/machine/*.cpp)
    set(${var} ${sources} ${font_source} PARENT_SCOPE)
endfunction()
