// The runtime's halt, the exit-procedure chain and the runtime error stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/pc/runtime.h"

namespace {

std::string ran;  // the procedures in the order they ran

// Exit procedures written the way the door's units write theirs: each keeps
// the procedure it replaced and puts it back when it runs. Then it may halt
// inside the chain, or leave a further procedure behind, which runs next.
enum class Then { Return, Halt, InstallAnother };

template <char Name, Then then = Then::Return>
struct Proc {
  static inline ExitProc saved = nullptr;
  static void install() {
    saved = exit_proc;
    exit_proc = run;
  }
  static void run() {
    ran += Name;
    exit_proc = saved;
    if constexpr (then == Then::Halt) halt(7);
    if constexpr (then == Then::InstallAnother) Proc<'L'>::install();
  }
};

class RuntimeTest : public ::testing::Test {
 protected:
  RuntimeTest() {
    exit_proc = nullptr;
    ran.clear();
  }
  ~RuntimeTest() override { exit_proc = nullptr; }
};

TEST_F(RuntimeTest, ExitChainRunsTheLatestFirstAndEndsEmpty) {
  struct Case {
    std::vector<void (*)()> installs;  // in the order of the start-ups
    const char* ran;
  };
  const Case kCases[] = {
      {{}, ""},
      {{Proc<'A'>::install}, "A"},
      {{Proc<'A'>::install, Proc<'B'>::install, Proc<'C'>::install}, "CBA"},
      {{Proc<'A'>::install, Proc<'H', Then::Halt>::install, Proc<'C'>::install}, "CHA"},
      {{Proc<'A'>::install, Proc<'I', Then::InstallAnother>::install}, "ILA"},
  };
  for (const Case& c : kCases) {
    exit_proc = nullptr;
    ran.clear();
    for (auto install : c.installs) install();
    run_exit_chain();
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(exit_proc, nullptr) << c.ran;
    run_exit_chain();  // a second run finds nothing to do
    EXPECT_EQ(ran, c.ran);
  }
}

TEST_F(RuntimeTest, HaltAndRuntimeErrorCarryTheirCodeAndPlace) {
  struct Case {
    void (*stop)();
    int code;
    bool runtime_error;
    const char* place;
  };
  const Case kCases[] = {
      {[] { halt(0); }, 0, false, ""},
      {[] { halt(1); }, 1, false, ""},
      {[] { halt(129); }, 129, false, ""},
      {[] { runtime_error(kFileNotFound, "counter.dat open"); }, 2, true, "counter.dat open"},
      {[] { runtime_error(kDiskWriteError, "file write"); }, 101, true, "file write"},
      {[] { runtime_error(kHeapOverflow, ""); }, 203, true, ""},
  };
  for (const Case& c : kCases) {
    Proc<'A'>::install();
    try {
      c.stop();
      ADD_FAILURE() << "no halt for code " << c.code;
    } catch (const Halt& h) {
      EXPECT_EQ(h.code, c.code);
      EXPECT_EQ(h.runtime_error, c.runtime_error) << c.code;
      EXPECT_EQ(h.place, c.place) << c.code;
    }
    EXPECT_EQ(exit_proc, Proc<'A'>::run) << "a halt leaves the chain to main";
    exit_proc = nullptr;
  }
}

TEST_F(RuntimeTest, RuntimeErrorMessage) {
  struct Case {
    int code;
    std::string place;
    std::string file;
    std::string message;
  };
  const Case kCases[] = {
      {.code = 2,
       .place = "counter.dat open",
       .file = "",
       .message = "Runtime error 2 at counter.dat open."},
      {.code = 106,
       .place = "text file number read",
       .file = "",
       .message = "Runtime error 106 at text file number read."},
      {.code = 5,
       .place = "file open",
       .file = "counter.dat",
       .message = "Runtime error 5 at file open: counter.dat."},
      {.code = 203, .place = "", .file = "", .message = "Runtime error 203 at ."},
      // A place is kept to its first 80 characters.
      {.code = 100,
       .place = std::string(90, 'p'),
       .file = "",
       .message = "Runtime error 100 at " + std::string(80, 'p') + "."},
  };
  for (const Case& c : kCases) {
    try {
      runtime_error(c.code, c.place, c.file);
    } catch (const Halt& h) {
      EXPECT_EQ(runtime_error_message(h), c.message);
    }
  }
}

}  // namespace
