// The command line as a Linux program's: --help and --version answer on
// standard output without touching the terminal; every other argument,
// of any length and any bytes, keeps the door's own meaning and never
// crashes it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "door_dir.h"
#include "pty_session.h"
#include "support/fixtures.h"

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
  EXPECT_EQ(files, 9);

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

// The directory a door server runs in, as the package's service has it:
// parents the path lacks are made, --server's settings name the notifier
// as the player and are the example's otherwise, and --user gives the
// directories and the files made to the door's user, links included, but
// not a file that was there before. Run again over a directory made as
// root, it hands the directory over.
TEST(CommandLineE2e, InitMakesParentsAndADoorServersDirectoryForItsUser) {
  DoorDir dir;
  const std::string door = dir.path_of("srv/bbs/door");
  Ran plain = run(door_binary(), {"--init", door, "--nodes", "1"}, dir);
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(file_text(fs::path(door) / "tindrel.cfg"), file_text(kDoorFiles / "tindrel.cfg"));

  const std::string server = dir.path_of("lib/tindrel");
  Ran made = run(door_binary(), {"--init", "--server", server}, dir);
  ASSERT_EQ(made.status, 0) << made.err;
  std::string example = file_text(kDoorFiles / "tindrel.cfg");
  std::string cfg = file_text(fs::path(server) / "tindrel.cfg");
  EXPECT_EQ(cfg, "./notify-sysop" + example.substr(example.find('\n'))) << cfg;

  if (getuid() != 0) {
    std::printf("not root: --user is tried with the test's own user alone\n");
    return;
  }
  // nobody, as root: everything made is nobody's; the file already there
  // stays root's.
  struct passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  dir.write("lib/tindrel/counter.dat", "");
  fs::remove(fs::path(server) / "tindrel.ctl");
  Ran again = run(door_binary(), {"--init", server, "--user", "nobody", "--nodes", "1"}, dir);
  ASSERT_EQ(again.status, 0) << again.err;
  struct Owned {
    std::string path;
    bool nobodys;
  };
  const Owned owned[] = {
      {server, true},
      {server + "/tindrel.ctl", true},
      {server + "/node1", true},
      {server + "/node1/tindrel.cfg", true},
      {server + "/tindrel.cfg", false},
      {server + "/counter.dat", false},
      {dir.path_of("lib"), false},
  };
  for (const Owned& o : owned) {
    SCOPED_TRACE(o.path);
    struct stat st;
    ASSERT_EQ(lstat(o.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid == nobody->pw_uid && st.st_gid == nobody->pw_gid, o.nobodys);
  }
}

// The sample DOOR.SYS that --init copies, tried at a terminal as the
// README says: with the terminal as COM1 the door asks its caller for the
// reason there; made a local call (line 1 COM0:) in a drop directory of
// its own, it asks at the sysop's console, the same terminal.
TEST(CommandLineE2e, TheSampleDoorSysPagesAtATerminal) {
  DoorDir dir;
  const std::string door = dir.path_of("door");
  ASSERT_EQ(run(door_binary(), {"--init", door}, dir).status, 0);
  std::string sample = file_text(fs::path(door) / "DOOR.SYS");
  ASSERT_EQ(sample.rfind("COM1:\r\n", 0), 0u);
  fs::create_directories(fs::path(door) / "local");
  std::ofstream(fs::path(door) / "local/DOOR.SYS", std::ios::binary) << "COM0:" << sample.substr(5);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* com1;
  };
  for (const Case& c :
       {Case{"the terminal as COM1", {}, "stdio"}, Case{"a local call", {"/Plocal"}, nullptr}}) {
    SCOPED_TRACE(c.what);
    PtyOptions o = dir.options(c.args);
    o.cwd = door;
    if (c.com1 != nullptr) set_env(o, "TINDREL_COM1", c.com1);
    PtySession session(o);
    ASSERT_TRUE(session.started());
    EXPECT_TRUE(session.wait_for_text("Why would you like to chat", 15s)) << session.screen_text();
    session.kill(SIGTERM);
    session.wait_exit(10s);
  }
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
       .err = "usage: tindrel --init DIR [--nodes N] [--user USER] [--server]\n"},
      {.what = "two directories",
       .program = door_binary(),
       .args = {"--init", "d", "e"},
       .status = 64,
       .err = "usage:"},
      {.what = "no user named",
       .program = door_binary(),
       .args = {"--init", "d", "--user"},
       .status = 64,
       .err = "usage:"},
      {.what = "an option it does not know",
       .program = door_binary(),
       .args = {"--init", "d", "--nodez", "2"},
       .status = 64,
       .err = "usage:"},
      {.what = "no such user",
       .program = door_binary(),
       .args = {"--init", dir.path_of("d"), "--user", "no-such-user-here"},
       .status = 67,
       .err =
           "tindrel --init: there is no user no-such-user-here on this system (the package makes "
           "tindrel; adduser --system makes one)\n"},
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

