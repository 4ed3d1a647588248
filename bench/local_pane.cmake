add_executable(local_pane_bench ${CMAKE_CURRENT_LIST_DIR}/local_pane_bench.cpp)
target_link_libraries(local_pane_bench PRIVATE client_local client_widgets Qt6::Widgets)
