// What noting the descriptors the door was started with costs, at
// descriptor limits of 1,024 and 1,048,576 (or the highest this machine
// allows): read from the system's list, and by the poll of every number
// that stands in for it where the list cannot be read. Prints the medians;
// judges nothing.
//
//   bench_lent_descriptors [runs]   (200)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "descriptor_limits.h"
#include "platform/host/lent_descriptors.h"

namespace {

double median_us(void (*note)(), int runs) {
  std::vector<double> us;
  for (int i = 0; i < runs; ++i) {
    auto start = std::chrono::steady_clock::now();
    note();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                     .count());
  }
  std::sort(us.begin(), us.end());
  return us[us.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 200;
  at_descriptor_limits([&](const std::string& name) {
    std::printf(
        "inherited descriptors noted at a limit of %s: listed %.1f us, polled %.1f us"
        " (median of %d)\n",
        name.c_str(), median_us(host_note_inherited_descriptors, runs),
        median_us(host_note_inherited_descriptors_by_poll, runs), runs);
  });
  return 0;
}
