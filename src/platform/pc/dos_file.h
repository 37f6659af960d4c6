// DOS-style files on the host file system.
//
// Names: "\" and "/" both separate; a component that does not exist as
// written is matched case-insensitively in its directory (BBS packages on
// Linux write DOOR.SYS as well as door.sys); a drive prefix X: maps to the
// directory in TINDREL_DRIVE_X, or to "/". A name that does not exist at all
// keeps its last component as written, so a new file gets the name asked for.
//
// Text lines end at CR, LF or CR LF; Ctrl-Z or the physical end ends the data
// and every line read after that is empty. Only the first 255 characters of a
// line are stored; the rest of it is skipped.
//
// Failures where no handling is given are runtime error stops with the
// classic numbers (runtime.h), naming the file as the door asked for it
// ("Runtime error 5 at file open: counter.dat."). Opening for reading
// reports failure instead, so that a caller with its own message can give it.
//
// Opening is the host's (FileHost, platform/host/host_file_open.h): what
// the door writes is a regular file of its own, reached by no link another
// user planted, and a failure says its cause with the file's real path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/pc/text.h"

struct HostPath {
  char text[1024];
};

// False when a directory on the way does not exist (or the name is too long);
// out then holds the name as far as it got.
bool resolve_dos_name(std::string_view dos_name, HostPath& out);

// How the door means to use a file it opens.
enum class FileUse {
  Read,          // an existing regular file, for reading
  Create,        // made, or emptied once it passed the rules
  Append,        // made when it is not there, written at its end
  AppendLocked,  // as Append, under the lock every node takes
  UpdateLocked,  // an existing file read and replaced under that lock
};

// Why a file could not be opened or written: the classic runtime error
// number, whether the file is simply not there (a file that exists is
// never called missing), and what, where, why and what to do in words.
struct FileFault {
  int code = 0;
  bool missing = false;
  Text where;   // the real host path of what failed
  Text detail;  // "WHERE: WHY; WHAT TO DO"
};

// The host's side of the door's files. Each call either succeeds or fills
// the fault; none stops the door itself.
class FileHost {
 public:
  virtual ~FileHost() = default;
  // A descriptor of the file path names, or -1. path is left naming the
  // file as the host found it (its real path, links followed).
  virtual int open(HostPath& path, FileUse use, FileFault& fault) = 0;
  // Replaces the whole content of held's file (opened UpdateLocked): a new
  // file beside it, in held's mode less its special bits, renamed over it.
  virtual bool replace(int held, const HostPath& path, const void* data, std::size_t size,
                       FileFault& fault) = 0;
  // The file made with that content unless it is there already; it appears
  // whole or not at all.
  virtual bool create_once(const HostPath& path, const void* data, std::size_t size,
                           FileFault& fault) = 0;
  // The fault of a write or close that failed with err on the file at path.
  virtual void explain(int err, const HostPath& path, FileFault& fault) = 0;
};

FileHost& file_host();
void install_file_host(FileHost* host);

// While the door waits for another node's (or anyone's) lock on one of its
// files, the host calls this every few hundredths of a second, so that a
// caller who hangs up meanwhile ends the call at once. The door's core
// installs it once the caller's line is open; nullptr: nothing is called.
using FileWaitCheck = void (*)();
void set_file_wait_check(FileWaitCheck check);
FileWaitCheck file_wait_check();

// The one call that puts a file's bytes on the disk, behind a seam so that a
// test can make the disk fill up at a chosen byte. The host's is write(2).
class DiskWriter {
 public:
  virtual ~DiskWriter() = default;
  // As write(2): the number of bytes taken, or -1 with errno set (ENOSPC
  // when the disk is full).
  virtual long write(int fd, const void* data, std::size_t size);
};

DiskWriter& disk_writer();
// nullptr gives the host's writer back.
void install_disk_writer(DiskWriter* writer);
// All of the bytes through the disk writer, or false with errno telling
// why (ENOSPC for a write that took nothing).
bool disk_write_all(int fd, const void* data, std::size_t size);

class TextReader {
 public:
  TextReader() = default;
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader() { close(); }

  // False when the file cannot be opened for reading (missing, a directory,
  // not permitted); nothing is stopped, and failure() tells why.
  bool open(std::string_view dos_name);
  bool is_open() const { return fd_ >= 0; }
  const FileFault& failure() const { return fault_; }
  // Where the open file is on the host (its real path), for messages.
  std::string_view host_path() const { return path_.text; }
  void close();

