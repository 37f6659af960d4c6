#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/host/host_process.h"
#include "support/test_pc.h"

namespace {

class HostProcessTest : public DoorTest {
 protected:
  void SetUp() override {
    write_file("args.sh", "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > out.txt\nexit 7\n");
    chmod("args.sh", 0755);
  }
};

TEST_F(HostProcessTest, ParameterIsOneArgumentOrNone) {
  char name[] = "tindrel";
  char first[] = "/N2";
  char* argv[] = {name, first, nullptr};
  HostProcess p(2, argv);
  struct Case {
    const char* param;
    const char* seen;  // the argument count, then each argument
  };
  const Case kCases[] = {
      {"", "0|"},
      {"SOUND3.WAV", "1|SOUND3.WAV|"},
      {"two words; $HOME *", "1|two words; $HOME *|"},  // no shell looks at it
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(p.run_program("ARGS.SH", c.param), 7) << c.param;
    EXPECT_EQ(file_contents("out.txt"), c.seen) << c.param;
  }
}

// The variables given reach the program in UTF-8, each byte of the PC's
// text as its glyph (none a control), in place of any of the same name;
// the rest of the door's environment is the program's as well.
TEST_F(HostProcessTest, VariablesGivenReachTheProgramInUtf8) {
  write_file("env.sh",
             "#!/bin/sh\nprintf '%s|%s|%s' \"$PAGE_A\" \"$PAGE_B\" \"$KEPT\" > env.txt\n");
  chmod("env.sh", 0755);
  setenv("PAGE_A", "the door's own", 1);
  setenv("KEPT", "kept", 1);
  char* argv[] = {nullptr};
  HostProcess p(0, argv);
  const ProgramVar vars[] = {{"PAGE_A",
                              "L\x90"
                              "E \x82\x9b $(x)"},
                             {"PAGE_B", "\x1b\x07"}};
  EXPECT_EQ(p.run_program("env.sh", "", vars), 0);
  EXPECT_EQ(file_contents("env.txt"), "L\u00c9E \u00e9\u00a2 $(x)|\u2190\u2022|kept");
  EXPECT_EQ(p.run_program("env.sh", ""), 0);
  EXPECT_EQ(file_contents("env.txt"), "the door's own||kept");
  unsetenv("PAGE_A");
  unsetenv("KEPT");
}

TEST_F(HostProcessTest, ProgramsThatCannotStart) {
  char* argv[] = {nullptr};
  HostProcess p(0, argv);
  write_file("plain.txt", "not a program");
  // glibc's posix_spawn reports a failed exec as its own error (-1), but
  // where it runs as a plain fork and exec (qemu-user does so) the exec
  // fails in the child, which ends with 127 as a shell's would. POSIX
  // allows both, and the door's callers look at neither.
  auto cannot_start = [](int status) { return status == -1 || status == 127; };
  EXPECT_PRED1(cannot_start, p.run_program("C:\\NOPE\\PLAY.EXE", "x"));
  EXPECT_PRED1(cannot_start, p.run_program("plain.txt", ""));
  EXPECT_PRED1(cannot_start, p.run_program("no-such-program-anywhere", ""));
  EXPECT_EQ(p.run_program("true", ""), 0);  // a bare name is looked up on PATH
}

TEST_F(HostProcessTest, EnvironmentAndCommandLine) {
  char name[] = "tindrel";
  char a1[] = "/N2";
  char a2[] = "/PC:\\BBS\\";
  char* argv[] = {name, a1, a2, nullptr};
  HostProcess p(3, argv);
  EXPECT_EQ(p.arg_count(), 2);
  EXPECT_EQ(p.arg(1), "/N2");
  EXPECT_EQ(p.arg(2), "/PC:\\BBS\\");
  EXPECT_EQ(p.arg(3), "");
  EXPECT_EQ(p.arg(0), "");
  setenv("TINDREL_TEST_COMSPEC", "/bin/sh", 1);
  Text v;
  EXPECT_TRUE(p.get_env("TINDREL_TEST_COMSPEC", v));
  EXPECT_EQ(v, "/bin/sh");
  unsetenv("TINDREL_TEST_COMSPEC");
  EXPECT_FALSE(p.get_env("TINDREL_TEST_COMSPEC", v));
}

}  // namespace
