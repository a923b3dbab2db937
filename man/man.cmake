# The manual pages: man/NAME.SECTION.scd, turned into roff by scdoc at every build (cheap, and
# the date follows the last commit), gzipped into the build's man/ and installed into
# share/man/manSECTION. The page of a command that this build does not make is rendered, so that
# its source stays readable, but installed only once its command is (see the deferred call).
include(GNUInstallDirs)
find_program(TOVRA_SCDOC scdoc REQUIRED)
find_program(TOVRA_GZIP gzip REQUIRED)
include(${CMAKE_SOURCE_DIR}/cmake/version.cmake)

set(TOVRA_MAN_PAGES tovrainv.6 tovrainv-capture.1 tovrainv-make.1)
set(pages)
foreach(page ${TOVRA_MAN_PAGES})
    set(out ${CMAKE_BINARY_DIR}/man/${page}.gz)
    list(APPEND pages ${out})
    add_custom_command(OUTPUT ${out} ${out}.always
        COMMAND ${CMAKE_COMMAND} -DSOURCE=${CMAKE_SOURCE_DIR}/man/${page}.scd -DOUTPUT=${out}
                -DVERSION=${TOVRA_VERSION} -DSCDOC=${TOVRA_SCDOC} -DGZIP=${TOVRA_GZIP}
                -P ${CMAKE_SOURCE_DIR}/man/render.cmake
        DEPENDS ${CMAKE_SOURCE_DIR}/man/${page}.scd ${CMAKE_SOURCE_DIR}/man/render.cmake
        COMMENT "Manual page ${page}")
    set_source_files_properties(${out}.always PROPERTIES SYMBOLIC TRUE)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${pages})

# Installed when its command is: tovrainv and tovrainv-capture always, tovrainv-make once a
# target of that name is defined anywhere in the project (hence called at the end).
function(tovra_install_man_pages)
    foreach(page ${TOVRA_MAN_PAGES})
        string(REGEX REPLACE "^(.*)\\.([0-9])$" "\\1;\\2" parts ${page})
        list(GET parts 0 command)
        list(GET parts 1 section)
        if(command STREQUAL "tovrainv-make" AND NOT TARGET tovrainv-make)
            continue()
        endif()
        install(FILES ${CMAKE_BINARY_DIR}/man/${page}.gz
                DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tovra_install_man_pages)
