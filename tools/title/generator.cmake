# The title resource: palette and the four title sprites, our own title words of
# data/invitation.txt painted by the builder's title painter, with the previews.
tovra_generator(title ${GEN_DIR}/res2_title.bin
    ARGS ${CMAKE_SOURCE_DIR}/data/invitation.txt
    DEPENDS ${CMAKE_SOURCE_DIR}/data/invitation.txt)
target_link_libraries(title PRIVATE invitation)
add_custom_target(title_data DEPENDS ${GEN_DIR}/res2_title.bin)
