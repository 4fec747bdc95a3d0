# The machine in host time: booting a profile (ROM built, devices set up), an emulated second
# of idle time with the BIOS tick, and a keyboard poll through INT 16h.
add_executable(machine_bench ${CMAKE_CURRENT_LIST_DIR}/machine_bench.cpp)
target_link_libraries(machine_bench PRIVATE vx_pc benchmark::benchmark_main)
