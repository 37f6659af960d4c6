/*
 * Makes directories, copies and symbolic links for a door directory, gives them to a user, and
 * answers small questions about users, files and the running program. Paths pass through a fixed,
 * NUL-ended buffer first, and one that does not fit is refused before the system sees it. The
 * makers rely on the system call itself to refuse a name that is taken, not on a look beforehand,
 * and turn its errno into an outcome. No state is kept between calls.
 */
#include "platform/host/host_files.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// A path as the system takes it, ending in a NUL; false when it is too long
// for a counted text, which would cut it short.
struct SystemPath {
  char chars[256];
  bool whole;
  // 255 characters fit beside the NUL; 256 do not, and leave chars empty, so whole has to be
  // tested before chars is used.
  explicit SystemPath(std::string_view path) : whole(path.size() < sizeof chars) {
    std::size_t n = whole ? path.size() : 0;
    std::memcpy(chars, path.data(), n);
    chars[n] = '\0';
  }
};

MadeOutcome failed(int error) { return {Made::kFailed, std::strerror(error)}; }
MadeOutcome too_long() { return {Made::kFailed, "the name is too long"}; }

bool write_all(int fd, const char* bytes, ssize_t n) {
  while (n > 0) {
    ssize_t w = write(fd, bytes, static_cast<std::size_t>(n));
    if (w < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, or the loop could spin without progress.
    if (w <= 0) return false;
    bytes += w;
    n -= w;
  }
  return true;
}

}  // namespace

MadeOutcome host_make_directory(std::string_view path) {
  SystemPath p(path);
  if (!p.whole) return too_long();
  if (mkdir(p.chars, 0777) == 0) return {Made::kMade, {}};
  int error = errno;
  std::size_t slash = path.find_last_not_of('/');
  // Slashes at the end are passed over first: "/srv/door/" gives slash 4 and the parent "/srv". A
  // path of slashes alone stays npos, and a parent of "/" ends the recursion.
  slash = slash == std::string_view::npos ? slash : path.rfind('/', slash);
  if (error == ENOENT && slash != std::string_view::npos && slash > 0) {
    MadeOutcome parent = host_make_directory(path.substr(0, slash));
    if (parent.made == Made::kFailed) return parent;
    if (mkdir(p.chars, 0777) == 0) return {Made::kMade, {}};
    error = errno;
  }
  struct stat st;
  // stat follows links, so a link to a directory counts as there.
  if (error == EEXIST && stat(p.chars, &st) == 0 && S_ISDIR(st.st_mode)) return {Made::kThere, {}};
  return failed(error == EEXIST ? ENOTDIR : error);
}

MadeOutcome host_copy_file(std::string_view from, std::string_view to,
                           std::string_view first_line) {
  SystemPath f(from), t(to);
  if (!f.whole || !t.whole) return too_long();
  int in = open(f.chars, O_RDONLY | O_CLOEXEC);
  if (in < 0) return failed(errno);
  struct stat st;
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    int error = errno != 0 ? errno : EINVAL;
    close(in);
    return failed(error);
  }
  // The source's permission bits through the umask, as cp gives them.
  int out = open(t.chars, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    // Kept before close, which may change errno.
    int error = errno;
    close(in);
    if (error == EEXIST) return {Made::kThere, {}};
    return failed(error);
  }
  char block[4096];
  int error = 0;
  // The source's first line is passed over up to its line end, which the
  // new first line keeps.
  bool in_first_line = !first_line.empty();
  if (in_first_line && !write_all(out, first_line.data(), static_cast<ssize_t>(first_line.size())))
    error = errno != 0 ? errno : EIO;
  while (error == 0) {
    ssize_t n = read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) error = errno;
      break;
    }
    const char* bytes = block;
    if (in_first_line) {
      const char* end =
          static_cast<const char*>(std::memchr(block, '\n', static_cast<std::size_t>(n)));
      // No line end yet: the whole block belongs to the old first line and is dropped.
      if (end == nullptr) continue;
      while (end > block && end[-1] == '\r') --end;
      in_first_line = false;
      // With "#!old\r\nrest" (11 bytes) end steps back from 6 to 5, and the 6 bytes "\r\nrest"
      // follow the new line.
      n -= end - block;
      bytes = end;
    }
    if (!write_all(out, bytes, n)) error = errno != 0 ? errno : EIO;
  }
  close(in);
  // close can report a write error held back until then; an earlier error is kept.
  if (close(out) != 0 && error == 0) error = errno;
  if (error != 0) {
    // A partial copy left here would be answered with kThere by the next run.
    unlink(t.chars);
    return failed(error);
  }
  return {Made::kMade, {}};
}

MadeOutcome host_make_link(std::string_view target, std::string_view path) {
  SystemPath t(target), p(path);
  if (!t.whole || !p.whole) return too_long();
  // The target is stored as text and need not exist.
  if (symlink(t.chars, p.chars) == 0) return {Made::kMade, {}};
  if (errno == EEXIST) return {Made::kThere, {}};
  return failed(errno);
}

bool host_find_user(std::string_view name, HostUser& user) {
  SystemPath n(name);
  passwd entry;
  passwd* found = nullptr;
  char lines[1024];
  // An unknown name can return 0 too, with found left null.
  if (!n.whole || getpwnam_r(n.chars, &entry, lines, sizeof lines, &found) != 0 || found == nullptr)
    return false;
  user = {found->pw_uid, found->pw_gid};
  return true;
}

MadeOutcome host_give_to(std::string_view path, const HostUser& user) {
  SystemPath p(path);
  if (!p.whole) return too_long();
  if (lchown(p.chars, user.uid, user.gid) != 0) return failed(errno);
  return {Made::kMade, {}};
}

bool host_is_file(std::string_view path) {
  SystemPath p(path);
  struct stat st;
  return p.whole && stat(p.chars, &st) == 0 && S_ISREG(st.st_mode);
}

bool host_program_directory(Text& dir) {
  char exe[256];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
  // readlink adds no NUL and cuts silently, so a full buffer is taken as cut short.
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof exe)) return false;
  std::string_view path(exe, static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return false;
  dir = path.substr(0, slash);
  return true;
}
