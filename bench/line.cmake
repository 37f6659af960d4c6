# Output to the caller's line: the door's line writer against cat on a pty.
add_bench(bench_line_speed line_speed.cpp)
target_link_libraries(bench_line_speed PRIVATE tindrel_core Threads::Threads)

# Noting the descriptors the door started with: the system's list and the
# poll scan, by descriptor limit.
add_bench(bench_lent_descriptors lent_descriptors.cpp)
target_link_libraries(bench_lent_descriptors PRIVATE tindrel_core)
