# `make install` (cmake --install): the program as a desktop user gets it. Under PREFIX:
#   bin/tovrainv                      the launcher, which runs the program where its files are
#   bin/tovrainv-make                 the maker of one's own invitation
#   share/tovrainv/                   tovrainv.exe, tovra.mod and, once `make web` built it,
#                                     the page tovrainv.html
#   share/applications/ID.desktop     the desktop entry
#   share/metainfo/ID.metainfo.xml    its AppStream description
#   share/icons/hicolor/{32x32,64x64}/apps/ID.png   the icon, the title's "97"
# The installed program carries no debug info: its image is stripped before the resource
# block is appended behind it (stripping after would cut the block off).
include(GNUInstallDirs)
set(TOVRA_APP_ID org.brastel.tovrainv)
set(TOVRA_WEB_BUILD ${CMAKE_SOURCE_DIR}/build-web CACHE PATH
    "The web build whose page `make install` installs, when it is there")
file(STRINGS ${CMAKE_SOURCE_DIR}/hosts/sdl/options.cpp version_line
     REGEX "Version = \"[^\"]+\"")
string(REGEX REPLACE ".*Version = \"([^\"]+)\".*" "\\1" TOVRA_VERSION "${version_line}")

set(desktop_dir ${CMAKE_CURRENT_LIST_DIR})
set(staged ${CMAKE_BINARY_DIR}/install)
set(files_dir ${CMAKE_INSTALL_DATADIR}/tovrainv)
file(RELATIVE_PATH TOVRA_FILES_FROM_BIN /${CMAKE_INSTALL_BINDIR} /${files_dir})
configure_file(${desktop_dir}/tovrainv.sh.in ${staged}/tovrainv @ONLY)
configure_file(${desktop_dir}/app.desktop.in ${staged}/${TOVRA_APP_ID}.desktop @ONLY)
configure_file(${desktop_dir}/app.metainfo.xml.in ${staged}/${TOVRA_APP_ID}.metainfo.xml @ONLY)

add_custom_command(OUTPUT ${staged}/tovrainv.exe
    COMMAND ${CMAKE_STRIP} --strip-all -o ${staged}/tovrainv.image $<TARGET_FILE:tovrainv_image>
    COMMAND append_block ${staged}/tovrainv.image ${TOVRA_BLOCK} ${staged}/tovrainv.exe
    DEPENDS tovrainv_image append_block resource_block ${TOVRA_BLOCK}
    COMMENT "Stripping the installed tovrainv.exe")
add_custom_target(installed_program ALL DEPENDS ${staged}/tovrainv.exe)

install(PROGRAMS ${staged}/tovrainv DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tovrainv-make DESTINATION ${CMAKE_INSTALL_BINDIR})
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
install(FILES ${page} DESTINATION ${files_dir} OPTIONAL)
install(CODE "
    if(NOT EXISTS \"${page}\")
        message(STATUS \"The page ${page} is not built: installed without it \"
                       \"(`make web`, then `make install` again, adds it)\")
    endif()")
