/*
 * Turns DOS file names into host paths and does text and record input and output on them. A name
 * goes through resolve_dos_name() first, then to the installed FileHost, which opens the path and
 * explains failures; the reader, writer and record classes own the descriptor they get until
 * close(). An open for reading hands its failure back to the caller, while failed reads and writes
 * of data end in runtime_error(). TextWriter collects bytes in a buffer and sends them through the
 * installed DiskWriter when it is full or closed. install_file_host() has to run before the first
 * open.
 */
#include "platform/pc/dos_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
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

// Appends to a fixed-size path and keeps it NUL-terminated. A piece that does not fit with its NUL
// is left out whole and clears ok for good, so the caller can test once after several appends.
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
  // An empty dir is a relative name's first component, looked up in the current directory.
  int fd = ::open(dir[0] ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  alignas(8) char buf[4096];
  bool hit = false;
  for (;;) {
    // Zero is the end of the directory; an error also stops the search and counts as not found.
    long n = ::syscall(SYS_getdents64, fd, buf, sizeof(buf));
    if (n <= 0) break;
    for (long off = 0; off < n;) {
      auto* d = reinterpret_cast<struct dirent64*>(buf + off);
      // Entries vary in length, so the step to the next one comes from the record itself.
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
  // lstat does not follow links, so a dangling symbolic link still counts as an existing name.
  return ::lstat(path, &st) == 0;
}

// Process-wide hooks: the disk writer is never null, the file host is null until installed, and a
// null wait check means none is set.
DiskWriter host_disk_writer;
DiskWriter* installed_disk_writer = &host_disk_writer;
FileHost* installed_file_host = nullptr;
FileWaitCheck installed_wait_check = nullptr;

}  // namespace

bool disk_write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < size) {
    long n = disk_writer().write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // A write that takes nothing sets no errno, so it is given one here: callers read errno for
    // the reason, and going on would loop forever.
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

namespace {

// Fills the whole record or does not return. A short read is continued; the end of the file before
// size bytes counts as a read error, so a caller never sees a half-filled record.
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

// A name that does not resolve: a directory on the way is not there.
void unresolved_fault(const HostPath& p, FileFault& fault) {
  fault = FileFault{};
  // The host supplies the fault's words for ENOENT; the code is then set to path not found, since
  // it was a directory that was missing and not the file.
  file_host().explain(ENOENT, p, fault);
  fault.code = kPathNotFound;
}

// The descriptor of an existing regular file, or -1 with the fault; p is
// left naming it on the host.
int open_for_reading(std::string_view dos_name, HostPath& p, FileFault& fault) {
  if (!resolve_dos_name(dos_name, p)) {
    unresolved_fault(p, fault);
    return -1;
  }
  return file_host().open(p, FileUse::Read, fault);
}

}  // namespace

FileHost& file_host() {
  if (installed_file_host == nullptr) std::abort();  // the host's start-up installs it
  return *installed_file_host;
}

void install_file_host(FileHost* host) { installed_file_host = host; }

void set_file_wait_check(FileWaitCheck check) { installed_wait_check = check; }

FileWaitCheck file_wait_check() { return installed_wait_check; }

long DiskWriter::write(int fd, const void* data, std::size_t size) {
  return ::write(fd, data, size);
}

DiskWriter& disk_writer() { return *installed_disk_writer; }

void install_disk_writer(DiskWriter* writer) {
  // Null puts the system's writer back.
  installed_disk_writer = writer != nullptr ? writer : &host_disk_writer;
}

// Builds the host path component by component, taking the spelling found on disk. With
// TINDREL_DRIVE_C=/srv/c, "c:\DATA\NEW.TXT" becomes "/srv/c/data/NEW.TXT" when only "data" exists.
// A missing last component is no failure, so that a file can be created; a missing directory or a
// path that does not fit gives false.
bool resolve_dos_name(std::string_view name, HostPath& out) {
  PathBuilder b{out};
  out.text[0] = '\0';
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
    char var[] = "TINDREL_DRIVE_X";
    // The X sits just before the terminating NUL. Clearing bit 0x20 makes the letter upper case:
    // 'c' (0x63) becomes 'C' (0x43).
    var[sizeof(var) - 2] = static_cast<char>(name[0] & ~0x20);
    const char* base = std::getenv(var);
    b.append(base && *base ? base : "/");
    // A base of "/" already ends in its separator, hence the length test.
    if (b.len > 1 && out.text[b.len - 1] != '/') b.append("/");
    // Separators after the colon are dropped too, so "C:FILE" and "C:\FILE" name the same file:
    // there is no current directory per drive.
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
    // The exact spelling wins over one that differs in case. Once a directory was missing, nothing
    // below it is searched for.
    if (!exists(out.text) && resolved) {
      // Cutting the text at dir_len leaves just the directory to search, and lets the found
      // spelling replace the typed one.
      out.text[dir_len] = '\0';
      char found[256];
      if (find_entry_ignoring_case(out.text, part, found, sizeof(found))) {
        b.len = dir_len;
        b.append(found);
      } else {
        out.text[dir_len] = '\0';
        b.len = dir_len;
        // Puts the name back as typed: it is what a new file will be called, or what the fault
        // will show.
        b.append(part);
        if (!last) resolved = false;
      }
    }
    if (!last) b.append("/");
  }
  // An empty name is the current directory.
  if (b.len == 0) b.append(".");
  return resolved && b.ok;
}

