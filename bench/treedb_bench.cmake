add_executable(treedb_bench ${CMAKE_CURRENT_LIST_DIR}/treedb_bench.cpp)
target_link_libraries(treedb_bench PRIVATE treedb)
set_target_properties(treedb_bench PROPERTIES AUTOMOC OFF)
# The same work done by SQLite, for comparison, when its library is there.
find_package(SQLite3)
if(SQLite3_FOUND)
  target_link_libraries(treedb_bench PRIVATE SQLite::SQLite3)
  target_compile_definitions(treedb_bench PRIVATE AMB_BENCH_SQLITE)
endif()
