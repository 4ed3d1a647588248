add_executable(file_types_bench ${CMAKE_CURRENT_LIST_DIR}/file_types_bench.cpp)
target_link_libraries(file_types_bench PRIVATE client_local)
add_executable(rtf_bench ${CMAKE_CURRENT_LIST_DIR}/rtf_bench.cpp)
target_link_libraries(rtf_bench PRIVATE client_windows)
