# The start-up detections over the fake platform, and the starfield's frames on the virtual PC.
add_executable(shell_bench ${CMAKE_CURRENT_LIST_DIR}/shell_bench.cpp)
target_include_directories(shell_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(shell_bench PRIVATE vx_shell_startup vx_fingerprint vx_pc
                                          benchmark::benchmark_main)
target_compile_definitions(shell_bench PRIVATE VX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
