# The internal UART driver's waits over a host line whose caller stops
# reading: whether the door sleeps. Prints; asserts nothing.
find_package(Threads REQUIRED)
add_executable(bench_uart_wait ${CMAKE_CURRENT_LIST_DIR}/uart_wait.cpp)
target_link_libraries(bench_uart_wait PRIVATE tindrel_core Threads::Threads)
add_custom_target(bench_uart_wait_run COMMAND bench_uart_wait COMMAND bench_uart_wait 512 pty
                  USES_TERMINAL)
add_dependencies(bench_all bench_uart_wait_run)
