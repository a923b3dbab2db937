# `make install` (cmake --install): the program as a desktop user gets it. Under PREFIX:
#   bin/tovrainv                      the launcher, which runs the program where its files are
#   bin/tovrainv-capture              the headless host, run where the program's files are
#   bin/tovrainv-make                 the maker's command line, once the project builds it
#   lib/tovrainv/                     tovrainv.exe and tovra.mod, side by side: the program
#                                     opens both in its current directory
#   share/tovrainv/                   the page tovrainv.html once `make web` built it, and the
#                                     maker page tovrainv-maker.html once that is built too
#   share/applications/ID.desktop     the desktop entry
#   share/metainfo/ID.metainfo.xml    its AppStream description
#   share/icons/hicolor/{32x32,64x64}/apps/ID.png   the icon, the title's "97"
#   share/man/man{1,6}/               the manual pages (man/man.cmake)
# The program is a native executable, so it lies under lib/ rather than share/; its music goes
# with it. The installed programs carry no debug info: the image is stripped before the
# resource block is appended behind it (stripping after would cut the block off).
include(GNUInstallDirs)
include(${CMAKE_SOURCE_DIR}/cmake/version.cmake)
set(TOVRA_APP_ID org.brastel.tovrainv)
set(TOVRA_WEB_BUILD ${CMAKE_SOURCE_DIR}/build-web CACHE PATH
    "The web build whose page `make install` installs, when it is there")

set(desktop_dir ${CMAKE_CURRENT_LIST_DIR})
set(staged ${CMAKE_BINARY_DIR}/install)
# lib/, not the multiarch library directory: these are one program's files, not a library.
set(files_dir lib/tovrainv)
set(pages_dir ${CMAKE_INSTALL_DATADIR}/tovrainv)
file(RELATIVE_PATH TOVRA_FILES_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${files_dir})
configure_file(${desktop_dir}/tovrainv.sh.in ${staged}/tovrainv @ONLY)
configure_file(${desktop_dir}/app.desktop.in ${staged}/${TOVRA_APP_ID}.desktop @ONLY)
configure_file(${desktop_dir}/app.metainfo.xml.in ${staged}/${TOVRA_APP_ID}.metainfo.xml @ONLY)

# The installed capture tool is linked again from the same objects, but as a position-independent
# program with the shared PNG and digest libraries, as a packaged program should be: the build's
# own copy takes them from their archives and sits at a fixed address for the tests, which start
# it many times. Stripped as a packager's strip does (.comment and .note too), then given the
# offsets of the block in the installed tovrainv.exe.
add_executable(tovrainv-capture-installed EXCLUDE_FROM_ALL hosts/headless/capture/main.cpp)
target_link_libraries(tovrainv-capture-installed PRIVATE tovra_capture)
set_target_properties(tovrainv-capture-installed PROPERTIES
    OUTPUT_NAME tovrainv-capture RUNTIME_OUTPUT_DIRECTORY ${staged}/unstripped)
set(TOVRA_STRIP ${CMAKE_STRIP} --strip-all --remove-section=.comment --remove-section=.note)
add_custom_command(OUTPUT ${staged}/tovrainv.exe ${staged}/tovrainv-capture
    COMMAND ${TOVRA_STRIP} -o ${staged}/tovrainv.image $<TARGET_FILE:tovrainv_image>
    COMMAND ${TOVRA_STRIP} -o ${staged}/tovrainv-capture $<TARGET_FILE:tovrainv-capture-installed>
    COMMAND append_block ${staged}/tovrainv.image ${TOVRA_BLOCK} ${staged}/tovrainv.exe
            ${staged}/tovrainv-capture
    DEPENDS tovrainv_image tovrainv-capture-installed append_block resource_block ${TOVRA_BLOCK}
    COMMENT "Stripping the installed tovrainv.exe and tovrainv-capture")
add_custom_target(installed_program ALL DEPENDS ${staged}/tovrainv.exe ${staged}/tovrainv-capture)
install(PROGRAMS ${staged}/tovrainv ${staged}/tovrainv-capture DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${staged}/tovrainv.exe DESTINATION ${files_dir})
install(FILES ${TOVRA_MODULE} DESTINATION ${files_dir})
install(FILES ${staged}/${TOVRA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${staged}/${TOVRA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_BINARY_DIR}/data/icon32.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/32x32/apps RENAME ${TOVRA_APP_ID}.png)
install(FILES ${CMAKE_BINARY_DIR}/data/icon.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/64x64/apps RENAME ${TOVRA_APP_ID}.png)
# The page needs the web build (emscripten), which a desktop user may not have: without it the
# rest is installed, and the install says how to add the page.
set(page ${TOVRA_WEB_BUILD}/tovrainv.html)
install(FILES ${page} ${TOVRA_WEB_BUILD}/tovrainv-maker.html DESTINATION ${pages_dir} OPTIONAL)
install(CODE "
    if(NOT EXISTS \"${page}\")
        message(STATUS \"The page ${page} is not built: installed without it \"
                       \"(`make web`, then `make install` again, adds it)\")
    endif()")

# The maker's command line, stripped as the other programs are, once the project defines its
# target (anywhere: this runs when the top directory is done).
function(tovra_install_maker)
    if(NOT TARGET tovrainv-make)
        return()
    endif()
    set(staged ${CMAKE_BINARY_DIR}/install)
    add_custom_command(OUTPUT ${staged}/tovrainv-make
        COMMAND ${TOVRA_STRIP} -o ${staged}/tovrainv-make $<TARGET_FILE:tovrainv-make>
        DEPENDS tovrainv-make
        COMMENT "Stripping the installed tovrainv-make")
    add_custom_target(installed_maker ALL DEPENDS ${staged}/tovrainv-make)
    install(PROGRAMS ${staged}/tovrainv-make DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tovra_install_maker)