// ---- unknown long options and tindrel --check ----

TEST(CommandLineE2e, AnUnknownLongOptionStopsWithUsage) {
  DoorDir dir;
  dir.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
  DoorDir out;
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--verison"}, std::vector<std::string>{"/N2", "--chek"}}) {
    SCOPED_TRACE(args.back());
    std::vector<std::string> in_dir = {
        "-c", "cd " + quoted(dir.path()) + " && exec " + quoted(door_binary()) + " \"$@\"", "sh"};
    in_dir.insert(in_dir.end(), args.begin(), args.end());
    Ran r = run("/bin/sh", in_dir, out);
    EXPECT_EQ(r.status, 64);
    EXPECT_EQ(r.err.rfind("tindrel: unknown option " + args.back() + "\nUsage: tindrel", 0), 0u)
        << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_FALSE(dir.exists("counter.dat")) << "the door ran";
}

// Every file in the directory with its bytes: what the check must leave as
// it found it.
std::map<std::string, std::string> files_of(const DoorDir& dir) {
  std::map<std::string, std::string> all;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir.path()))
    all[e.path().string()] = e.is_regular_file() ? file_text(e.path()) : "";
  return all;
}

// A notifier of the interface the check uses: --list names its channels,
// --test answers one line per channel and its status.
constexpr const char* kTestNotifier =
    "#!/bin/sh\n"
    "case $1 in\n"
    "--list) echo 'command: sh found' ;;\n"
    "--test) echo \"command: ${NOTIFY_RESULT:-ok}\"; [ -z \"$NOTIFY_RESULT\" ] ;;\n"
    "esac\n";

