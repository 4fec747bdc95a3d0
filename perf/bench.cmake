# The profile-once mode on the default machine (boot included, as `veloxtar -i` does it) and
# FingerprintScore on the Pentium profile, in host time.
add_executable(bench_bench ${CMAKE_CURRENT_LIST_DIR}/bench_bench.cpp)
target_link_libraries(bench_bench PRIVATE vx_bench vx_pc benchmark::benchmark_main)
target_compile_definitions(bench_bench PRIVATE VX_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
