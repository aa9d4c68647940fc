# fuzz-image: the layout and the /D listing over arbitrary image bytes.
add_executable(fuzz-image ${CMAKE_CURRENT_SOURCE_DIR}/image_layout.cpp)
target_compile_options(fuzz-image PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz-image PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz-image PRIVATE tolvex_image)
