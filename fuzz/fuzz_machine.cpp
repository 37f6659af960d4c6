#include "fuzz_machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/door_context.h"
#include "platform/pc/pc.h"
#include "platform/pc/runtime.h"
#include "platform/pc/text_screen.h"

namespace {

class NoKeyboard : public Keyboard {
 public:
  bool key_pressed() override { return false; }
  std::uint8_t read_key() override { std::abort(); }  // a reader never waits for a key
};

class InstantClock : public Clock {
 public:
  DateTime now() override { return {1994, 4, 2, 14, 20, 0, 0}; }
  void pause_ms(unsigned) override {}
  std::uint64_t fine_ticks() override { return ++ticks_; }

 private:
  std::uint64_t ticks_ = 0;
};

class NoProcess : public Process {
 public:
  int run_program(std::string_view, std::string_view) override { std::abort(); }
  bool get_env(std::string_view, Text&) override { return false; }
  int arg_count() override { return 0; }
  Text arg(int) override { return Text(); }
};

class NoFossil : public Fossil {
 public:
  void int14(Regs&) override { std::abort(); }
};

struct FuzzMachine {
  TextScreen screen;
  NoKeyboard keyboard;
  InstantClock clock;
  NoProcess process;
  NoFossil fossil;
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
  }
  ~FuzzMachine() {
    if (file[0]) ::unlink(file);
    ::rmdir(dir);
  }
};

FuzzMachine& machine() {
  static FuzzMachine m;
  return m;
}

void write_drop_file(const char* path, const std::uint8_t* data, std::size_t size) {
  int fd = ::open(path, O_CREAT | O_TRUNC | O_WRONLY, 0644);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

void run_reader(const std::uint8_t* data, std::size_t size, const char* file_name, void (*reader)(),
                DropKind kind) {
  FuzzMachine& m = machine();
  std::snprintf(m.file, sizeof m.file, "%s/%s", m.dir, file_name);
  write_drop_file(m.file, data, size);

  door = DoorContext{};
  door.drop_path = m.dir;
  door.drop_path += "/";
  // The first byte also picks the context flags a reader consults, so both
  // branches of them get explored.
  if (size > 0) door.color1_mode = data[0] & 1;

  try {
    reader();
  } catch (const Halt& h) {
    bool short_record = kind == DropKind::Record128 && size < 128 && h.runtime_error && h.code == 100;
    if (!short_record) {
      std::fprintf(stderr, "unexpected halt %d (runtime error %d) at %.*s\n", h.code,
                   h.runtime_error ? 1 : 0, static_cast<int>(h.place.size()), h.place.chars);
      std::abort();
    }
  }
  if (door.user_first_name.size() > 30 || door.user_last_name.size() > 30) std::abort();
}
