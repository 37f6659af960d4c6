# Output to the caller's line: the door's line writer against cat on a pty.
find_package(Threads REQUIRED)
add_executable(bench_line_speed ${CMAKE_CURRENT_LIST_DIR}/line_speed.cpp)
target_link_libraries(bench_line_speed PRIVATE tindrel_core Threads::Threads)
add_custom_target(bench_line_speed_run COMMAND bench_line_speed USES_TERMINAL)
add_dependencies(bench_all bench_line_speed_run)

# Noting the descriptors the door started with: the system's list and the
# poll scan, by descriptor limit.
add_executable(bench_lent_descriptors ${CMAKE_CURRENT_LIST_DIR}/lent_descriptors.cpp)
target_link_libraries(bench_lent_descriptors PRIVATE tindrel_core)
add_custom_target(bench_lent_descriptors_run COMMAND bench_lent_descriptors USES_TERMINAL)
add_dependencies(bench_all bench_lent_descriptors_run)
