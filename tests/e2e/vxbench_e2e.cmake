# VXBENCH.COM in DOSBox (skipped only when DOSBox cannot start) and through vxdos.
add_executable(e2e_vxbench_tests vxbench_e2e_test.cpp)
target_link_libraries(e2e_vxbench_tests PRIVATE vx_database vx_pc_dos_files vx_test_support
                                                GTest::gtest_main)
target_compile_definitions(e2e_vxbench_tests PRIVATE VX_VXBENCH_COM="${VX_VXBENCH_COM}"
                                                     VX_VXDOS="$<TARGET_FILE:vxdos>")
add_dependencies(e2e_vxbench_tests vxdos vxbench_com)
gtest_discover_tests(e2e_vxbench_tests PROPERTIES LABELS e2e TIMEOUT 120)
