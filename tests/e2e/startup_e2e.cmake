# The start-up and the non-interactive modes through the real binary, with piped input.
if(TARGET veloxtar)
  add_executable(e2e_startup_tests startup_e2e_test.cpp)
  target_link_libraries(e2e_startup_tests PRIVATE vx_test_support GTest::gtest_main)
  target_compile_definitions(e2e_startup_tests PRIVATE VX_VELOXTAR="$<TARGET_FILE:veloxtar>")
  add_dependencies(e2e_startup_tests veloxtar)
  gtest_discover_tests(e2e_startup_tests PROPERTIES LABELS e2e TIMEOUT 300)
endif()
