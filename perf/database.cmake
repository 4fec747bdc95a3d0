# Import, save and CSV export of a full database (16380 entries), beside plain reads and writes
# of the same bytes.
add_executable(database_bench ${CMAKE_CURRENT_LIST_DIR}/database_bench.cpp)
target_link_libraries(database_bench PRIVATE vx_database vx_shell_log vx_pc_dos_files vx_test_support
                                             benchmark::benchmark_main)
