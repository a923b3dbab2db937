# The window end-to-end test: tovrainv.exe in a virtual X server, typed at with xdotool, its
# window compared with the headless recording of the same keys; a second run plays music into
# SDL's disk audio driver. Skips (exit 77) where Xvfb, xdotool or xwd are missing.
add_executable(shot_compare ${CMAKE_CURRENT_LIST_DIR}/shot_compare.cpp
                            ${CMAKE_SOURCE_DIR}/hosts/common/png_writer.cpp)
target_include_directories(shot_compare PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(shot_compare PRIVATE PkgConfig::PNG)

add_test(NAME window_e2e
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/window_e2e.sh ${CMAKE_BINARY_DIR}
                 $<TARGET_FILE:shot_compare>)
# The show runs in real time (about a minute for the two runs); it cannot be made shorter.
set_tests_properties(window_e2e PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900 LABELS "slow;e2e"
                     RUN_SERIAL TRUE)
