add_executable(remote_pane_bench ${CMAKE_CURRENT_LIST_DIR}/remote_pane_bench.cpp)
target_link_libraries(remote_pane_bench PRIVATE client_session Qt6::Widgets)
