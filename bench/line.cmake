# Output to the caller's line: the door's line writer against cat on a pty.
find_package(Threads REQUIRED)
add_executable(bench_line_speed ${CMAKE_CURRENT_LIST_DIR}/line_speed.cpp)
target_link_libraries(bench_line_speed PRIVATE tindrel_core Threads::Threads)
add_custom_target(bench_line_speed_run COMMAND bench_line_speed USES_TERMINAL)
add_dependencies(bench_all bench_line_speed_run)
