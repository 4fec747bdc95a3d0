# Saving and restoring the display, composing a framed window, and the terminal turning the
# text screen and the mode 6 screen into frames.
add_executable(toolkit_bench ${CMAKE_CURRENT_LIST_DIR}/toolkit_bench.cpp)
target_link_libraries(toolkit_bench PRIVATE vx_toolkit vx_pc_terminal vx_test_support
                                            benchmark::benchmark_main)
