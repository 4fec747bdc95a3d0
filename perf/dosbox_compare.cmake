# VXBENCH.COM /P:N in DOSBox and on the virtual PC, in passes per host second.
add_executable(dosbox_compare ${CMAKE_CURRENT_LIST_DIR}/dosbox_compare.cpp)
target_include_directories(dosbox_compare PRIVATE ${CMAKE_SOURCE_DIR}/tests/e2e)
target_compile_definitions(dosbox_compare PRIVATE VX_VXDOS="$<TARGET_FILE:vxdos>"
                                                  VX_VXBENCH_COM="${VX_VXBENCH_COM}")
add_dependencies(dosbox_compare vxdos vxbench_com)
