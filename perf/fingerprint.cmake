# The fingerprint in host time: what vxfingerprint does for every shipped profile (load, boot,
# detections, model, adapter and SVGA probes, BIOS identity), which must stay well under 2 s;
# and the SVGA search alone on a plain VGA, the case that runs every probe.
add_executable(fingerprint_bench ${CMAKE_CURRENT_LIST_DIR}/fingerprint_bench.cpp)
target_link_libraries(fingerprint_bench PRIVATE vx_fingerprint_report vx_pc
                                                benchmark::benchmark_main)
target_compile_definitions(fingerprint_bench PRIVATE VX_PROFILES_DIR="${CMAKE_SOURCE_DIR}/profiles")
