#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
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
    EXPECT_EQ(p.run_program("ARGS.SH", c.param, ProgramStdio::Quiet), 7) << c.param;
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
  EXPECT_EQ(p.run_program("env.sh", "", ProgramStdio::Quiet, vars), 0);
  EXPECT_EQ(file_contents("env.txt"), "L\u00c9E \u00e9\u00a2 $(x)|\u2190\u2022|kept");
  // A value that is UTF-8 already goes as it is.
  const ProgramVar utf8[] = {{.name = "PAGE_A", .value = "Zo\u00eb", .utf8 = true}};
  EXPECT_EQ(p.run_program("env.sh", "", ProgramStdio::Quiet, utf8), 0);
  EXPECT_EQ(file_contents("env.txt"), "Zo\u00eb||kept");
  EXPECT_EQ(p.run_program("env.sh", "", ProgramStdio::Quiet), 0);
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
  EXPECT_PRED1(cannot_start, p.run_program("C:\\NOPE\\PLAY.EXE", "x", ProgramStdio::Quiet));
  EXPECT_PRED1(cannot_start, p.run_program("plain.txt", "", ProgramStdio::Quiet));
  EXPECT_PRED1(cannot_start, p.run_program("no-such-program-anywhere", "", ProgramStdio::Quiet));
  EXPECT_EQ(p.run_program("true", "", ProgramStdio::Quiet), 0);  // a bare name is looked up on PATH
}

// What a program holds, as it lists its own /proc/self/fd: descriptor
// number to what it names. What the lister holds for itself (its output,
// the directory listed, the directory it started in) is left out.
std::map<int, std::string> descriptors_of_the_program(const std::string& cwd) {
  std::map<int, std::string> held;
  std::istringstream lines(file_contents("fds.txt"));
  for (std::string line; std::getline(lines, line);) {
    std::size_t space = line.find(' ');
    std::string target = line.substr(space + 1);
    if (target.find("fds.txt") == std::string::npos && target.rfind("/proc/", 0) != 0 &&
        target != cwd)
      held[std::stoi(line.substr(0, space))] = target;
  }
  return held;
}

// Neither kind of program inherits the caller's line, nor any descriptor
// the door opened for itself without close-on-exec, whatever it is. The
// console's terminal is no unit test's to give: without one, the sysop's
// program reads and writes /dev/null too.
TEST_F(HostProcessTest, AProgramHoldsItsStandardThreeAndNothingElse) {
  write_file("fds.sh",
             "#!/bin/sh\nexec find /proc/self/fd -mindepth 1 -fprintf fds.txt '%f %l\\n'\n");
  chmod("fds.sh", 0755);
  int line[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, line), 0);  // lent: no close-on-exec
  int own = ::open("/dev/zero", O_RDONLY);                    // one the door forgot to mark
  ASSERT_GE(own, 0);
  setenv("TINDREL_COM1", ("fd:" + std::to_string(line[0])).c_str(), 1);
  char* argv[] = {nullptr};
  HostProcess p(0, argv);
  char err_target[256] = {};
  ASSERT_GT(::readlink("/proc/self/fd/2", err_target, sizeof err_target - 1), 0);

  struct Case {
    const char* what;
    ProgramStdio stdio;
    bool stderr_is_the_line;
    std::string err;
  };
  const Case kCases[] = {
      {.what = "the player",
       .stdio = ProgramStdio::Quiet,
       .stderr_is_the_line = false,
       .err = err_target},
      {.what = "the player, the door's stderr the caller's line",
       .stdio = ProgramStdio::Quiet,
       .stderr_is_the_line = true,
       .err = "/dev/null"},
      {.what = "the interpreter without a console",
       .stdio = ProgramStdio::Console,
       .stderr_is_the_line = false,
       .err = "/dev/null"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    int saved_err = ::dup(STDERR_FILENO);
    if (c.stderr_is_the_line) ::dup2(line[0], STDERR_FILENO);
    int code = p.run_program("fds.sh", "", c.stdio);
    ::dup2(saved_err, STDERR_FILENO);
    ::close(saved_err);
    EXPECT_EQ(code, 0);
    std::map<int, std::string> expected = {{0, "/dev/null"}, {1, "/dev/null"}, {2, c.err}};
    EXPECT_EQ(descriptors_of_the_program(dir_), expected) << file_contents("fds.txt");
  }
  unsetenv("TINDREL_COM1");
  ::close(own);
  ::close(line[0]);
  ::close(line[1]);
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
