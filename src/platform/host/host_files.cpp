/*
 * Makes directories, file copies and symbolic links without replacing what already has the name,
 * and answers two questions about paths. Paths from callers first pass through SystemPath, and its
 * whole flag must be tested before chars is used. The making calls return kMade, kThere or
 * kFailed, the last with a reason.
 */
#include "platform/host/host_files.h"

#include <fcntl.h>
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
  explicit SystemPath(std::string_view path) : whole(path.size() < sizeof chars) {
    // 255 characters fit with the NUL; at 256 whole is false and chars becomes an empty string,
    // not a shortened path.
    std::size_t n = whole ? path.size() : 0;
    std::memcpy(chars, path.data(), n);
    chars[n] = '\0';
  }
};

MadeOutcome failed(int error) { return {Made::kFailed, std::strerror(error)}; }
MadeOutcome too_long() { return {Made::kFailed, "the name is too long"}; }

bool write_all(int fd, const char* bytes, ssize_t n) {
  while (n > 0) {
    // A write may take fewer bytes than asked: if 1000 of 4096 are taken, the loop goes on with
    // the other 3096.
    ssize_t w = write(fd, bytes, static_cast<std::size_t>(n));
    if (w < 0 && errno == EINTR) continue;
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
  struct stat st;
  // Only a directory, or a link to one, counts as there; any other EEXIST is reported as ENOTDIR.
  if (error == EEXIST && stat(p.chars, &st) == 0 && S_ISDIR(st.st_mode)) return {Made::kThere, {}};
  return failed(error == EEXIST ? ENOTDIR : error);
}

MadeOutcome host_copy_file(std::string_view from, std::string_view to) {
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
    int error = errno;
    close(in);
    // O_EXCL made the open fail, so the existing file keeps its contents.
    if (error == EEXIST) return {Made::kThere, {}};
    return failed(error);
  }
  char block[4096];
  int error = 0;
  for (;;) {
    ssize_t n = read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || (n > 0 && !write_all(out, block, n))) error = errno != 0 ? errno : EIO;
    if (n <= 0 || error != 0) break;
  }
  close(in);
  if (close(out) != 0 && error == 0) error = errno;
  if (error != 0) {
    // A partial copy left behind would be answered with kThere by the next call.
    unlink(t.chars);
    return failed(error);
  }
  return {Made::kMade, {}};
}

MadeOutcome host_make_link(std::string_view target, std::string_view path) {
  SystemPath t(target), p(path);
  if (!t.whole || !p.whole) return too_long();
  // The target is not looked at, so the link may point to nothing.
  if (symlink(t.chars, p.chars) == 0) return {Made::kMade, {}};
  if (errno == EEXIST) return {Made::kThere, {}};
  return failed(errno);
}

bool host_is_file(std::string_view path) {
  SystemPath p(path);
  struct stat st;
  return p.whole && stat(p.chars, &st) == 0 && S_ISREG(st.st_mode);
}

bool host_program_directory(Text& dir) {
  char exe[256];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
  // readlink adds no NUL and cuts a long path silently, so a completely filled buffer counts as
  // failure.
  if (n <= 0 || n >= static_cast<ssize_t>(sizeof exe)) return false;
  std::string_view path(exe, static_cast<std::size_t>(n));
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return false;
  dir = path.substr(0, slash);
  return true;
}
