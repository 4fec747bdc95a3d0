# Emulated instructions per host second on a realistic instruction mix.
add_executable(cpu_bench ${CMAKE_CURRENT_LIST_DIR}/cpu_bench.cpp)
target_link_libraries(cpu_bench PRIVATE vx_pc_cpu benchmark::benchmark benchmark::benchmark_main)
