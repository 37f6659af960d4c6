#include "platform/pc/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/pc/runtime.h"

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool same_name_ignoring_case(const char* a, std::string_view b) {
  std::size_t n = std::strlen(a);
  if (n != b.size()) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

struct PathBuilder {
  HostPath& out;
  std::size_t len = 0;
  bool ok = true;

  void append(std::string_view s) {
    if (len + s.size() + 1 > sizeof(out.text)) {
      ok = false;
      return;
    }
    std::memcpy(out.text + len, s.data(), s.size());
    len += s.size();
    out.text[len] = '\0';
  }
};

// Looks for a directory entry matching name case-insensitively; reads the
// directory with a buffer on the stack so no heap is taken.
bool find_entry_ignoring_case(const char* dir, std::string_view name, char* found,
                              std::size_t cap) {
  int fd = ::open(dir[0] ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  alignas(8) char buf[4096];
  bool hit = false;
  for (;;) {
    long n = ::syscall(SYS_getdents64, fd, buf, sizeof(buf));
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      auto* d = reinterpret_cast<struct dirent64*>(buf + off);
      off += d->d_reclen;
      if (same_name_ignoring_case(d->d_name, name) && std::strlen(d->d_name) < cap) {
        std::strcpy(found, d->d_name);
        hit = true;
        break;
      }
    }
    if (hit) break;
  }
  ::close(fd);
  return hit;
}

bool exists(const char* path) {
  struct stat st;
  return ::lstat(path, &st) == 0;
}

int open_error_code(int err) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:
    case EROFS: return kFileAccessDenied;
    case ENOSPC:
    case EDQUOT: return kDiskWriteError;
    default: return kFileNotFound;
  }
}

DiskWriter host_disk_writer;
DiskWriter* installed_disk_writer = &host_disk_writer;

// All of it, or false (errno tells why).
bool write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    long n = disk_writer().write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

void read_exact(int fd, void* record, std::size_t size, std::string_view name) {
  if (fd < 0) runtime_error(kFileNotOpen, "record read", name);
  std::size_t got = 0;
  auto* out = static_cast<std::uint8_t*>(record);
  while (got < size) {
    ssize_t n = ::read(fd, out + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) runtime_error(kDiskReadError, "record read", name);
    got += static_cast<std::size_t>(n);
  }
}

// Waits for the exclusive lock on the whole file. A file system without
// record locks (ENOLCK) still gets its page: a single node, as before.
void lock_whole_file(int fd, std::string_view name) {
  struct flock lk {};
  lk.l_type = F_WRLCK;
  lk.l_whence = SEEK_SET;
  while (::fcntl(fd, F_SETLKW, &lk) != 0) {
    if (errno == EINTR) continue;
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) return;
    runtime_error(kFileAccessDenied, "file lock", name);
  }
}

// The door writes its files in a directory that other users may write too
// (a shared-user set-up): a link there is followed only when the door's
// user or the directory's owner made it, as the kernel's protected_symlinks
// rule has it, whatever the kernel's setting. A link is looked at through a
// descriptor of its own, so the owner checked and the target read are of
// one link even if the name is swapped meanwhile.
enum class LinkCheck { Plain, Trusted, Untrusted, Unreadable };

