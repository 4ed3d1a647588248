add_executable(bench_server_log ${CMAKE_CURRENT_LIST_DIR}/server_log_bench.cpp)
target_link_libraries(bench_server_log PRIVATE dockhand_core Qt6::Widgets)
