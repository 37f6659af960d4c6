#include "platform/host/host_file_open.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/host/host_io.h"
#include "platform/host/host_signal.h"
#include "platform/pc/runtime.h"

namespace {

// What the door creates is for others to read, never to write: these bits
// less what the umask takes away.
constexpr unsigned kNewFileBits = 0644;
constexpr unsigned kSpecialBits = S_ISUID | S_ISGID | S_ISVTX;
// As many links as the kernel follows in one name.
constexpr int kMaxLinks = 40;

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// --- what the sysop reads -------------------------------------------------

// What a system error means for the door: the classic runtime error number
// and what the sysop can do about it.
struct ErrnoRow {
  int err;
  int code;
  const char* remedy;
};

constexpr ErrnoRow kErrnoRows[] = {
    {.err = ENOENT, .code = kFileNotFound, .remedy = ""},
    {.err = ENOTDIR, .code = kPathNotFound, .remedy = ""},
    {.err = ENAMETOOLONG, .code = kPathNotFound, .remedy = "use a shorter path"},
    {.err = EMFILE,
     .code = kTooManyOpenFiles,
     .remedy = "raise the limit of open files (`ulimit -n`) where the BBS starts the door"},
    {.err = ENFILE,
     .code = kTooManyOpenFiles,
     .remedy = "the system has too many files open; try again when fewer are"},
    {.err = EACCES, .code = kFileAccessDenied, .remedy = ""},
    {.err = EPERM, .code = kFileAccessDenied, .remedy = ""},
    {.err = EROFS,
     .code = kFileAccessDenied,
     .remedy = "run the door in a directory on a writable file system"},
    {.err = ELOOP, .code = kFileAccessDenied, .remedy = "shorten the chain of links"},
    {.err = ENOSPC, .code = kDiskWriteError, .remedy = "free some space on its file system"},
    {.err = EDQUOT, .code = kDiskWriteError, .remedy = "raise the door's user's disk quota"},
    {.err = EIO, .code = kDiskWriteError, .remedy = "check the disk"},
};

const ErrnoRow& errno_row(int err) {
  static constexpr ErrnoRow kOther{.err = 0, .code = kFileAccessDenied, .remedy = ""};
  for (const ErrnoRow& row : kErrnoRows)
    if (row.err == err) return row;
  return kOther;
}

// The kinds of file that are no regular file, as the sysop reads them.
struct KindRow {
  unsigned type;
  const char* name;
};

constexpr KindRow kKinds[] = {
    {.type = S_IFIFO, .name = "a FIFO"},         {.type = S_IFCHR, .name = "a character device"},
    {.type = S_IFBLK, .name = "a block device"}, {.type = S_IFSOCK, .name = "a socket"},
    {.type = S_IFDIR, .name = "a directory"},    {.type = S_IFLNK, .name = "a symbolic link"},
};

const char* kind_name(unsigned mode) {
  for (const KindRow& row : kKinds)
    if ((mode & S_IFMT) == row.type) return row.name;
  return "no regular file";
}

using Words = CountedText<96>;

Words user_name(uid_t uid) {
  char buf[1024];
  struct passwd pw, *found = nullptr;
  Words name;
  if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found != nullptr) {
    name = found->pw_name;
  } else {
    name = "uid ";
    name += int_text(static_cast<unsigned>(uid));
  }
  return name;
}

// "PATH: WHY; REMEDY"
void set_fault(FileFault& fault, int code, std::string_view where, std::string_view why,
               std::string_view remedy) {
  fault.code = code;
  fault.where = where;
  fault.detail = where;
  fault.detail += ": ";
  fault.detail += why;
  if (!remedy.empty()) {
    fault.detail += "; ";
    fault.detail += remedy;
  }
}

