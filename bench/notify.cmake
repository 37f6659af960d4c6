# How long the shipped notifier holds a page: a push to a loopback HTTP
# receiver that answers at once, and to one that never answers. Prints its
# measurements; asserts none.
add_bench(bench_notify notify_bench.cpp)
target_compile_definitions(bench_notify PRIVATE
  TINDREL_NOTIFIER="${CMAKE_SOURCE_DIR}/examples/notify-sysop")
target_include_directories(bench_notify PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(bench_notify PRIVATE Threads::Threads)