bool dos_file_exists(std::string_view dos_name) {
  HostPath p;
  if (!resolve_dos_name(dos_name, p)) return false;
  struct stat st;
  // stat follows links, so a link to a regular file counts, while directories and devices do not.
  return ::stat(p.text, &st) == 0 && S_ISREG(st.st_mode);
}

// --- reading text ---------------------------------------------------------

bool TextReader::open(std::string_view dos_name) {
  close();
  int fd = open_for_reading(dos_name, path_, fault_);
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

// Gives the next byte without taking it, refilling the buffer when it is used up; -1 at the end,
// which stays the end until the next open. After a result of 0 or more, ++pos_ takes that byte.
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
      // CR LF is one line end, also when the LF is only in the next buffer, as peek_byte()
      // refills. A lone CR or LF counts as one too.
      if (c == '\r' && peek_byte() == '\n') ++pos_;
      return;
    }
  }
}

void TextReader::read_line(Text& line) {
  line.clear();
  // Taken before reading, so it is the number of the line being returned, counted from 1.
  line_number_ = line_ends_ + 1;
  for (;;) {
    int c = peek_byte();
    if (c < 0) return;
    if (c == '\r' || c == '\n') {
      skip_line();
      return;
    }
    ++pos_;
    // The line is full and one more byte came: that byte and the rest of the line are dropped, so
    // the next read starts on a fresh line.
    if (line.full()) {
      skip_line();
      return;
    }
    line.push_back(static_cast<char>(c));
  }
}

// Skips blanks and empty lines, reads one token and drops the rest of its line: "  12 abc" gives
// 12. The line is used up even when the token is no number, and value is then 0. Missing means the
// data ended before any token.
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
    // Tested at each digit, so a long token cannot overflow n. 32768 has to pass here because
    // "-32768" is in range; without the minus sign it is refused after the loop.
    if (n > 32768) return NumberRead::NotANumber;
  }
  if (negative) n = -n;
  if (n > 32767) return NumberRead::NotANumber;
  value = n;
  return NumberRead::Number;
}

// --- writing text ---------------------------------------------------------

TextWriter::~TextWriter() {
  // Buffered bytes are not written here; close() has to be called first to get them to disk and to
  // report a failure.
  if (fd_ >= 0) ::close(fd_);
}

// Returns only with the file open. A file still open is closed first, which writes out its buffer
// under its own name.
void TextWriter::open_with(std::string_view dos_name, FileUse use) {
  if (fd_ >= 0) close();
  name_ = dos_name;
  FileFault fault;
  if (!resolve_dos_name(dos_name, path_)) {
    unresolved_fault(path_, fault);
    runtime_error(fault.code, "file create", name_, fault.detail);
  }
  int fd = file_host().open(path_, use, fault);
  if (fd < 0) runtime_error(fault.code, "file create", name_, fault.detail);
  fd_ = fd;
  len_ = 0;
  entry_start_ = -1;
}