// A permission the system refused: whose the file (or the directory, for
// one not made yet) is, and whom the door runs as.
void permission_fault(FileFault& fault, int err, std::string_view where, bool file_there,
                      const struct stat& owner) {
  Text why = std::strerror(err);
  why += file_there ? ", the file is owned by " : ", its directory is owned by ";
  why += user_name(owner.st_uid);
  why += " and the door runs as ";
  why += user_name(::geteuid());
  // Its owner may lack the write bit itself; anyone else needs to own it.
  const bool doors = owner.st_uid == ::geteuid();
  set_fault(fault, kFileAccessDenied, where, why,
            file_there ? (doors ? "`chmod u+rw` it" : "`chown` it to the door's user")
                       : (doors ? "`chmod u+rwx` the directory"
                                : "`chown` the directory to the door's user"));
}

// Something in a file's place that is no regular file.
void kind_fault(FileFault& fault, std::string_view where, unsigned mode, std::string_view remedy) {
  Text why = kind_name(mode);
  why += ", not a regular file";
  set_fault(fault, kFileAccessDenied, where, why, remedy);
}

void errno_fault(FileFault& fault, int err, std::string_view where) {
  const ErrnoRow& row = errno_row(err);
  set_fault(fault, row.code, where, std::strerror(err), row.remedy);
  fault.missing = err == ENOENT;
}

// --- where a name leads ---------------------------------------------------

// The directory that holds a file, reached by the trust rule, and the file's
// name in it.
struct Place {
  Descriptor dir;
  struct stat dir_st {};
  char base[256] = "";
  HostPath where{};  // the directory's real path, ending in '/'; then the file's
  std::size_t dir_len = 0;
};

bool append_text(HostPath& p, std::size_t& len, std::string_view s) {
  if (len + s.size() + 1 > sizeof p.text) return false;
  std::memcpy(p.text + len, s.data(), s.size());
  len += s.size();
  p.text[len] = '\0';
  return true;
}

void go_up(Place& at) {
  if (at.dir_len <= 1) return;
  std::size_t n = at.dir_len - 1;  // the '/' that ends the directory
  while (n > 0 && at.where.text[n - 1] != '/') --n;
  at.dir_len = n;
  at.where.text[n] = '\0';
}

void absolute_path(const HostPath& path, HostPath& out);

