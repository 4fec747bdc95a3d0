# The whole processor identification of one machine in host time: class, name, coprocessor and
# the three clock values, on profiles from the 4.77 MHz XT to the 1.5 GHz Pentium 4.
add_executable(cpuid_bench ${CMAKE_CURRENT_LIST_DIR}/cpuid_bench.cpp)
target_link_libraries(cpuid_bench PRIVATE vx_cpuid_platform vx_pc benchmark::benchmark_main)
target_compile_definitions(cpuid_bench PRIVATE VX_PROFILE_DIR="${CMAKE_SOURCE_DIR}/profiles")