LinkCheck look_at_link(const HostPath& p, HostPath& target) {
  char dir[sizeof(p.text)];
  const char* slash = std::strrchr(p.text, '/');
  std::size_t dir_len = slash != nullptr ? static_cast<std::size_t>(slash - p.text) : 0;
  if (slash == p.text) dir_len = 1;  // a name in /
  std::memcpy(dir, dir_len > 0 ? p.text : ".", dir_len > 0 ? dir_len : 1);
  dir[dir_len > 0 ? dir_len : 1] = '\0';
  const char* base = slash != nullptr ? slash + 1 : p.text;

  int dir_fd = ::open(dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return LinkCheck::Plain;  // the open itself says why
  int link_fd = ::openat(dir_fd, base, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat folder, link;
  LinkCheck check = LinkCheck::Plain;
  if (link_fd >= 0 && ::fstat(link_fd, &link) == 0 && S_ISLNK(link.st_mode)) {
    check = ::fstat(dir_fd, &folder) == 0 &&
                    (link.st_uid == ::geteuid() || link.st_uid == folder.st_uid)
                ? LinkCheck::Trusted
                : LinkCheck::Untrusted;
  }
  if (check == LinkCheck::Trusted) {
    char to[sizeof(p.text)];
    ssize_t n = ::readlinkat(link_fd, "", to, sizeof(to) - 1);
    std::size_t keep = n > 0 && to[0] == '/' ? 0 : std::strlen(dir) + 1;
    if (n <= 0 || keep + static_cast<std::size_t>(n) + 1 > sizeof(target.text)) {
      check = LinkCheck::Unreadable;
    } else {
      to[n] = '\0';
      target.text[0] = '\0';
      if (keep > 0) {
        std::memcpy(target.text, dir, keep - 1);
        target.text[keep - 1] = '/';
      }
      std::memcpy(target.text + keep, to, static_cast<std::size_t>(n) + 1);
    }
  }
  if (link_fd >= 0) ::close(link_fd);
  ::close(dir_fd);
  return check;
}

// p's last component followed through trusted links to what they name
// (which need not exist yet), so that the file is written there and the
// links stay. A link another user planted is a runtime error 5 stop that
// says so; a chain too long or unreadable is false.
bool follow_trusted_links(HostPath& p, std::string_view place, std::string_view name) {
  for (int hops = 0; hops < 40; ++hops) {
    HostPath target;
    switch (look_at_link(p, target)) {
      case LinkCheck::Plain: return true;
      case LinkCheck::Unreadable: return false;
      case LinkCheck::Untrusted: {
        CountedText<80> why = place;
        why += " (a link another user owns)";
        runtime_error(kFileAccessDenied, why, name);
      }
      case LinkCheck::Trusted: p = target; break;
    }
  }
  return false;
}

// What the door creates is for others to read, never to write: these bits
// less what the umask takes away. A file that exists keeps the sysop's mode.
constexpr unsigned kNewFileBits = 0644;

// Opens the file that p names once trusted links are followed, never
// through a link: should the name become a link between the look and the
// open, the open fails and the name is looked at again. p is left naming
// the file opened.
int open_not_through_links(HostPath& p, int flags, std::string_view place, std::string_view name) {
  for (int tries = 0; tries < 3; ++tries) {
    if (!follow_trusted_links(p, place, name)) {
      errno = ELOOP;
      return -1;
    }
    int fd = ::open(p.text, flags | O_NOFOLLOW | O_CLOEXEC, kNewFileBits);
    if (fd >= 0 || errno != ELOOP) return fd;
  }
  return -1;
}

// The mode a file written beside its target is given: the kernel's open
// would take the umask away itself, this one is set on the file as it is.
unsigned new_file_mode() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return kNewFileBits & ~static_cast<unsigned>(mask);
}

// Writes the data to a new file beside target under a name that no other
// process uses, with the given mode, and puts that name in tmp. Runtime
// error 101 when it cannot (naming the file as the door knows it); nothing
// is left behind then.
void write_beside(const HostPath& target, const void* data, std::size_t size, unsigned mode,
                  HostPath& tmp, std::string_view name) {
  std::size_t n = std::strlen(target.text);
  if (n + 8 > sizeof(tmp.text)) runtime_error(kPathNotFound, "file replace", name);
  std::memcpy(tmp.text, target.text, n);
  std::memcpy(tmp.text + n, ".XXXXXX", 8);
  int fd = ::mkostemp(tmp.text, O_CLOEXEC);
  if (fd < 0) runtime_error(open_error_code(errno), "file replace", name);
  bool ok =
      ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && write_all(fd, data, size) && ::fsync(fd) == 0;
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(tmp.text);
    runtime_error(kDiskWriteError, "file replace", name);
  }
}

}  // namespace

long DiskWriter::write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

DiskWriter& disk_writer() { return *installed_disk_writer; }

void install_disk_writer(DiskWriter* writer) {
  installed_disk_writer = writer != nullptr ? writer : &host_disk_writer;
}

