# ScorePass passes per host second on the default XT, the 486DX2-66 and the Pentium-100.
add_executable(score_bench ${CMAKE_CURRENT_LIST_DIR}/score_bench.cpp)
target_link_libraries(score_bench PRIVATE vx_bench vx_pc benchmark::benchmark_main)
target_compile_definitions(score_bench PRIVATE VX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
