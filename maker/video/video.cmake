# The video made in a page: the core on the headless host's deterministic parts (its clock,
# refreshes, key script and music in step with virtual time), compiled to WebAssembly as a
# module of its own that a Worker runs, with a recorder on the host's hooks that makes every
# frame as the capture tool does (its frame times and picture) and hands it to the browser's
# encoders; then the one script the maker page carries, with the muxer from npm
# (maker/video/node_modules, installed from its lock) bundled in. Included by the browser
# build (hosts/web/CMakeLists.txt), whose core sources and libopenmpt it uses.
set(VIDEO_DIR ${ROOT}/maker/video)
set(VIDEO_HEADLESS_SOURCES
    ${ROOT}/hosts/headless/headless_host.cpp ${ROOT}/hosts/headless/headless_audio.cpp
    ${ROOT}/hosts/headless/key_script.cpp ${ROOT}/hosts/headless/interrupts.cpp
    ${ROOT}/hosts/headless/capture/frame_times.cpp ${ROOT}/hosts/headless/capture/frame_picture.cpp
    ${ROOT}/hosts/headless/capture/video_yuv.cpp)
add_executable(tovrainv_video ${CORE_SOURCES} ${HOST_COMMON_SOURCES} ${VIDEO_HEADLESS_SOURCES}
    ${VIDEO_DIR}/video_recorder.cpp ${VIDEO_DIR}/video_run.cpp ${VIDEO_DIR}/digest_off.cpp)
set_target_properties(tovrainv_video PROPERTIES OUTPUT_NAME tovrainv-video-run SUFFIX ".js")
target_include_directories(tovrainv_video PRIVATE ${ROOT} ${TOVRA_LIBOPENMPT}/include)
target_include_directories(tovrainv_video SYSTEM PRIVATE ${ROOT}/hosts/web/compat)
target_compile_options(tovrainv_video PRIVATE -Wall -Wextra -fexceptions -O2 -mbulk-memory)
target_link_options(tovrainv_video PRIVATE
    -O2 -mbulk-memory -fexceptions -sDISABLE_EXCEPTION_CATCHING=0
    -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
    -sENVIRONMENT=worker -sMODULARIZE=1 -sEXPORT_NAME=TovraVideoModule -sINVOKE_RUN=0
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
    -sINCOMING_MODULE_JS_API=[instantiateWasm,print,printErr]
    -sEXPORTED_FUNCTIONS=_video_run,_video_music_start,_video_frame_count
    -sEXPORTED_RUNTIME_METHODS=ccall,FS)
target_link_libraries(tovrainv_video PRIVATE ${TOVRA_LIBOPENMPT}/lib/libopenmpt.a)

set(VIDEO_BUNDLE_INPUTS ${VIDEO_DIR}/bundle.js ${VIDEO_DIR}/muxer_entry.js
    ${VIDEO_DIR}/worker.js ${VIDEO_DIR}/video.js ${VIDEO_DIR}/package-lock.json
    ${ROOT}/store/offsets.cpp)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/tovrainv-video.js
    COMMAND ${NODE} ${VIDEO_DIR}/bundle.js ${CMAKE_BINARY_DIR}/tovrainv-video-run.js
            ${CMAKE_BINARY_DIR}/tovrainv-video-run.wasm ${CMAKE_BINARY_DIR}/tovrainv.wasm
            ${ROOT}/store/offsets.cpp ${CMAKE_BINARY_DIR}/tovrainv-video.js
    DEPENDS tovrainv_video tovrainv_web ${VIDEO_BUNDLE_INPUTS}
    COMMENT "Writing the page's video maker tovrainv-video.js")
add_custom_target(video ALL DEPENDS ${CMAKE_BINARY_DIR}/tovrainv-video.js)
