# The maker page, tovrainv-maker.html, joined into the browser build (hosts/web/CMakeLists.txt
# includes this after the invitation page's targets). Its WebAssembly is the block builder
# (tools/invitation and what it links) with the module check's player and libopenmpt, and the
# program's core on a preview host of this directory; the page carries the built invitation
# page as the template it writes new ones from, and the video maker (video.cmake) as a script
# of its own.
set(MAKER_DIR ${ROOT}/maker/page)
# The builder's own libraries, compiled here by emscripten as the native build compiles them.
include(${ROOT}/tools/common/gen_core.cmake)
include(${ROOT}/tools/invitation/invitation.cmake)
foreach(library gen_core invitation)
    target_compile_options(${library} PRIVATE -Wall -Wextra -fexceptions -O2 -mbulk-memory)
    target_include_directories(${library} SYSTEM PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/compat)
endforeach()
file(GLOB MAKER_SOURCES CONFIGURE_DEPENDS ${MAKER_DIR}/*.cpp)

# Emscripten's compiler must not see /usr/include; the pictures' decoder is Debian's stb, so a
# directory of the build holds only a link to its headers.
set(MAKER_STB ${CMAKE_BINARY_DIR}/maker-stb)
file(MAKE_DIRECTORY ${MAKER_STB})
if(NOT EXISTS ${MAKER_STB}/stb)
    file(CREATE_LINK /usr/include/stb ${MAKER_STB}/stb SYMBOLIC)
endif()
target_include_directories(invitation SYSTEM PRIVATE ${MAKER_STB} ${TOVRA_LIBOPENMPT}/include)

add_executable(tovrainv_maker ${CORE_SOURCES} ${ROOT}/hosts/common/frame_scale.cpp
               ${ROOT}/hosts/common/trace_off.cpp ${MAKER_SOURCES})
set_target_properties(tovrainv_maker PROPERTIES OUTPUT_NAME tovrainv-maker SUFFIX ".js")
target_include_directories(tovrainv_maker PRIVATE ${ROOT} ${TOVRA_LIBOPENMPT}/include)
target_include_directories(tovrainv_maker SYSTEM PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/compat)
target_compile_options(tovrainv_maker PRIVATE -Wall -Wextra -fexceptions -O2 -mbulk-memory)
set(MAKER_EXPORTS _malloc,_free,_maker_set_own,_maker_clear_files,_maker_add_file,
    _maker_named_files,_maker_read_source,_maker_own_source,_maker_make,_maker_make_words,
    _maker_faults,
    _maker_block,_maker_block_size,_maker_module,_maker_module_size,_maker_preview,
    _maker_preview_title,_maker_preview_fault)
string(REPLACE ";" "" MAKER_EXPORTS "${MAKER_EXPORTS}")
target_link_options(tovrainv_maker PRIVATE
    -O2 -mbulk-memory -fexceptions -sDISABLE_EXCEPTION_CATCHING=0
    -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sINVOKE_RUN=0
    -sEXPORTED_FUNCTIONS=${MAKER_EXPORTS}
    -sEXPORTED_RUNTIME_METHODS=UTF8ToString
    # SHELL: keeps the two --pre-js apart (CMake folds repeated options into one).
    "SHELL:--pre-js ${MAKER_DIR}/maker_template.js" "SHELL:--pre-js ${MAKER_DIR}/maker_video.js"
    "SHELL:--pre-js ${MAKER_DIR}/maker.js")
set_property(TARGET tovrainv_maker APPEND PROPERTY LINK_DEPENDS ${MAKER_DIR}/maker_template.js
             ${MAKER_DIR}/maker_video.js ${MAKER_DIR}/maker.js)
target_link_libraries(tovrainv_maker PRIVATE invitation ${TOVRA_LIBOPENMPT}/lib/libopenmpt.a)

add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/tovrainv-maker.html
    COMMAND ${NODE} ${MAKER_DIR}/assemble_maker.js ${MAKER_DIR}/maker.html
            ${CMAKE_BINARY_DIR}/tovrainv-maker.js ${CMAKE_BINARY_DIR}/tovrainv-maker.wasm
            ${CMAKE_BINARY_DIR}/tovrainv.html ${CMAKE_BINARY_DIR}/tovrainv-video.js ${TOVRA_FAVICON}
            ${CMAKE_BINARY_DIR}/tovrainv-maker.html
    DEPENDS tovrainv_maker ${CMAKE_BINARY_DIR}/tovrainv.html ${CMAKE_BINARY_DIR}/tovrainv-video.js
            ${MAKER_DIR}/assemble_maker.js
            ${MAKER_DIR}/maker.html ${CMAKE_CURRENT_SOURCE_DIR}/page_parts.js ${TOVRA_FAVICON}
    COMMENT "Writing the maker page tovrainv-maker.html")
add_custom_target(maker_page ALL DEPENDS ${CMAKE_BINARY_DIR}/tovrainv-maker.html)
# The video maker's script is another target's output: built once, before the page.
add_dependencies(maker_page video)
