add_executable(listparse_bench ${CMAKE_CURRENT_LIST_DIR}/listparse_bench.cpp)
set_target_properties(listparse_bench PROPERTIES AUTOMOC OFF)
target_link_libraries(listparse_bench PRIVATE client_ftp)
