# The database screens, Add this system and the clock dial through the real binary in tmux.
if(TARGET veloxtar)
  add_executable(e2e_screens_tests screens_e2e_test.cpp)
  target_link_libraries(e2e_screens_tests PRIVATE vx_test_support GTest::gtest_main)
  target_compile_definitions(e2e_screens_tests PRIVATE
    VX_VELOXTAR="$<TARGET_FILE:veloxtar>"
    VX_E2E_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/screens-work")
  add_dependencies(e2e_screens_tests veloxtar)
  gtest_discover_tests(e2e_screens_tests PROPERTIES LABELS e2e TIMEOUT 300)
endif()