namespace {

// The descriptor of an existing regular file, or -1. Non-blocking, so that a
// FIFO in place of a file cannot hang the open; only regular files are read
// (a device would never end).
int open_for_reading(std::string_view dos_name) {
  HostPath p;
  if (!resolve_dos_name(dos_name, p)) return -1;
  int fd = ::open(p.text, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool resolve_dos_name(std::string_view name, HostPath& out) {
  PathBuilder b{out};
  out.text[0] = '\0';
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    char var[] = "TINDREL_DRIVE_X";
    var[sizeof(var) - 2] = static_cast<char>(name[0] & ~0x20);
    const char* base = std::getenv(var);
    b.append(base && *base ? base : "/");
    if (b.len > 1 && out.text[b.len - 1] != '/') b.append("/");
    name.remove_prefix(2);
    while (!name.empty() && is_separator(name[0])) name.remove_prefix(1);
  } else if (!name.empty() && is_separator(name[0])) {
    b.append("/");
    while (!name.empty() && is_separator(name[0])) name.remove_prefix(1);
  }

  bool resolved = true;
  while (!name.empty()) {
    std::size_t end = 0;
    while (end < name.size() && !is_separator(name[end])) ++end;
    std::string_view part = name.substr(0, end);
    name.remove_prefix(end);
    while (!name.empty() && is_separator(name[0])) name.remove_prefix(1);
    bool last = name.empty();
    if (part.empty()) continue;

    std::size_t dir_len = b.len;
    b.append(part);
    if (!b.ok) return false;
    if (!exists(out.text) && resolved) {
      out.text[dir_len] = '\0';
      char found[256];
      if (find_entry_ignoring_case(out.text, part, found, sizeof(found))) {
        b.len = dir_len;
        b.append(found);
      } else {
        out.text[dir_len] = '\0';
        b.len = dir_len;
        b.append(part);
        if (!last) resolved = false;
      }
    }
    if (!last) b.append("/");
  }
  if (b.len == 0) b.append(".");
  return resolved && b.ok;
}

bool dos_file_exists(std::string_view dos_name) {
  HostPath p;
  if (!resolve_dos_name(dos_name, p)) return false;
  struct stat st;
  return ::stat(p.text, &st) == 0 && S_ISREG(st.st_mode);
}

// --- reading text ---------------------------------------------------------

bool TextReader::open(std::string_view dos_name) {
  close();
  int fd = open_for_reading(dos_name);
  if (fd < 0) return false;
  fd_ = fd;
  name_ = dos_name;
  ended_ = false;
  line_ends_ = line_number_ = 0;
  pos_ = len_ = 0;
  return true;
}

void TextReader::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int TextReader::peek_byte() {
  if (ended_ || fd_ < 0) return -1;
  if (pos_ == len_) {
    ssize_t n;
    do {
      n = ::read(fd_, buf_, sizeof(buf_));
    } while (n < 0 && errno == EINTR);
    if (n < 0) runtime_error(kDiskReadError, "text file read", name_);
    if (n == 0) {
      ended_ = true;
      return -1;
    }
    pos_ = 0;
    len_ = static_cast<int>(n);
  }
  if (buf_[pos_] == 26) {  // Ctrl-Z ends the data
    ended_ = true;
    return -1;
  }
  return buf_[pos_];
}

int TextReader::next_byte() {
  int c = peek_byte();
  if (c >= 0) ++pos_;
  return c;
}

bool TextReader::at_end() { return peek_byte() < 0; }

void TextReader::skip_line() {
  for (;;) {
    int c = next_byte();
    if (c < 0) return;
    if (c == '\n' || c == '\r') {
      ++line_ends_;
      if (c == '\r' && peek_byte() == '\n') ++pos_;
      return;
    }
  }
}

void TextReader::read_line(Text& line) {
  line.clear();
  line_number_ = line_ends_ + 1;
  for (;;) {
    int c = peek_byte();
    if (c < 0) return;
    if (c == '\r' || c == '\n') {
      skip_line();
      return;
    }
    ++pos_;
    if (line.full()) {
      skip_line();
      return;
    }
    line.push_back(static_cast<char>(c));
  }
}

TextReader::NumberRead TextReader::read_number_line(long& value) {
  value = 0;
  for (;;) {
    int c = peek_byte();
    if (c == ' ' || c == '\t') {
      ++pos_;
    } else if (c == '\r' || c == '\n') {
      skip_line();
    } else {
      if (c < 0) return NumberRead::Missing;
      break;
    }
  }
  line_number_ = line_ends_ + 1;
  CountedText<64> token;
  bool too_long = false;
  int c;
  while ((c = peek_byte()) >= 0 && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
    ++pos_;
    if (token.full()) too_long = true;
    token.push_back(static_cast<char>(c));
  }
  skip_line();
  std::string_view t = token.view();
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty() || too_long) return NumberRead::NotANumber;
  long n = 0;
  for (char d : t) {
    if (d < '0' || d > '9') return NumberRead::NotANumber;
    n = n * 10 + (d - '0');
    if (n > 32768) return NumberRead::NotANumber;
  }
  if (negative) n = -n;
  if (n > 32767) return NumberRead::NotANumber;
  value = n;
  return NumberRead::Number;
}

// --- writing text ---------------------------------------------------------

TextWriter::~TextWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void TextWriter::open_with(std::string_view dos_name, int flags) {
  if (fd_ >= 0) close();
  name_ = dos_name;
  HostPath p;
  if (!resolve_dos_name(dos_name, p)) runtime_error(kPathNotFound, "file create", name_);
  int fd = open_not_through_links(p, flags | O_WRONLY, "file create", name_);
  if (fd < 0) runtime_error(open_error_code(errno), "file create", name_);
  fd_ = fd;
  len_ = 0;
  entry_start_ = -1;
}

void TextWriter::create(std::string_view dos_name) { open_with(dos_name, O_CREAT | O_TRUNC); }

void TextWriter::append(std::string_view dos_name) { open_with(dos_name, O_CREAT | O_APPEND); }

void TextWriter::append_whole(std::string_view dos_name) {
  append(dos_name);
  lock_whole_file(fd_, name_);
  struct stat st;
  if (::fstat(fd_, &st) != 0) runtime_error(kDiskReadError, "file append", name_);
  entry_start_ = static_cast<long>(st.st_size);
}

void TextWriter::fail_write() {
  len_ = 0;
  // What part of the entry reached the disk is taken back, so the next
  // entry follows a whole one.
  if (entry_start_ >= 0) {
    int ignored = ::ftruncate(fd_, entry_start_);  // nothing more to be done if even this fails
    (void)ignored;
  }
  runtime_error(kDiskWriteError, "file write", name_);
}

void TextWriter::flush() {
  if (!write_all(fd_, buf_, static_cast<std::size_t>(len_))) fail_write();
  len_ = 0;
}

void TextWriter::write(std::string_view text) {
  if (fd_ < 0) runtime_error(kFileNotOpen, "file write", name_);
  for (char c : text) {
    if (len_ == static_cast<int>(sizeof(buf_))) flush();
    buf_[len_++] = static_cast<std::uint8_t>(c);
  }
}

void TextWriter::write_line(std::string_view text) {
  write(text);
  write("\r\n");
}

void TextWriter::close() {
  if (fd_ < 0) return;
  int fd = fd_;
  try {
    flush();
    // A network file system may report a full disk only here.
    if (entry_start_ >= 0 && ::fsync(fd) != 0 && errno != EINVAL) fail_write();
  } catch (const Halt&) {
    ::close(fd);
    fd_ = -1;
    throw;
  }
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) runtime_error(kDiskWriteError, "file close", name_);
}

