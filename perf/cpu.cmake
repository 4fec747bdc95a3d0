# Emulated instructions per host second on a realistic instruction mix.
add_executable(cpu_bench ${CMAKE_CURRENT_LIST_DIR}/cpu_bench.cpp)
target_link_libraries(cpu_bench PRIVATE vx_pc_cpu benchmark::benchmark benchmark::benchmark_main)

# The same on the whole machine, with the timer and the interrupt controller running.
add_executable(cpu_machine_bench ${CMAKE_CURRENT_LIST_DIR}/cpu_machine_bench.cpp)
target_link_libraries(cpu_machine_bench PRIVATE vx_pc benchmark::benchmark_main)
target_compile_definitions(cpu_machine_bench PRIVATE VX_PROFILE_DIR="${CMAKE_SOURCE_DIR}/profiles")
