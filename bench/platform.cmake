# The host platform's benchmarks: bytes the terminal renderer sends, the
# CPU an idle key wait costs, and the telnet filter's speed and overhead.
# Each prints its measurements; none asserts.
add_bench(bench_render_bytes render_bytes.cpp)
target_link_libraries(bench_render_bytes PRIVATE tindrel_core)

add_bench(bench_idle_key_test idle_key_test.cpp)
target_link_libraries(bench_idle_key_test PRIVATE tindrel_core)

add_bench(bench_telnet_filter telnet_filter.cpp)
target_link_libraries(bench_telnet_filter PRIVATE tindrel_core)