// --- binary records -------------------------------------------------------

bool RecordFile::open(std::string_view dos_name) {
  close();
  int fd = open_for_reading(dos_name);
  if (fd < 0) return false;
  fd_ = fd;
  name_ = dos_name;
  return true;
}

void RecordFile::read_record(void* record, std::size_t size) {
  read_exact(fd_, record, size, name_);
}

void RecordFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// --- records shared between nodes ------------------------------------------

bool SharedRecordFile::open(std::string_view dos_name) {
  close();
  name_ = dos_name;
  if (!resolve_dos_name(dos_name, target_)) return false;
  for (;;) {
    int fd = open_not_through_links(target_, O_RDWR | O_NONBLOCK, "file open", name_);
    if (fd < 0) {
      if (errno == ENOENT) return false;
      runtime_error(errno == ENOTDIR ? kPathNotFound : kFileAccessDenied, "file open", name_);
    }
    struct stat held;
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      ::close(fd);
      runtime_error(kFileAccessDenied, "file open", name_);
    }
    lock_whole_file(fd, name_);
    // The node before us may have renamed a new file over the one we waited
    // on: then the lock is on a file that nobody reads any more.
    struct stat now;
    if (::stat(target_.text, &now) == 0 && now.st_ino == held.st_ino && now.st_dev == held.st_dev) {
      fd_ = fd;
      mode_ = held.st_mode & 07777;
      return true;
    }
    ::close(fd);
  }
}

void SharedRecordFile::read_record(void* record, std::size_t size) {
  read_exact(fd_, record, size, name_);
}

void SharedRecordFile::replace(const void* data, std::size_t size) {
  if (fd_ < 0) runtime_error(kFileNotOpen, "file replace", name_);
  HostPath tmp;
  write_beside(target_, data, size, mode_, tmp, name_);
  if (::rename(tmp.text, target_.text) != 0) {
    ::unlink(tmp.text);
    runtime_error(kDiskWriteError, "file replace", name_);
  }
}

void SharedRecordFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void create_file_once(std::string_view dos_name, const void* data, std::size_t size) {
  HostPath p;
  if (!resolve_dos_name(dos_name, p) || !follow_trusted_links(p, "file create", dos_name))
    runtime_error(kPathNotFound, "file create", dos_name);
  HostPath tmp;
  write_beside(p, data, size, new_file_mode(), tmp, dos_name);
  // A link, unlike a rename, never replaces a file that another node made.
  if (::link(tmp.text, p.text) == 0 || errno == EEXIST) {
    ::unlink(tmp.text);
    return;
  }
  // A file system without hard links: the rename, as on a single node.
  if (::rename(tmp.text, p.text) != 0) {
    ::unlink(tmp.text);
    runtime_error(kDiskWriteError, "file create", dos_name);
  }
}
