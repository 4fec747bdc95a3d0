# The shipped reference database against what the code generates now, and its import.
if(TARGET vxfingerprint)
  add_executable(e2e_reference_tests reference_e2e_test.cpp)
  target_link_libraries(e2e_reference_tests PRIVATE vx_database vx_pc_dos_files vx_test_support
                                                    GTest::gtest_main)
  target_compile_definitions(e2e_reference_tests
                             PRIVATE VX_FINGERPRINT_TOOL="$<TARGET_FILE:vxfingerprint>")
  add_dependencies(e2e_reference_tests vxfingerprint)
  gtest_discover_tests(e2e_reference_tests PROPERTIES LABELS e2e TIMEOUT 300)
endif()
