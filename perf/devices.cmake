# The device paths the processor hits on every I/O instruction and timer event.
add_executable(devices_bench ${CMAKE_CURRENT_LIST_DIR}/devices_bench.cpp)
target_link_libraries(devices_bench PRIVATE vx_pc_devices benchmark::benchmark_main)
