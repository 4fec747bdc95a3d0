# The shipped reference database against what the code generates now, and its import.
if(TARGET vxfingerprint)
  add_executable(e2e_reference_tests reference_e2e_test.cpp)
  target_link_libraries(e2e_reference_tests PRIVATE vx_database vx_pc_dos_files vx_test_support
                                                    GTest::gtest_main)
  target_compile_definitions(e2e_reference_tests
                             PRIVATE VX_FINGERPRINT_TOOL="$<TARGET_FILE:vxfingerprint>")
  add_dependencies(e2e_reference_tests vxfingerprint)
  if(TARGET veloxtar)
    target_compile_definitions(e2e_reference_tests PRIVATE VX_VELOXTAR="$<TARGET_FILE:veloxtar>")
    add_dependencies(e2e_reference_tests veloxtar)
  endif()
  # The drift check boots and measures every shipped profile: a minute and more under the
  # sanitizers, and it checks figures, not memory, so the normal build alone runs it.
  set(drift_check ReferenceDatabase.TheShippedFileIsWhatTheCodeGenerates)
  gtest_discover_tests(e2e_reference_tests TEST_FILTER -${drift_check}
                       PROPERTIES LABELS e2e TIMEOUT 300)
  add_test(NAME ${drift_check} COMMAND e2e_reference_tests --gtest_filter=${drift_check})
  set_tests_properties(${drift_check} PROPERTIES LABELS "e2e;no-sanitize" TIMEOUT 120)
endif()
