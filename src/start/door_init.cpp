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
constexpr int kExitNoUser = 67;
constexpr int kExitCannotMake = 73;
constexpr int kMostNodes = 255;

constexpr const char kUsage[] = "usage: tindrel --init DIR [--nodes N] [--user USER] [--server]\n";

// A door server has nobody at its console: its settings name the notifier
// in the sound player's place, so that a page reaches the sysop.
constexpr std::string_view kServerSettings = "tindrel.cfg";
constexpr std::string_view kServerPlayer = "./notify-sysop";

// What the command line asks for.
struct InitRequest {
  std::string_view dir;
  int nodes = 0;
  std::string_view user;  // the door's user, who is given what is made
  bool server = false;
};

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

// The door's user, when --user names one: who is given what is made.
struct DoorUser {
  bool named = false;
  HostUser ids{};
  std::string_view name;
};
DoorUser door_user;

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

// What is made goes to the door's user, and so do the directories, made
// or there before: the door writes its counter, log and batch file there.
bool hand_over(const MadeOutcome& outcome, std::string_view path, bool directory) {
  if (!door_user.named || (outcome.made != Made::kMade && !directory)) return true;
  MadeOutcome given = host_give_to(path, door_user.ids);
  if (given.made == Made::kMade) return true;
  say({"tindrel --init: cannot give ", path, " to ", door_user.name, ": ", given.why,
       " (run it as root)"},
      stderr);
  return false;
}

bool made(const MadeOutcome& outcome, std::string_view path, bool directory,
          std::string_view link_target = {}) {
  return report(outcome, path, link_target) && hand_over(outcome, path, directory);
}

// A copy of the example `name` in `dir`, its first line replaced when one
// is given.
bool make_copy(std::string_view examples, std::string_view dir, std::string_view name,
               std::string_view first_line) {
  Text from, to;
  if (!joined(from, examples, name) || !joined(to, dir, name)) return too_long(dir, name);
  return made(host_copy_file(from, to, first_line), to, false);
}

// A node's link `name` to the door directory's file of that name.
bool make_link(std::string_view dir, std::string_view name) {
  Text target = "../", to;
  target += name;
  if (!joined(to, dir, name)) return too_long(dir, name);
  return made(host_make_link(target, to), to, false, target);
}

bool make_directory(std::string_view dir) { return made(host_make_directory(dir), dir, true); }

// The words after --init: DIR, and the options in any order around it.
bool read_request(int argc, const char* const* argv, InitRequest& request) {
  for (int i = 2; i < argc; ++i) {
    std::string_view word = argv[i];
    bool has_value = i + 1 < argc;
    if (word == "--nodes" && has_value) {
      std::string_view count = argv[++i];
      if (count.empty() || count.size() > 3 ||
          count.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
      request.nodes = door_number(count);
      if (request.nodes < 1 || request.nodes > kMostNodes) return false;
    } else if (word == "--user" && has_value && request.user.empty()) {
      request.user = argv[++i];
      if (request.user.empty()) return false;
    } else if (word == "--server") {
      request.server = true;
    } else if (request.dir.empty() && !word.empty() && word.rfind("--", 0) != 0) {
      request.dir = word;
    } else {
      return false;
    }
  }
  return !request.dir.empty();
}

}  // namespace

bool is_door_init(int argc, const char* const* argv) {
  return argc >= 2 && argv[1] != nullptr && std::string_view(argv[1]) == "--init";
}

int run_door_init(int argc, const char* const* argv) {
  InitRequest request;
  if (!read_request(argc, argv, request)) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  door_user = {};
  if (!request.user.empty()) {
    if (!host_find_user(request.user, door_user.ids)) {
      say({"tindrel --init: there is no user ", request.user,
           " on this system (the package makes tindrel; adduser --system makes one)"},
          stderr);
      return kExitNoUser;
    }
    door_user.named = true;
    door_user.name = request.user;
  }

  Text examples, searched;
  if (!find_examples(examples, searched)) {
    say({"tindrel --init: no installed examples in ", searched}, stderr);
    return kExitNoExamples;
  }
  std::string_view dir = request.dir;
  if (!make_directory(dir)) return kExitCannotMake;
  for (const DoorFile& f : kDoorFiles) {
    bool server_settings = request.server && f.name == kServerSettings;
    if (!make_copy(examples, dir, f.name, server_settings ? kServerPlayer : std::string_view()))
      return kExitCannotMake;
  }
  for (int n = 1; n <= request.nodes; ++n) {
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