bool start_at(Place& at, const HostPath& path, bool absolute, FileFault& fault) {
  at.dir_len = 0;
  if (absolute) {
    append_text(at.where, at.dir_len, "/");
  } else if (::getcwd(at.where.text, sizeof at.where.text - 1) != nullptr) {
    at.dir_len = std::strlen(at.where.text);
    if (at.dir_len > 1) append_text(at.where, at.dir_len, "/");
  } else {
    at.where.text[0] = '\0';
  }
  at.dir.reset(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (at.dir.get() < 0 || ::fstat(at.dir.get(), &at.dir_st) != 0) {
    int err = errno;
    HostPath where;
    absolute_path(path, where);
    errno_fault(fault, err, where.text);
    return false;
  }
  return true;
}

// "owned by X, not by Y (the door's user) or Z (the directory's owner)"
Text not_the_doors(uid_t owner, uid_t dir_owner) {
  Text t = "owned by ";
  t += user_name(owner);
  t += ", not by ";
  t += user_name(::geteuid());
  t += " (the door's user) or ";
  t += user_name(dir_owner);
  t += " (the directory's owner)";
  return t;
}

// The link at node may be followed: the door's user or the owner of the
// directory holding it made it.
bool trusted(const struct stat& link, const struct stat& dir) {
  return link.st_uid == ::geteuid() || link.st_uid == dir.st_uid;
}

void untrusted_link_fault(FileFault& fault, std::string_view where, const struct stat& link,
                          const struct stat& dir) {
  Text why = "a symbolic link ";
  why += not_the_doors(link.st_uid, dir.st_uid);
  set_fault(fault, kFileAccessDenied, where, why, "remove it");
}

// Walks path to the directory that holds its last component, following
// only trusted links, on the way and at the end; the last component need
// not exist.
bool walk(const HostPath& path, Place& at, FileFault& fault) {
  char rest[sizeof path.text];
  std::strcpy(rest, path.text);
  std::size_t pos = 0;
  int links = 0;
  if (!start_at(at, path, rest[0] == '/', fault)) return false;
  for (;;) {
    while (rest[pos] == '/') ++pos;
    std::size_t end = pos;
    while (rest[end] != '\0' && rest[end] != '/') ++end;
    std::string_view part(rest + pos, end - pos);
    std::size_t next = end;
    while (rest[next] == '/') ++next;
    bool last = rest[next] == '\0';
    pos = next;

    std::size_t len = at.dir_len;
    if (part.empty() || part.size() >= sizeof at.base) {
      errno_fault(fault, part.empty() ? EISDIR : ENAMETOOLONG, path.text);
      return false;
    }
    char name[sizeof at.base];
    std::memcpy(name, part.data(), part.size());
    name[part.size()] = '\0';
    if (!append_text(at.where, len, part)) {
      errno_fault(fault, ENAMETOOLONG, path.text);
      return false;
    }
    Descriptor node(::openat(at.dir.get(), name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (node.get() < 0 || ::fstat(node.get(), &st) != 0) {
      int err = errno;
      if (err == ENOENT && last) {
        std::strcpy(at.base, name);
        return true;
      }
      errno_fault(fault, err, at.where.text);
      if (err == ENOENT) fault.code = kPathNotFound;
      return false;
    }
    if (S_ISLNK(st.st_mode)) {
      if (!trusted(st, at.dir_st)) {
        untrusted_link_fault(fault, at.where.text, st, at.dir_st);
        return false;
      }
      char target[sizeof rest];
      ssize_t n = ::readlinkat(node.get(), "", target, sizeof target - 1);
      std::size_t tail = std::strlen(rest + pos);
      if (++links > kMaxLinks || n <= 0 ||
          static_cast<std::size_t>(n) + 1 + tail + 1 > sizeof rest) {
        errno_fault(fault, n <= 0 ? errno : ELOOP, at.where.text);
        return false;
      }
      target[n] = '\0';
      at.where.text[at.dir_len] = '\0';
      // The target, then what followed the link.
      std::memmove(rest + n + 1, rest + pos, tail + 1);
      std::memcpy(rest, target, static_cast<std::size_t>(n));
      rest[n] = '/';
      if (tail == 0) rest[n] = '\0';
      pos = 0;
      if (target[0] == '/' && !start_at(at, path, true, fault)) return false;
      continue;
    }
    if (last) {
      std::strcpy(at.base, name);
      return true;
    }
    if (!S_ISDIR(st.st_mode)) {
      errno_fault(fault, ENOTDIR, at.where.text);
      return false;
    }
    if (part == "." || part == "..") {
      at.where.text[at.dir_len] = '\0';
      if (part == "..") go_up(at);
    } else {
      at.dir_len = len;
      append_text(at.where, at.dir_len, "/");
    }
    at.dir_st = st;
    at.dir.reset(node.release());
  }
}

// The file's path, for the messages.
const char* file_path(Place& at) {
  std::size_t len = at.dir_len;
  at.where.text[len] = '\0';
  append_text(at.where, len, at.base);
  return at.where.text;
}

// --- the rules of a file the door writes ----------------------------------

bool others_may_write(const struct stat& dir) { return (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// What the rules let the door write, as st shows it: a regular file, with
// one link (when links count), the door's or the directory owner's where
// others may write the directory.
bool rules_allow(const struct stat& st, Place& at, bool links_count, FileFault& fault) {
  if (!S_ISREG(st.st_mode)) {
    kind_fault(fault, file_path(at), st.st_mode, "remove it");
    return false;
  }
  if (links_count && st.st_nlink > 1) {
    Text why = "it has ";
    why += int_text(static_cast<unsigned>(st.st_nlink));
    why += " hard links, so writing it would write another file too";
    set_fault(fault, kFileAccessDenied, file_path(at), why, "remove it");
    return false;
  }
  if (others_may_write(at.dir_st) && st.st_uid != ::geteuid() && st.st_uid != at.dir_st.st_uid) {
    Text why = not_the_doors(st.st_uid, at.dir_st.st_uid);
    why += ", in a directory others may write";
    set_fault(fault, kFileAccessDenied, file_path(at), why, "remove it");
    return false;
  }
  return true;
}

// The rules on the file opened, then its special bits taken away.
bool file_may_be_written(int fd, Place& at, FileFault& fault) {
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    errno_fault(fault, errno, file_path(at));
    return false;
  }
  if (!rules_allow(st, at, true, fault)) return false;
  if ((st.st_mode & kSpecialBits) != 0 && ::fchmod(fd, st.st_mode & 0777) != 0) {
    Text why = "it carries a set-uid, set-gid or sticky bit that the door cannot clear (";
    why += std::strerror(errno);
    why += ")";
    set_fault(fault, kFileAccessDenied, file_path(at), why, "`chmod` it to 0644");
    return false;
  }
  return true;
}

// What stands in the file's place is looked at before it is opened:
// opening a device or a FIFO may block or act on it, and the kernel's own
// rules for another user's file (protected_regular) would say less. A link
// (one swapped in since the walk) is left to the open, which never follows
// it.
bool place_may_be_opened(Place& at, bool links_count, FileFault& fault) {
  struct stat st;
  if (::fstatat(at.dir.get(), at.base, &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(st.st_mode))
    return true;
  return rules_allow(st, at, links_count, fault);
}

void open_fault(FileFault& fault, int err, Place& at) {
  struct stat st;
  bool there = ::fstatat(at.dir.get(), at.base, &st, AT_SYMLINK_NOFOLLOW) == 0;
  if (err == EACCES || err == EPERM) {
    permission_fault(fault, err, file_path(at), there, there ? st : at.dir_st);
    return;
  }
  errno_fault(fault, err, file_path(at));
}

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_ino == b.st_ino && a.st_dev == b.st_dev;
}

void on_lock_wait_tick(int) {}

// While the door waits for a lock, an ending signal ends the blocking wait,
// and so does a tick every few hundredths of a second, so that the door can
// look at its caller's line; the wait itself stays the kernel's, in the
// order the nodes came.
class LockWaitInterrupts {
 public:
  LockWaitInterrupts() {
    host_signals_interrupt_calls(true);
    struct sigaction tick {};
    tick.sa_handler = on_lock_wait_tick;
    sigemptyset(&tick.sa_mask);
    ::sigaction(SIGALRM, &tick, &saved_action_);
    constexpr itimerval kTicks{.it_interval = {.tv_sec = 0, .tv_usec = kLockWaitTickUs},
                               .it_value = {.tv_sec = 0, .tv_usec = kLockWaitTickUs}};
    ::setitimer(ITIMER_REAL, &kTicks, &saved_timer_);
  }
  LockWaitInterrupts(const LockWaitInterrupts&) = delete;
  LockWaitInterrupts& operator=(const LockWaitInterrupts&) = delete;
  ~LockWaitInterrupts() {
    ::setitimer(ITIMER_REAL, &saved_timer_, nullptr);
    ::sigaction(SIGALRM, &saved_action_, nullptr);
    host_signals_interrupt_calls(false);
  }

 private:
  static constexpr long kLockWaitTickUs = 25'000;
  struct sigaction saved_action_ {};
  itimerval saved_timer_{};
};

// What ends a lock wait besides the lock: an ending signal, or the caller
// gone (which the door's check, given the lines' news, acts on).
void look_up_from_the_lock_wait() {
  host_check_signal();
  if (FileWaitCheck check = file_wait_check()) {
    host_wait_input(-1, true, 0);
    check();
  }
}

// Waits for the exclusive lock on the whole file; an ending signal or the
// caller's hang-up ends the door at once. A file system without record
// locks (ENOLCK) still gets its page: a single node, as before.
bool lock_whole_file(int fd, Place& at, FileFault& fault) {
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  if (::fcntl(fd, F_SETLK, &lk) == 0) return true;
  LockWaitInterrupts interrupts;
  for (;;) {
    look_up_from_the_lock_wait();
    if (::fcntl(fd, F_SETLKW, &lk) == 0) return true;
    if (errno == EINTR) continue;
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return true;
    errno_fault(fault, errno, file_path(at));
    return false;
  }
}

int flags_for(FileUse use) {
  switch (use) {
    case FileUse::Read: return O_RDONLY;
    case FileUse::Create: return O_WRONLY | O_CREAT;
    case FileUse::Append:
    case FileUse::AppendLocked: return O_WRONLY | O_CREAT | O_APPEND;
    case FileUse::UpdateLocked: return O_RDWR;
  }
  return O_RDONLY;
}

enum class Opened { Done, Failed, Again };

// One attempt: the walk, the look at what is there, the open, the rules.
// Again when the name changed under the door (a link swapped in after the
// look, a file renamed over the one it waited for).
Opened try_open(HostPath& path, FileUse use, FileFault& fault, Descriptor& fd) {
  Place at;
  // A file made once shows a second link for a moment, under its maker's
  // lock: the links of a locked file count once the lock is had.
  const bool locked = use == FileUse::UpdateLocked || use == FileUse::AppendLocked;
  if (!walk(path, at, fault) || !place_may_be_opened(at, !locked, fault)) return Opened::Failed;
  fd.reset(::openat(at.dir.get(), at.base, flags_for(use) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                    kNewFileBits));
  if (fd.get() < 0) {
    if (errno == ELOOP) return Opened::Again;
    int err = errno;
    if (place_may_be_opened(at, !locked, fault)) open_fault(fault, err, at);
    return Opened::Failed;
  }
  if (locked) {
    struct stat held, now;
    if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode)) {
      file_may_be_written(fd.get(), at, fault);
      return Opened::Failed;
    }
    if (!lock_whole_file(fd.get(), at, fault)) return Opened::Failed;
    // The node before may have renamed a new file over the one waited on:
    // then the lock is on a file that nobody reads any more.
    if (::fstatat(at.dir.get(), at.base, &now, AT_SYMLINK_NOFOLLOW) != 0 || !same_file(now, held))
      return Opened::Again;
  }
  if (!file_may_be_written(fd.get(), at, fault)) return Opened::Failed;
  if (use == FileUse::Create && ::ftruncate(fd.get(), 0) != 0) {
    open_fault(fault, errno, at);
    return Opened::Failed;
  }
  std::strcpy(path.text, file_path(at));
  return Opened::Done;
}

// The path as the sysop finds it: a relative one under the working directory.
void absolute_path(const HostPath& path, HostPath& out) {
  std::size_t len = 0;
  out.text[0] = '\0';
  if (path.text[0] != '/' && ::getcwd(out.text, sizeof out.text - 1) != nullptr) {
    len = std::strlen(out.text);
    if (len > 1) append_text(out, len, "/");
  }
  if (!append_text(out, len, path.text)) std::strcpy(out.text, path.text);
}

int open_for_reading(HostPath& path, FileFault& fault) {
  HostPath where;
  absolute_path(path, where);
  Descriptor fd(::open(path.text, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st;
  if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) {
    int err = errno;
    if ((err == EACCES || err == EPERM) && ::stat(path.text, &st) == 0)
      permission_fault(fault, err, where.text, true, st);
    else
      errno_fault(fault, err, where.text);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    kind_fault(fault, where.text, st.st_mode, "put the file itself there");
    return -1;
  }
  path = where;
  return fd.release();
}

// --- files put in place whole -----------------------------------------------

// A new file beside the one at `at`, under a name no other process uses.
struct Beside {
  Place& at;
  char name[sizeof Place::base + 16] = "";
  Descriptor fd;

  explicit Beside(Place& place) : at(place) {}
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;
  ~Beside() {
    if (name[0] != '\0') ::unlinkat(at.dir.get(), name, 0);
  }

  bool make(unsigned mode, FileFault& fault) {
    int err = EEXIST;
    for (unsigned tries = 0; tries < 100 && err == EEXIST; ++tries) {
      std::uint64_t salt = host_monotonic_ns() ^ (static_cast<std::uint64_t>(::getpid()) << 20);
      std::snprintf(name, sizeof name, "%s.%06llx", at.base,
                    static_cast<unsigned long long>((salt + tries * 7919) & 0xffffff));
      fd.reset(
          ::openat(at.dir.get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
      err = fd.get() >= 0 ? 0 : errno;
    }
    if (err != 0) {
      name[0] = '\0';
      open_fault(fault, err, at);
      return false;
    }
    if (::fchmod(fd.get(), static_cast<mode_t>(mode & 0777)) != 0) {
      errno_fault(fault, errno, file_path(at));
      return false;
    }
    return true;
  }

  bool fill(const void* data, std::size_t size, FileFault& fault) {
    bool ok = disk_write_all(fd.get(), data, size) && ::fsync(fd.get()) == 0;
    int err = errno;
    if (ok) return true;
    errno_fault(fault, err, file_path(at));
    fault.code = kDiskWriteError;
    return false;
  }

  // The name given up once the file is in place under its own.
  void placed() { name[0] = '\0'; }
};

// The temporary file renamed over the file's name, which it replaces.
bool rename_into_place(Beside& tmp, Place& at, FileFault& fault) {
  if (::renameat(at.dir.get(), tmp.name, at.dir.get(), at.base) != 0) {
    errno_fault(fault, errno, file_path(at));
    fault.code = kDiskWriteError;
    return false;
  }
  tmp.placed();
  return true;
}

unsigned new_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return kNewFileBits & ~static_cast<unsigned>(mask);
}

class HostFileOpen final : public FileHost {
 public:
  int open(HostPath& path, FileUse use, FileFault& fault) override {
    fault = FileFault{};
    if (use == FileUse::Read) return open_for_reading(path, fault);
    Descriptor fd;
    for (int tries = 0; tries < 3; ++tries) {
      switch (try_open(path, use, fault, fd)) {
        case Opened::Done: return fd.release();
        case Opened::Failed: return -1;
        case Opened::Again: break;
      }
    }
    // Links swapped in under the door, over and over.
    errno_fault(fault, ELOOP, path.text);
    return -1;
  }

  bool replace(int held, const HostPath& path, const void* data, std::size_t size,
               FileFault& fault) override {
    fault = FileFault{};
    Place at;
    struct stat st;
    if (!walk(path, at, fault)) return false;
    if (::fstat(held, &st) != 0) {
      errno_fault(fault, errno, file_path(at));
      return false;
    }
    Beside tmp(at);
    if (!tmp.make(st.st_mode & 0777, fault) || !tmp.fill(data, size, fault)) return false;
    return rename_into_place(tmp, at, fault);
  }

  bool create_once(const HostPath& path, const void* data, std::size_t size,
                   FileFault& fault) override {
    fault = FileFault{};
    Place at;
    if (!walk(path, at, fault)) return false;
    Beside tmp(at);
    if (!tmp.make(new_file_mode(), fault)) return false;
    // Locked while it has two names: a node that opens it meanwhile waits
    // for the lock, and then finds it with one link.
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    (void)::fcntl(tmp.fd.get(), F_SETLK, &lk);
    if (!tmp.fill(data, size, fault)) return false;
    // A link, unlike a rename, never replaces a file that another node made.
    if (::linkat(at.dir.get(), tmp.name, at.dir.get(), at.base, 0) == 0 || errno == EEXIST)
      return true;  // the temporary name goes with tmp
    // A file system without hard links: the rename, as on a single node.
    return rename_into_place(tmp, at, fault);
  }

  void explain(int err, const HostPath& path, FileFault& fault) override {
    fault = FileFault{};
    HostPath where;
    absolute_path(path, where);
    errno_fault(fault, err, where.text);
  }
};

}  // namespace

FileHost& host_file_open() {
  static HostFileOpen host;
  return host;
}
