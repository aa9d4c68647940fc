# fuzz-convert_bitmap: arbitrary bytes as a BMP file through ConvertBitmap.
add_executable(fuzz-convert_bitmap ${CMAKE_CURRENT_LIST_DIR}/convert_bitmap.cpp)
target_link_libraries(fuzz-convert_bitmap PRIVATE tolvex_convert)
target_compile_options(fuzz-convert_bitmap PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz-convert_bitmap PRIVATE -fsanitize=fuzzer,address,undefined)
