// What the door's idle key wait costs: the host keyboard's key test called
// in a loop for a while (10 s by default), headless and with a console on a
// pty. Prints the key tests made, the time each took, the CPU time used
// (getrusage) and the heap allocations made inside the loop.
//
//   bench_idle_key_test [seconds]
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/host_pc.h"
#include "platform/pc/pc.h"

// Every heap allocation of the process passes through here.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
extern "C" void __libc_free(void*);
static std::atomic<unsigned long> allocations{0};
extern "C" void* malloc(size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t n, size_t m) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(n, m);
}
extern "C" void* realloc(void* p, size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
extern "C" void free(void* p) { __libc_free(p); }

namespace {

double cpu_seconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void measure(const char* what, double seconds) {
  using clock = std::chrono::steady_clock;
  unsigned long tests = 0;
  bool any_key = false;
  double cpu0 = cpu_seconds();
  unsigned long alloc0 = allocations.load();
  auto start = clock::now();
  auto end = start + std::chrono::duration<double>(seconds);
  while (clock::now() < end) {
    any_key |= pc().keyboard->key_pressed();
    ++tests;
  }
  double wall = std::chrono::duration<double>(clock::now() - start).count();
  double cpu = cpu_seconds() - cpu0;
  unsigned long allocs = allocations.load() - alloc0;
  std::printf(
      "%-26s %7lu key tests in %5.2f s: %6.1f us each, 20000 tests %5.2f s; "
      "CPU %5.3f s (%4.1f %%); %lu heap allocations%s\n",
      what, tests, wall, wall / tests * 1e6, wall / tests * 20000, cpu, cpu / wall * 100, allocs,
      any_key ? " (a key came in!)" : "");
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const char* us = getenv("TINDREL_KEY_TEST_US");
  std::printf("key test time %s us\n", us ? us : "500 (default)");

  // A console on a pty whose other side nobody types on or reads (its
  // buffer holds the one repaint the first key test draws).
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  std::string console = "none";
  if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) console = ptsname(master);
  const char* mode = argc > 2 ? argv[2] : "both";

  if (std::strcmp(mode, "pty") != 0) {
    setenv("TINDREL_CONSOLE", "none", 1);
    char* args[] = {argv[0], nullptr};
    host_pc_startup(1, args);
    measure("headless", seconds);
    host_pc_shutdown();
  }
  if (std::strcmp(mode, "headless") != 0 && console != "none") {
    setenv("TINDREL_CONSOLE", console.c_str(), 1);
    char* args[] = {argv[0], nullptr};
    host_pc_startup(1, args);
    measure("console on a pty", seconds);
    host_pc_shutdown();
  }
  return 0;
}
