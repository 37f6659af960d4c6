# What waiting costs in the real door on a pty: idle CPU at a prompt, the
# latency of a local key, and the time from start to the first prompt.
# Prints its measurements; asserts none.
add_bench(bench_wait_door wait_door.cpp)
target_compile_definitions(bench_wait_door PRIVATE TINDREL_BINARY="$<TARGET_FILE:tindrel>"
  TINDREL_NOTIFIER="${CMAKE_SOURCE_DIR}/examples/notify-sysop")
target_link_libraries(bench_wait_door PRIVATE Threads::Threads)
# The door's output is read as the end-to-end tests read it.
target_include_directories(bench_wait_door PRIVATE ${CMAKE_SOURCE_DIR}/tests)
add_dependencies(bench_wait_door tindrel)
