// The command line as a Linux program's: --help and --version answer on
// standard output without touching the terminal; every other argument,
// of any length and any bytes, keeps the door's own meaning and never
// crashes it.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door_dir.h"
#include "pty_session.h"

namespace {

using namespace std::chrono_literals;

TEST(CommandLineE2e, HelpAndVersionPrintAndExitZeroWithTheTerminalUntouched) {
  struct Case {
    const char* arg;
    const char* first_line;
  } cases[] = {
      {"--help", "Usage: tindrel [/Nnode] [/Pdrop-path] [/L | /M | /S]"},
      {"--version", "tindrel 1.0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    DoorDir dir;  // no tindrel.ctl: the door itself would stop with 78
    PtySession door(dir.options({c.arg}));
    ASSERT_EQ(door.wait_exit(10s), 0);
    door.pump(50ms);
    const std::string& out = door.transcript();
    EXPECT_EQ(out.rfind(std::string(c.first_line) + "\r\n", 0), 0u) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "no drawing, no raw mode";
    termios now = door.termios_now(), was = door.termios_before();
    EXPECT_EQ(now.c_lflag, was.c_lflag);
    EXPECT_EQ(door.screen_text().find("ANSI-BBS"), std::string::npos);
  }
}

TEST(CommandLineE2e, ArgumentsOfAnyContentKeepTheirMeaning) {
  std::string all_bytes;
  for (int b = 1; b < 256; ++b) all_bytes += static_cast<char>(b);
  struct Case {
    const char* what;
    std::vector<std::string> args;
  } cases[] = {
      {"an empty argument", {""}},
      {"10,000 characters", {std::string(10000, 'x')}},
      {"a 10,000-character drop path", {"/P" + std::string(10000, 'p')}},
      {"a 10,000-digit node", {"/N" + std::string(10000, '9')}},
      {"every byte value", {all_bytes, "/" + all_bytes}},
      {"--help with more", {"--help", "/N2"}},
      {"--version after an option", {"/N2", "--version"}},
      {"lone slashes", {"/", "//", "/?x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorDir dir;
    dir.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
    PtySession door(dir.options(c.args, "@2026-03-07 09:05:00 x10"));
    ASSERT_TRUE(door.started());
    // Read, applied and ignored as the door's options: the door goes on
    // to the drop file, which is not there.
    auto status = door.wait_exit(20s);
    ASSERT_TRUE(status.has_value()) << door.screen_text();
    EXPECT_FALSE(door.killed_by_signal());
    EXPECT_EQ(*status, 66) << door.screen_text();
    EXPECT_TRUE(door.wait_for_text("ERROR: Cannot load DOOR.SYS", 0ms));
  }
}

// ---- tindrel --init ----

namespace fs = std::filesystem;

struct Ran {
  int status;
  std::string out, err;
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// The program with the arguments, its standard output and error kept apart.
Ran run(const std::string& program, const std::vector<std::string>& args, const DoorDir& dir) {
  std::string command = quoted(program);
  for (const std::string& a : args) command += " " + quoted(a);
  command += " >" + quoted(dir.path_of("out.txt")) + " 2>" + quoted(dir.path_of("err.txt"));
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.read("out.txt").value_or(""),
          dir.read("err.txt").value_or("")};
}

// What the build tree holds beside the door, as an install holds it.
const fs::path kDoorFiles = fs::absolute(door_binary()).parent_path() / "share/tindrel";

// --init copies every file of the data directory, bytes and execute bits,
// and gives each node a link to every one but the drop file; run again, it
// keeps what is there (an edit included) and adds the nodes that are not.
TEST(CommandLineE2e, InitMakesADoorDirectoryAndNeverReplacesAFile) {
  DoorDir dir;
  const std::string door = dir.path_of("door");
  Ran first = run(door_binary(), {"--init", door, "--nodes", "2"}, dir);
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "");
  int files = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(kDoorFiles)) {
    std::string name = e.path().filename();
    SCOPED_TRACE(name);
    ++files;
    fs::path copy = fs::path(door) / name;
    EXPECT_EQ(file_text(copy), file_text(e.path()));
    EXPECT_EQ(fs::status(copy).permissions() & fs::perms::owner_exec,
              fs::status(e.path()).permissions() & fs::perms::owner_exec);
    EXPECT_NE(first.out.find("made " + copy.string() + "\n"), std::string::npos) << first.out;
    for (const char* node : {"node1", "node2"}) {
      fs::path link = fs::path(door) / node / name;
      if (name == "DOOR.SYS") {
        EXPECT_FALSE(fs::exists(fs::symlink_status(link))) << link;
        continue;
      }
      ASSERT_TRUE(fs::is_symlink(link)) << link;
      EXPECT_EQ(fs::read_symlink(link), "../" + name);
      EXPECT_NE(first.out.find("made " + link.string() + " -> ../" + name + "\n"),
                std::string::npos);
    }
  }
  EXPECT_EQ(files, 8);

  dir.write("door/tindrel.cfg", "the sysop's own\r\n");
  Ran again = run(door_binary(), {"--init", door, "--nodes", "3"}, dir);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(dir.read("door/tindrel.cfg"), "the sysop's own\r\n");
  EXPECT_NE(again.out.find("kept " + door + "/tindrel.cfg (there already)\n"), std::string::npos)
      << again.out;
  EXPECT_NE(again.out.find("kept " + door + "/node2/tindrel.cfg (there already)\n"),
            std::string::npos);
  EXPECT_NE(again.out.find("made " + door + "/node3/tindrel.cfg -> ../tindrel.cfg\n"),
            std::string::npos);
}

// A command line it cannot read, a directory that cannot be made and no
// installed examples each stop it with the reason and a status of its own.
TEST(CommandLineE2e, InitSaysWhyItCannot) {
  DoorDir dir;
  dir.write("a-file", "x");
  // The program alone, away from any data directory.
  fs::copy_file(door_binary(), dir.path_of("lone-tindrel"));
  fs::permissions(dir.path_of("lone-tindrel"), fs::perms::owner_all, fs::perm_options::add);
  const bool installed = fs::exists(TINDREL_DATA_DIR_FOR_TESTS "/tindrel.ctl");
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    int status;
    std::string err;
  } cases[] = {
      {.what = "no directory",
       .program = door_binary(),
       .args = {"--init"},
       .status = 64,
       .err = "usage: tindrel --init DIR [--nodes N]\n"},
      {.what = "no node count",
       .program = door_binary(),
       .args = {"--init", "d", "--nodes"},
       .status = 64,
       .err = "usage:"},
      {.what = "no nodes",
       .program = door_binary(),
       .args = {"--init", "d", "--nodes", "0"},
       .status = 64,
       .err = "usage:"},
      {.what = "too many nodes",
       .program = door_binary(),
       .args = {"--init", "d", "--nodes", "256"},
       .status = 64,
       .err = "usage:"},
      {.what = "a word for nodes",
       .program = door_binary(),
       .args = {"--init", "d", "--nodes", "two"},
       .status = 64,
       .err = "usage:"},
      {.what = "a file in the way",
       .program = door_binary(),
       .args = {"--init", dir.path_of("a-file")},
       .status = 73,
       .err = "tindrel --init: cannot make " + dir.path_of("a-file") + ": Not a directory\n"},
      {.what = "a file in the path",
       .program = door_binary(),
       .args = {"--init", dir.path_of("a-file/door")},
       .status = 73,
       .err = "tindrel --init: cannot make " + dir.path_of("a-file/door") + ": Not a directory\n"},
      {.what = "no examples",
       .program = dir.path_of("lone-tindrel"),
       .args = {"--init", dir.path_of("d")},
       .status = 66,
       .err = "tindrel --init: no installed examples in " TINDREL_DATA_DIR_FOR_TESTS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.status == 66 && installed) {
      std::printf("%s is installed here: the missing examples are not tried\n",
                  TINDREL_DATA_DIR_FOR_TESTS);
      continue;
    }
    Ran r = run(c.program, c.args, dir);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(dir.path_of("d")));
  }
}

}  // namespace
