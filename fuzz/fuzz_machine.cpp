/*
 * Runs one fuzz input through a parser on a simulated PC and aborts on an ending that is not
 * expected. The input arrives as a file in a temporary directory, as keys or as arguments, so a
 * target loads it first and starts the parser afterwards. run_reader hands the reader a path to
 * that directory, while run_parser makes it the current one. Both share a single machine, built at
 * first use, and sort the Halt they catch into expected stops and findings.
 */
#include "fuzz_machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/door_context.h"
#include "door/exit_status.h"
#include "platform/host/host_file_open.h"
#include "platform/pc/pc.h"
#include "platform/pc/runtime.h"
#include "platform/pc/text_screen.h"

namespace {

constexpr int kKeysUsedUp = 250;  // the halt that ends a run out of keys

// Keeps a pointer into the loaded bytes, not a copy, so they must outlive the run; load also
// rewinds to the first key.
class FuzzKeyboard : public Keyboard {
 public:
  bool key_pressed() override { return pos_ < len_; }
  bool key_waiting() override { return pos_ < len_; }
  std::uint8_t read_key() override {
    if (pos_ >= len_) halt(kKeysUsedUp);
    return keys_[pos_++];
  }
  // A wait with nothing more to come would last for ever.
  unsigned idle_key_tests(unsigned) override {
    if (pos_ >= len_) halt(kKeysUsedUp);
    return 1;
  }
  void load(const std::uint8_t* data, std::size_t size) {
    keys_ = data;
    len_ = size;
    pos_ = 0;
  }

 private:
  const std::uint8_t* keys_ = nullptr;
  std::size_t len_ = 0, pos_ = 0;
};

class InstantClock : public Clock {
 public:
  // The date stands still, so the same input gives the same run, while fine_ticks grows by one per
  // call and lets a loop that waits for it to advance finish.
  DateTime now() override { return {1994, 4, 2, 14, 20, 0, 0}; }
  void pause_ms(unsigned) override {}
  std::uint64_t fine_ticks() override { return ++ticks_; }

 private:
  std::uint64_t ticks_ = 0;
};

class FuzzProcess : public Process {
 public:
  int run_program(std::string_view, std::string_view, ProgramStdio,
                  std::span<const ProgramVar>) override {
    std::abort();
  }
  bool get_env(std::string_view, Text&) override { return false; }
  int arg_count() override { return count_; }
  Text arg(int index) override {
    // Arguments count from 1; index 0 or one past the last gives an empty Text.
    if (index < 1 || index > count_) return Text();
    return Text(
        std::string_view(reinterpret_cast<const char*>(starts_[index - 1]), lengths_[index - 1]));
  }
  // Only small handles are open here, as a BBS hands the door one.
  bool lend_line(int, std::int32_t handle) override { return handle >= 0 && handle < 8; }
  void lend_stdio_line(int) override {}
  void load(const std::uint8_t* data, std::size_t size) {
    count_ = 0;
    std::size_t start = 0;
    // Going on to i == size treats the end of the input as a closing NUL. With the bytes a, NUL,
    // b, i = 1 closes "a" and i = 3 closes "b". Empty input gives one empty argument, and whatever
    // follows the 64th argument is dropped.
    for (std::size_t i = 0; i <= size && count_ < kMaxArgs; ++i) {
      if (i < size && data[i] != 0) continue;
      starts_[count_] = data + start;
      lengths_[count_++] = i - start;
      start = i + 1;
    }
  }

 private:
  static constexpr int kMaxArgs = 64;
  const std::uint8_t* starts_[kMaxArgs] = {};
  std::size_t lengths_[kMaxArgs] = {};
  int count_ = 0;
};

class NoFossil : public Fossil {
 public:
  void int14(Regs&) override { std::abort(); }
};

struct FuzzMachine {
  TextScreen screen;
  FuzzKeyboard keyboard;
  InstantClock clock;
  FuzzProcess process;
  NoFossil fossil;
  // Holds the addresses of the members above, so it is declared after them and the whole object
  // has to stay where it was built.
  Pc machine{&screen, nullptr, &keyboard, &clock, &process, &fossil};
  char dir[64] = "";
  char file[128] = "";

