# fuzz-lzh: the LZH decoder on arbitrary archives.
add_executable(fuzz-lzh ${CMAKE_CURRENT_SOURCE_DIR}/lzh.cpp)
target_compile_options(fuzz-lzh PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz-lzh PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz-lzh PRIVATE tolvex_lzh)
