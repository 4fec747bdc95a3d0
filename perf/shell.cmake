# The start-up detections and the starfield's frame over the fake platform.
add_executable(shell_bench ${CMAKE_CURRENT_LIST_DIR}/shell_bench.cpp)
target_include_directories(shell_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(shell_bench PRIVATE vx_shell_startup vx_fingerprint benchmark::benchmark_main)
