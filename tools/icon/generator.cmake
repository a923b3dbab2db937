# The window icon, from the title resource's "97": build/data/icon.png (the web build's
# favicon too) and a generated source with its pixels, linked into the window program.
add_executable(icon ${CMAKE_CURRENT_SOURCE_DIR}/icon/icon.cpp ${CMAKE_SOURCE_DIR}/scenes/scene_data.cpp)
target_include_directories(icon PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(icon PRIVATE PkgConfig::PNG)
set(WINDOW_ICON_SOURCE ${CMAKE_BINARY_DIR}/generated/window_icon.cpp)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/generated)
add_custom_command(OUTPUT ${GEN_DIR}/icon.png ${WINDOW_ICON_SOURCE}
    COMMAND icon ${GEN_DIR}/res2_title.bin ${GEN_DIR}/icon.png ${WINDOW_ICON_SOURCE}
    DEPENDS icon ${GEN_DIR}/res2_title.bin
    COMMENT "Drawing the window icon")
add_custom_target(window_icon ALL DEPENDS ${GEN_DIR}/icon.png ${WINDOW_ICON_SOURCE})

# The window program is made in the top directory after this one: the source joins it there
# (the call runs in the top directory's scope, where only the build's own paths are known).
function(tovra_link_window_icon)
    if(TARGET tovrainv_image)
        target_sources(tovrainv_image PRIVATE ${CMAKE_BINARY_DIR}/generated/window_icon.cpp)
        add_dependencies(tovrainv_image window_icon)
    endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tovra_link_window_icon)
