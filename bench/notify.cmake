# How long the shipped notifier holds a page: a push to a loopback HTTP
# receiver that answers at once, and to one that never answers. Prints its
# measurements; asserts none.
add_executable(bench_notify ${CMAKE_CURRENT_LIST_DIR}/notify_bench.cpp)
target_compile_definitions(bench_notify PRIVATE
  TINDREL_NOTIFIER="${CMAKE_SOURCE_DIR}/examples/notify-sysop")
target_include_directories(bench_notify PRIVATE ${CMAKE_SOURCE_DIR}/tests)
find_package(Threads REQUIRED)
target_link_libraries(bench_notify PRIVATE Threads::Threads)

add_custom_target(bench_notify_run COMMAND bench_notify USES_TERMINAL)
add_dependencies(bench_all bench_notify_run)
