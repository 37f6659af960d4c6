# The internal driver's waits over a host line whose caller stops
# reading: whether the door sleeps, on a socket and then on a pty.
# Prints; asserts nothing.
add_bench(bench_uart_wait uart_wait.cpp ALSO_RUN 512 pty)
target_link_libraries(bench_uart_wait PRIVATE tindrel_core Threads::Threads)