void TextWriter::create(std::string_view dos_name) { open_with(dos_name, FileUse::Create); }

void TextWriter::append(std::string_view dos_name) { open_with(dos_name, FileUse::Append); }

void TextWriter::append_whole(std::string_view dos_name) {
  open_with(dos_name, FileUse::AppendLocked);
  struct stat st;
  if (::fstat(fd_, &st) != 0) fail_write(errno, "file append");
  // The size before anything is written is where this entry starts; fail_write() cuts the file
  // back to it. -1 means that partial output stays.
  entry_start_ = static_cast<long>(st.st_size);
}

// Takes err as an argument because ftruncate may change errno. With an entry begun at 1200 and 300
// bytes of it written, the file goes back to 1200 bytes.
void TextWriter::fail_write(int err, std::string_view place) {
  // Emptied so that a later close() does not write the rest of a failed entry.
  len_ = 0;
  // What part of the entry reached the disk is taken back, so the next
  // entry follows a whole one.
  if (entry_start_ >= 0) {
    int ignored = ::ftruncate(fd_, entry_start_);  // nothing more to be done if even this fails
    (void)ignored;
  }
  FileFault fault;
  file_host().explain(err, path_, fault);
  runtime_error(kDiskWriteError, place, name_, fault.detail);
}

void TextWriter::flush() {
  if (!disk_write_all(fd_, buf_, static_cast<std::size_t>(len_))) fail_write(errno, "file write");
  len_ = 0;
}

void TextWriter::write(std::string_view text) {
  if (fd_ < 0) runtime_error(kFileNotOpen, "file write", name_);
  for (char c : text) {
    // Flushes only when another byte needs the room, so a buffer that is exactly full waits for
    // the next byte or close().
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
  // fd_ stays set during the flush, since flush() and fail_write() work on it. A whole entry is
  // also synced; EINVAL there only means that the descriptor cannot be synced.
  try {
    flush();
    // A network file system may report a full disk only here.
    if (entry_start_ >= 0 && ::fsync(fd) != 0 && errno != EINVAL) fail_write(errno, "file write");
  } catch (const Halt&) {
    ::close(fd);
    // Cleared before the rethrow, or the destructor would close the same descriptor number again.
    fd_ = -1;
    throw;
  }
  // Cleared before closing, as runtime_error() below may throw and the descriptor must not be
  // closed twice.
  fd_ = -1;
  if (::close(fd) != 0 && errno != EINTR) {
    FileFault fault;
    file_host().explain(errno, path_, fault);
    runtime_error(kDiskWriteError, "file close", name_, fault.detail);
  }
}

// --- binary records -------------------------------------------------------

bool RecordFile::open(std::string_view dos_name) {
  close();
  HostPath p;
  int fd = open_for_reading(dos_name, p, fault_);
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
  FileFault fault;
  int fd = file_host().open(target_, FileUse::UpdateLocked, fault);
  if (fd >= 0) {
    fd_ = fd;
    return true;
  }
  if (fault.missing) return false;
  runtime_error(fault.code, "file open", name_, fault.detail);
}

void SharedRecordFile::read_record(void* record, std::size_t size) {
  read_exact(fd_, record, size, name_);
}

void SharedRecordFile::replace(const void* data, std::size_t size) {
  if (fd_ < 0) runtime_error(kFileNotOpen, "file replace", name_);
  FileFault fault;
  if (!file_host().replace(fd_, target_, data, size, fault))
    runtime_error(fault.code, "file replace", name_, fault.detail);
}

void SharedRecordFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// Leaves no descriptor open: the host gets path and data in one call, and a failure ends in
// runtime_error().
void create_file_once(std::string_view dos_name, const void* data, std::size_t size) {
  HostPath p;
  FileFault fault;
  if (!resolve_dos_name(dos_name, p)) {
    unresolved_fault(p, fault);
    runtime_error(fault.code, "file create", dos_name, fault.detail);
  }
  if (!file_host().create_once(p, data, size, fault))
    runtime_error(fault.code, "file create", dos_name, fault.detail);
}
