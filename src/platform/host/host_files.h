// Files made on the host for a new door directory, never over anything
// that is there already: a directory, a copy of a file, a symbolic link.
// Each says whether it made the thing, found something by that name
// there (left as it is), or failed, with the system's reason.
#pragma once

#include <string_view>

#include "platform/pc/text.h"

enum class Made { kMade, kThere, kFailed };

struct MadeOutcome {
  Made made;
  Text why;  // the reason, when it failed
};

// A directory; one that is there already is kThere, anything else by its
// name a failure. Missing parents are made first, as mkdir -p makes them.
MadeOutcome host_make_directory(std::string_view path);
// A new file with the bytes and the permission bits of `from`; with a
// first line given, that line in place of the first line of `from`.
MadeOutcome host_copy_file(std::string_view from, std::string_view to,
                           std::string_view first_line = {});
// A symbolic link at `path` holding `target`.
MadeOutcome host_make_link(std::string_view target, std::string_view path);

// A user of the system, by name, and the group it belongs to.
struct HostUser {
  unsigned uid;
  unsigned gid;
};
bool host_find_user(std::string_view name, HostUser& user);
// The thing at `path` (a link itself, not what it names) given to the user.
MadeOutcome host_give_to(std::string_view path, const HostUser& user);

bool host_is_file(std::string_view path);
// The directory that holds the running program, without a slash at its end.
bool host_program_directory(Text& dir);