TEST(CommandLineE2e, CheckSaysWhatAPageWouldDoAndEveryProblemWithItsFixWritingNothing) {
  PageConfig notifier;
  notifier.player_path = "./notify-sysop";
  PageConfig bad_number;
  bad_number.max_pages = "many";
  struct Case {
    const char* what;
    std::string ctl, cfg, door_sys;
    std::vector<std::string> env;
    int status;
    std::vector<std::string> says;
  } cases[] = {
      {"a good directory",
       "BBSTYPE DOORSYS\r\nBBSNAME The Cellar\r\n",
       notifier.bytes(),
       remote_door_sys("COM1:"),
       {"TINDREL_COM1=stdio"},
       0,
       {"BBS type   DOORSYS, drop file ", "/DOOR.SYS\n", "node       1\n",
        "BBS        The Cellar\n", "caller     ANNE LEE, 30 minutes left (MAXTIME 999)\n",
        "line       COM1, stdio: opens\n", "player     ./notify-sysop, the notifier\n",
        "           command: sh found\n", "           command: ok\n", "hours      any hour\n",
        "problems   none\n"}},
      {"no control file, a damaged tindrel.cfg",
       "",
       bad_number.bytes(),
       remote_door_sys("COM1:"),
       {},
       78,
       {"1. ERROR: Configuration file, tindrel.ctl, is missing!", "fix: run `tindrel --init DIR`",
        "2. ERROR! tindrel.cfg bad or missing: line ", " is not a number\n"}},
      {"no drop file",
       "BBSTYPE DOORSYS\r\n",
       notifier.bytes(),
       "",
       {},
       66,
       {"ERROR: Cannot load DOOR.SYS", "fix: the BBS writes the drop file for each call"}},
      {"a local DOOR.SYS while TINDREL_COM1 is set",
       "BBSTYPE DOORSYS\r\n",
       notifier.bytes(),
       remote_door_sys("COM0:"),
       {"TINDREL_COM1=stdio", "TINDREL_CONSOLE=none"},
       69,
       {"1. DOOR.SYS says the call is local (no COM port), but TINDREL_COM1=stdio is set",
        "`commType: serial`", "nobody can type"}},
      {"a caller's line that is not there, a channel that fails",
       "BBSTYPE DOORSYS\r\n",
       notifier.bytes(),
       remote_door_sys("COM2:"),
       {"TINDREL_COM2=/nonexistent/tty", "NOTIFY_RESULT=failed: no route"},
       69,
       {"COM2's line /nonexistent/tty cannot be had: No such file or directory",
        "fix: set `TINDREL_COM2` to the caller's line", "           command: failed: no route\n",
        "the notifier's test notice did not reach every channel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorDir dir, out;
    if (!c.ctl.empty()) dir.write("tindrel.ctl", c.ctl);
    dir.write("tindrel.cfg", c.cfg);
    if (!c.door_sys.empty()) dir.write("DOOR.SYS", c.door_sys);
    dir.write("notify-sysop", kTestNotifier);
    fs::permissions(dir.path_of("notify-sysop"), fs::perms::owner_all, fs::perm_options::add);
    auto before = files_of(dir);
    std::vector<std::string> args = {"-i", "PATH=/usr/bin:/bin"};
    args.insert(args.end(), c.env.begin(), c.env.end());
    args.insert(args.end(), {door_binary(), "--check", dir.path()});
    Ran r = run("/usr/bin/env", args, out);
    EXPECT_EQ(r.status, c.status) << r.out;
    for (const std::string& line : c.says)
      EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    EXPECT_EQ(files_of(dir), before) << "the check wrote in the door directory";
  }
}

TEST(CommandLineE2e, CheckTakesTheDoorsOptionsAfterTheDirectory) {
  DoorDir dir, out;
  dir.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
  dir.write("tindrel.cfg", PageConfig{}.bytes());
  dir.write("node2/DOOR.SYS", remote_door_sys("COM1:"));
  Ran r = run("/usr/bin/env",
              {"-i", "TINDREL_COM1=stdio", door_binary(), "--check", dir.path(), "/N2",
               "/P" + dir.path_of("node2")},
              out);
  EXPECT_NE(r.out.find("node       2\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("caller     ANNE LEE"), std::string::npos) << r.out;
  // The file named as the reader names it: DORINFO12.DEF for node 12.
  dir.write("node12/DORINFO12.DEF", fixture_bytes("dorinfo_def_12_lines_crlf.txt"));
  Ran node12 = run("/usr/bin/env",
                   {"-i", "TINDREL_COM1=stdio", "TINDREL_COM2=stdio", door_binary(), "--check",
                    dir.path(), "/S", "/N12", "/P" + dir.path_of("node12")},
                   out);
  EXPECT_NE(node12.out.find("drop file " + dir.path_of("node12/DORINFO12.DEF") + "\n"),
            std::string::npos)
      << node12.out;
  Ran missing = run(door_binary(), {"--check", dir.path_of("nowhere")}, out);
  EXPECT_EQ(missing.status, 78);
  EXPECT_NE(missing.out.find("the door directory " + dir.path_of("nowhere") +
                             " cannot be entered: No such file or directory"),
            std::string::npos)
      << missing.out;
}

}  // namespace