  // One line into line (its first 255 characters). A read error stops with
  // runtime error 100.
  void read_line(Text& line);
  // Read of a number the way a text read of an integer works: blanks and line
  // ends are skipped, the following run of non-blank characters is the
  // number, and the rest of that line is skipped. It must be a decimal
  // integer (optional sign) that fits 16 bits, else NotANumber; at the end of
  // the data it is Missing. value is 0 unless the result is Number.
  enum class NumberRead { Number, NotANumber, Missing };
  NumberRead read_number_line(long& value);
  // True once the data has ended (Ctrl-Z or the end of the file).
  bool at_end();
  // The line (from 1) that the last read took its text or number from; 0
  // before the first.
  int line_number() const { return line_number_; }

 private:
  int next_byte();  // -1 at the end of the data
  int peek_byte();
  void skip_line();

  int fd_ = -1;
  Text name_;  // as opened, for the stop message
  FileFault fault_;
  HostPath path_{};
  bool ended_ = false;
  int line_ends_ = 0;  // line ends taken so far
  int line_number_ = 0;
  std::uint8_t buf_[512];
  int pos_ = 0, len_ = 0;
};

class TextWriter {
 public:
  TextWriter() = default;
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter();

  // Creates (or empties) the file; runtime error stop when it cannot.
  void create(std::string_view dos_name);
  // Opens for appending, creating the file when it does not exist.
  void append(std::string_view dos_name);
  // As append, for one entry that goes in whole or not at all: other nodes
  // appending to the file wait for it (a lock until close), and a failed
  // write cuts the file back to its size before the entry, then stops with
  // runtime error 101.
  void append_whole(std::string_view dos_name);
  void write(std::string_view text);
  void write_line(std::string_view text);  // text, CR, LF
  // Flushes and closes; a write that failed (a full disk) is runtime error 101.
  void close();

 private:
  void open_with(std::string_view dos_name, FileUse use);
  void flush();
  [[noreturn]] void fail_write(int err, std::string_view place);

  int fd_ = -1;
  Text name_;     // as opened, for the stop message
  HostPath path_;  // where it is, for the reason of a failed write
  std::uint8_t buf_[512];
  int len_ = 0;
  long entry_start_ = -1;  // append_whole: the size to cut back to
};

// A file of fixed-size binary records, read from the start.
class RecordFile {
 public:
  RecordFile() = default;
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;
  ~RecordFile() { close(); }

  // False when the file cannot be opened for reading; failure() tells why.
  bool open(std::string_view dos_name);
  const FileFault& failure() const { return fault_; }
  // Reads the next record of size bytes; a file too short for it is runtime
  // error 100 (disk read error), never a read past the end.
  void read_record(void* record, std::size_t size);
  void close();

 private:
  int fd_ = -1;
  Text name_;  // as opened, for the stop message
  FileFault fault_;
};

// A record file that the nodes of one BBS read and rewrite in turn, since
// they share the door directory. open() takes an exclusive POSIX record
// lock on it that every node takes (NFS honours it too, and the system lets
// go of a dead node's lock), so reading, updating and replacing the record
// are one step. A name that is a trusted symbolic link stands for its
// target (nodes that share one file from their own directories): the target
// is replaced and the link stays.
class SharedRecordFile {
 public:
  SharedRecordFile() = default;
  SharedRecordFile(const SharedRecordFile&) = delete;
  SharedRecordFile& operator=(const SharedRecordFile&) = delete;
  ~SharedRecordFile() { close(); }

  // Waits for the lock. False when the file does not exist; a file that the
  // door may not write (by the system or by the host's rules) is a runtime
  // error stop, so the door stops before anything is changed.
  bool open(std::string_view dos_name);
  // As RecordFile::read_record.
  void read_record(void* record, std::size_t size);
  // The whole content, replaced so that a crash or a full disk leaves the
  // old content or the new one: a new file of the old one's mode, under a
  // name of this process's own beside it, renamed over it. Runtime error 101
  // when it cannot be written; the old file is then left as it was.
  void replace(const void* data, std::size_t size);
  // Lets go of the lock.
  void close();

 private:
  int fd_ = -1;
  Text name_;  // as opened, for the stop message
  HostPath target_{};
};

// Makes the file with that content unless it exists already (another node
// may have made it a moment ago); it appears whole or not at all. Runtime
// error 101 when it cannot be written.
void create_file_once(std::string_view dos_name, const void* data, std::size_t size);

// True when the name resolves to an existing regular file.
bool dos_file_exists(std::string_view dos_name);
