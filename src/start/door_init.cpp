#include "start/door_init.h"

#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "door/door_text.h"
#include "platform/host/host_files.h"
#include "platform/pc/text.h"

#ifndef TINDREL_DATA_DIR
#define TINDREL_DATA_DIR "/usr/local/share/tindrel"
#endif

namespace {

// What a door directory starts with, as it is installed in the data
// directory; the nodes share all but the sample drop file, which stands
// for the one a BBS writes for each call.
struct DoorFile {
  const char* name;
  bool shared_by_nodes;
};
constexpr DoorFile kDoorFiles[] = {
    {"tindrel.ctl", true}, {"tindrel.cfg", true},  {"notify.conf", true},
    {"play-sound", true},  {"notify-sysop", true}, {"chime.wav", true},
    {"bell.wav", true},    {"beep.wav", true},     {"DOOR.SYS", false},
};

constexpr int kExitUsage = 64;
constexpr int kExitNoExamples = 66;
constexpr int kExitCannotMake = 73;
constexpr int kMostNodes = 255;

constexpr const char kUsage[] = "usage: tindrel --init DIR [--nodes N]\n";

void say(std::initializer_list<std::string_view> parts, std::FILE* to = stdout) {
  for (std::string_view part : parts) std::fwrite(part.data(), 1, part.size(), to);
  std::fputc('\n', to);
}

// `dir/name`, or false when that would not fit a counted text whole.
bool joined(Text& out, std::string_view dir, std::string_view name) {
  bool slash = !dir.empty() && dir.back() == '/';
  if (dir.size() + (slash ? 0 : 1) + name.size() >= Text::capacity) return false;
  out = dir;
  if (!slash) out += '/';
  out += name;
  return true;
}

// Where the examples were installed: the data directory the build named,
// then the same place relative to the program (an install moved, or made
// into a staging DESTDIR), then beside it, as the build tree has them.
bool find_examples(Text& found, Text& searched) {
  Text candidates[3] = {TINDREL_DATA_DIR, {}, {}};
  Text here;
  if (host_program_directory(here)) {
    joined(candidates[1], here, "../share/tindrel");
    joined(candidates[2], here, "share/tindrel");
  }
  for (const Text& dir : candidates) {
    if (dir.empty()) continue;
    Text probe;
    if (joined(probe, dir, kDoorFiles[0].name) && host_is_file(probe)) {
      found = dir;
      return true;
    }
    if (!searched.empty()) searched += ", ";
    searched += dir;
  }
  return false;
}

// Says what became of one thing; false when it failed.
bool report(const MadeOutcome& outcome, std::string_view path, std::string_view link_target = {}) {
  switch (outcome.made) {
    case Made::kMade:
      say({"made ", path, link_target.empty() ? "" : " -> ", link_target});
      return true;
    case Made::kThere: say({"kept ", path, " (there already)"}); return true;
    case Made::kFailed: break;
  }
  say({"tindrel --init: cannot make ", path, ": ", outcome.why}, stderr);
  return false;
}

bool too_long(std::string_view dir, std::string_view name) {
  say({"tindrel --init: cannot make ", dir, "/", name, ": the name is too long"}, stderr);
  return false;
}

// A copy of the example `name` in `dir`.
bool make_copy(std::string_view examples, std::string_view dir, std::string_view name) {
  Text from, to;
  if (!joined(from, examples, name) || !joined(to, dir, name)) return too_long(dir, name);
  return report(host_copy_file(from, to), to);
}

// A node's link `name` to the door directory's file of that name.
bool make_link(std::string_view dir, std::string_view name) {
  Text target = "../", to;
  target += name;
  if (!joined(to, dir, name)) return too_long(dir, name);
  return report(host_make_link(target, to), to, target);
}

bool make_directory(std::string_view dir) { return report(host_make_directory(dir), dir); }

}  // namespace

bool is_door_init(int argc, const char* const* argv) {
  return argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == "--init";
}

int run_door_init(int argc, const char* const* argv) {
  int nodes = 0;
  bool readable = argc == 3 || argc == 5;
  if (argc == 5) {
    std::string_view count = argv[4];
    readable = std::string_view(argv[3]) == "--nodes" && !count.empty() && count.size() <= 3 &&
               count.find_first_not_of("0123456789") == std::string_view::npos;
    if (readable) nodes = door_number(count);
    readable = readable && nodes >= 1 && nodes <= kMostNodes;
  }
  std::string_view dir = readable ? std::string_view(argv[2]) : std::string_view();
  if (!readable || dir.empty()) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }

  Text examples, searched;
  if (!find_examples(examples, searched)) {
    say({"tindrel --init: no installed examples in ", searched}, stderr);
    return kExitNoExamples;
  }
  if (!make_directory(dir)) return kExitCannotMake;
  for (const DoorFile& f : kDoorFiles)
    if (!make_copy(examples, dir, f.name)) return kExitCannotMake;
  for (int n = 1; n <= nodes; ++n) {
    Text node = "node", node_dir;
    node += number_text(n);
    if (!joined(node_dir, dir, node)) {
      too_long(dir, node);
      return kExitCannotMake;
    }
    if (!make_directory(node_dir)) return kExitCannotMake;
    for (const DoorFile& f : kDoorFiles)
      if (f.shared_by_nodes && !make_link(node_dir, f.name)) return kExitCannotMake;
  }
  return 0;
}
