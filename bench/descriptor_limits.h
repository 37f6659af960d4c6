// The descriptor limits the benches run at: 1,024 and 1,048,576, or the
// highest this machine allows when it allows no more. Header only.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <string>

// Runs measure(name) with the process's descriptor limit set to each in
// turn (a child started meanwhile inherits it), then puts the limit back.
template <typename Measure>
void at_descriptor_limits(Measure measure) {
  rlimit given{};
  ::getrlimit(RLIMIT_NOFILE, &given);
  for (rlim_t wanted : {rlim_t{1024}, rlim_t{1048576}}) {
    rlimit limit{wanted, std::max<rlim_t>(wanted, given.rlim_max)};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
      limit = {std::min<rlim_t>(wanted, given.rlim_max), given.rlim_max};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) continue;
    }
    std::string name = std::to_string(limit.rlim_cur);
    if (limit.rlim_cur != wanted) name += " (the highest allowed here)";
    measure(name);
  }
  ::setrlimit(RLIMIT_NOFILE, &given);
}
