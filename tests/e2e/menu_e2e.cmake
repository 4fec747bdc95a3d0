# The interactive program in tmux. Each test works in a folder of its own under the build tree,
# kept after the run for a look at what it left.
if(TARGET veloxtar)
  add_executable(e2e_menu_tests menu_e2e_test.cpp)
  target_link_libraries(e2e_menu_tests PRIVATE vx_test_support GTest::gtest_main)
  target_compile_definitions(e2e_menu_tests PRIVATE
    VX_VELOXTAR="$<TARGET_FILE:veloxtar>"
    VX_E2E_WORK_DIR="${CMAKE_CURRENT_BINARY_DIR}/menu-work")
  add_dependencies(e2e_menu_tests veloxtar)
  gtest_discover_tests(e2e_menu_tests PROPERTIES LABELS e2e TIMEOUT 300)
endif()