  // Every run rewrites the drop file, so a memory file system (/dev/shm)
  // is used where there is one: on a disk the fuzzing runs ten times slower.
  FuzzMachine() {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::snprintf(dir, sizeof dir, "%s/tindrel-fuzz-XXXXXX", base);
    if (!mkdtemp(dir)) std::abort();
    install_pc(&machine);
    install_file_host(&host_file_open());
  }
  ~FuzzMachine() {
    // The parsers' own files (counter.dat, ...) go with the directory.
    if (DIR* d = ::opendir(dir)) {
      while (dirent* e = ::readdir(d))
        if (e->d_name[0] != '.') ::unlinkat(::dirfd(d), e->d_name, 0);
      ::closedir(d);
    }
    ::rmdir(dir);
  }
};

FuzzMachine& machine() {
  // Built on the first call and destroyed at normal exit, which removes the directory.
  static FuzzMachine m;
  return m;
}

void write_drop_file(const char* path, const std::uint8_t* data, std::size_t size) {
  // O_TRUNC keeps the tail of a longer earlier input out of this one.
  int fd = ::open(path, O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped.
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

[[noreturn]] void unexpected_halt(const Halt& h) {
  std::fprintf(stderr, "unexpected halt %d (runtime error %d) at %.*s\n", h.code,
               h.runtime_error ? 1 : 0, static_cast<int>(h.place.size()), h.place.chars);
  std::abort();
}

}  // namespace

void run_reader(const std::uint8_t* data, std::size_t size, const char* file_name,
                DropReader reader, DropKind kind) {
  FuzzMachine& m = machine();
  std::snprintf(m.file, sizeof m.file, "%s/%s", m.dir, file_name);
  write_drop_file(m.file, data, size);

  DropSource from;
  from.drop_path = m.dir;
  from.drop_path += "/";
  // The first byte also picks the settings a reader consults, so both
  // branches of them get explored.
  if (size > 0) from.color1_mode = data[0] & 1;

  // After an accepted halt this is still the default record, and the length check below runs on
  // that.
  CallerRecord caller;
  try {
    caller = reader(from);
  } catch (const Halt& h) {
    // Runtime error 100 passes for a 127-byte record file but is a finding at 128 bytes.
    bool short_record =
        kind == DropKind::Record128 && size < 128 && h.runtime_error && h.code == 100;
    bool damaged = kind != DropKind::Record128 && !h.runtime_error && h.code == kExitNoDropFile;
    bool refused =
        kind == DropKind::TextWithRefusals && !h.runtime_error && h.code == kExitNoCallerLine;
    if (!short_record && !damaged && !refused) unexpected_halt(h);
  }
  if (caller.first_name.size() > 30 || caller.last_name.size() > 30) std::abort();
}

void write_fuzz_file(const char* name, const std::uint8_t* data, std::size_t size) {
  FuzzMachine& m = machine();
  std::snprintf(m.file, sizeof m.file, "%s/%s", m.dir, name);
  write_drop_file(m.file, data, size);
}

long fuzz_file_size(const char* name) {
  char path[256];
  std::snprintf(path, sizeof path, "%s/%s", machine().dir, name);
  struct stat st;
  return ::stat(path, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

namespace {

void run_in_door_directory(void (*parser)(), bool (*allowed)(const Halt& h)) {
  // The context is global, so it is reset to keep one input's state from leaking into the next
  // run.
  door = DoorContext{};
  door.local_mode = 1;
  door.status_line_enabled = 0;
  try {
    parser();
  } catch (const Halt& h) {
    // Tested before allowed is asked, so a target that allows no halt may still run out of keys. A
    // runtime error numbered 250 does not pass here.
    if (h.code == kKeysUsedUp && !h.runtime_error) return;
    if (!allowed(h)) unexpected_halt(h);
  }
}

}  // namespace

void run_parser(void (*parser)(), bool (*allowed)(const Halt& h)) {
  // The door's own files are named relative to the current directory; the
  // fuzzer's corpus and findings are relative to the one it was started in.
  int started_in = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (started_in < 0 || ::chdir(machine().dir) != 0) std::abort();
  // Expected halts are caught inside this call, so the return to the starting directory below is
  // reached after them too.
  run_in_door_directory(parser, allowed);
  if (::fchdir(started_in) != 0) std::abort();
  ::close(started_in);
}

void load_keys(const std::uint8_t* data, std::size_t size) { machine().keyboard.load(data, size); }

void load_arguments(const std::uint8_t* data, std::size_t size) {
  // The arguments point into data, which must stay valid until the parser has run.
  machine().process.load(data, size);
}
