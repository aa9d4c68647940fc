# fuzz-microcode: the microcode package reader, merge and removal.
add_executable(fuzz-microcode ${CMAKE_CURRENT_SOURCE_DIR}/microcode_package.cpp)
target_compile_options(fuzz-microcode PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz-microcode PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz-microcode PRIVATE tolvex_image)
