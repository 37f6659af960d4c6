# CPU of one page at the local console: settings, counter, rules, paging
# screen and log, on the in-memory PC of the tests. The sysop answers on the
# first pass and the player is only recorded, so neither the break-in wait
# nor a sound is measured.
add_bench(bench_page page_bench.cpp)
target_link_libraries(bench_page PRIVATE tindrel_test_support)
