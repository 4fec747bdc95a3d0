# The realtime screen's pass (five tests, a quick Score, the match and a redraw) on the default
# XT and the Pentium, and Add this system's collection on the Pentium, in host time.
add_executable(screens_bench ${CMAKE_CURRENT_LIST_DIR}/screens_bench.cpp)
target_include_directories(screens_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(screens_bench PRIVATE vx_shell_menu vx_screens vx_pc benchmark::benchmark_main)
target_compile_definitions(screens_bench PRIVATE VX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
