add_executable(treedb_bench ${CMAKE_CURRENT_LIST_DIR}/treedb_bench.cpp)
target_link_libraries(treedb_bench PRIVATE treedb)
set_target_properties(treedb_bench PROPERTIES AUTOMOC OFF)
