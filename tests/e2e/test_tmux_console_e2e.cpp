// TINDREL_CONSOLE=tmux:SESSION with the real tmux, on a tmux server of the
// test's own (TMUX_TMPDIR), so no server of the machine's is touched: each
// door opens a window named after its node, a page rings that window's
// bell, a key in one window breaks in on its node alone, and the window
// goes with its door however the door ends; a session the door made stays,
// its own first window showing what it is.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "caller_end.h"
#include "door_dir.h"
#include "other_side.h"
#include "pty_session.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path kSourceDir = TINDREL_SOURCE_DIR;

// A tmux server of the test's own, and the doors' place in it.
class Tmux {
 public:
  explicit Tmux(const DoorDir& dir) : env_{{"TMUX_TMPDIR", dir.path_of("tmux")}, {"TMUX", ""}} {
    fs::create_directories(dir.path_of("tmux"));
  }
  ~Tmux() { run({"kill-server"}); }

  const EnvAdded& env() const { return env_; }
  int run(const std::vector<std::string>& args, std::string* out = nullptr) const {
    std::vector<std::string> argv = {"tmux"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_program(argv, env_, out);
  }
  // Window name -> "id bell-flag" of the session's windows; empty when
  // there is no such session.
  std::map<std::string, std::pair<std::string, bool>> windows() const {
    std::string out;
    std::map<std::string, std::pair<std::string, bool>> found;
    if (run({"list-windows", "-t", "=sysop", "-F",
             "#{window_name} #{window_id} #{window_bell_flag}"},
            &out) != 0)
      return found;
    std::istringstream in(out);
    for (std::string name, id, bell; in >> name >> id >> bell;) found[name] = {id, bell == "1"};
    return found;
  }
  std::string pane_text(const std::string& window) const {
    std::string out;
    run({"capture-pane", "-p", "-t", window}, &out);
    return out;
  }

 private:
  EnvAdded env_;
};

// A node's door with a caller on a pty line, its console in the session.
struct NodeDoor {
  std::unique_ptr<CallerEnd> caller;
  std::unique_ptr<PtySession> bbs_side;  // the door's standard input, output and error
};

// The door directory of node n, with its caller's DOOR.SYS; the player is
// the recording ./play.sh with a sound every time, or the one given.
void set_up_node(const DoorDir& dir, int n, const std::string& player = "./play.sh") {
  std::string node = "node" + std::to_string(n);
  dir.write(node + "/tindrel.ctl", "BBSTYPE DOORSYS\r\nBBSNAME The Cellar\r\n");
  std::string sys = remote_door_sys("COM1:");
  sys.replace(sys.find("anne lee"), 8, n == 1 ? "ann one" : "bob two");
  dir.write(node + "/DOOR.SYS", sys);
  PageConfig cfg;
  cfg.player_path = player;
  cfg.sound_files = std::vector<std::string>(9, "chime.wav");
  dir.write(node + "/tindrel.cfg", cfg.bytes());
  fs::copy_file(kSourceDir / "examples/notify-sysop", dir.path_of(node + "/notify-sysop"));
  dir.write(node + "/play.sh", "#!/bin/sh\necho \"$#:$1\" >> played.txt\n");
  fs::permissions(dir.path_of(node + "/play.sh"), fs::perms::owner_all, fs::perm_options::add);
}

NodeDoor start_node(const DoorDir& dir, int n, const EnvAdded& env, const std::string& key_us) {
  std::string node = dir.path_of("node" + std::to_string(n));
  int master = open_pty_master();
  EXPECT_GE(master, 0);
  PtyOptions o = dir.options({"/N" + std::to_string(n), "/P" + node}, "", key_us);
  o.cwd = node;
  set_env(o, "TINDREL_COM1", ptsname(master));
  set_env(o, "TINDREL_CONSOLE", "tmux:sysop");
  for (const auto& [k, v] : env) set_env(o, k, v);
  NodeDoor door;
  door.caller = std::make_unique<CallerEnd>(master);
  door.bbs_side = std::make_unique<PtySession>(o);
  return door;
}

// Two nodes page at once into one session: two windows, each rung by its
// own page; the sysop's key in node 2's window breaks in there, node 1 runs
// out its dots. Both notify one loopback HTTP receiver through the shipped
// notifier.
TEST(TmuxConsoleE2e, TwoNodesPagingAtOnceGetAWindowEachAndAKeyBreaksInOnItsNode) {
  if (!on_path("tmux")) GTEST_SKIP() << "tmux is not installed (make test installs it)";
  DoorDir dir;
  Tmux tmux(dir);
  for (int n = 1; n <= 2; ++n) set_up_node(dir, n, "./notify-sysop");
  fs::create_directories(dir.path_of("push"));
  OtherSide receiver({"/usr/bin/python3", (kSourceDir / "tests/e2e/notice_receivers.py").string(),
                      "http", dir.path_of("push.port"), dir.path_of("push")},
                     {}, dir.path_of("push.log"));
  ASSERT_TRUE(holds_within([&] { return dir.exists("push.port"); }, 10s))
      << dir.read("push.log").value_or("");
  EnvAdded env = tmux.env();
  env.emplace_back("TINDREL_NOTIFY_URL",
                   "http://127.0.0.1:" + dir.read("push.port").value_or("") + "/sysop");

  NodeDoor doors[2] = {start_node(dir, 1, env, "500"), start_node(dir, 2, env, "500")};
  std::map<std::string, std::pair<std::string, bool>> windows;
  ASSERT_TRUE(holds_within(
      [&] {
        windows = tmux.windows();
        return windows.count("node1") && windows.count("node2");
      },
      20s))
      << "windows: " << windows.size();
  EXPECT_EQ(windows.size(), 3u) << "the session's own window and one for each node";
  EXPECT_FALSE(windows["node1"].second || windows["node2"].second) << "a bell before any page";
  const std::string node1 = windows["node1"].first, node2 = windows["node2"].first;

  for (NodeDoor& d : doors)
    ASSERT_TRUE(d.caller->wait_for("Why would you like to chat", 15s)) << d.caller->received();
  doors[0].caller->type("one here\r");
  doors[1].caller->type("two here\r");
  for (const std::string& w : {node1, node2})
    ASSERT_TRUE(holds_within(
        [&] { return tmux.pane_text(w).find("Break into Chat?") != std::string::npos; }, 20s))
        << tmux.pane_text(w);
  EXPECT_NE(tmux.pane_text(node1).find("Chat Reason is - one here"), std::string::npos);
  EXPECT_NE(tmux.pane_text(node2).find("Chat Reason is - two here"), std::string::npos);
  // Both rang; a flag stays until the sysop looks at the window, or tmux
  // makes it the current one when another goes.
  windows = tmux.windows();
  EXPECT_TRUE(windows["node1"].second && windows["node2"].second) << "a page that did not ring";
  ASSERT_EQ(tmux.run({"send-keys", "-t", node2, "x"}), 0);
  EXPECT_EQ(doors[1].bbs_side->wait_exit(20s), 0);

  ASSERT_TRUE(doors[0].caller->wait_for("Press any key to go back", 30s))
      << doors[0].caller->received();
  doors[0].caller->type("k");
  EXPECT_EQ(doors[0].bbs_side->wait_exit(20s), 0);

  EXPECT_EQ(dir.read("node2/ext_chat.bat"), "door32 chat /N1\r\n");
  EXPECT_EQ(dir.read("node1/ext_chat.bat"), "@echo Blech > null\r\n");
  // The windows went with their doors; the session stays with its own.
  EXPECT_TRUE(holds_within([&] { return tmux.windows().size() == 1; }, 10s));
  EXPECT_EQ(tmux.windows().count("pages"), 1u);

  std::map<std::string, std::string> notices;  // title -> body
  ASSERT_TRUE(holds_within([&] { return dir.exists("push/2.request"); }, 10s));
  for (const char* n : {"1", "2"}) {
    std::string request = dir.read(std::string("push/") + n + ".request").value_or("");
    std::size_t title = request.find("Title: ");
    ASSERT_NE(title, std::string::npos) << request;
    notices[request.substr(title + 7, request.find('\n', title) - title - 7)] =
        dir.read(std::string("push/") + n + ".body").value_or("");
  }
  EXPECT_EQ(notices,
            (std::map<std::string, std::string>{
                {"tindrel: page on node 1", "ANN ONE on node 1 of The Cellar pages: one here"},
                {"tindrel: page on node 2", "BOB TWO on node 2 of The Cellar pages: two here"}}));
}

// The window goes however the door ends: a signal it catches, one it
// cannot. The session is the sysop's own, made beforehand, and stays.
TEST(TmuxConsoleE2e, WindowGoesWithTheDoorOnEveryWayOut) {
  if (!on_path("tmux")) GTEST_SKIP() << "tmux is not installed (make test installs it)";
  for (int signal : {SIGTERM, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(signal);
    DoorDir dir;
    Tmux tmux(dir);
    set_up_node(dir, 3);
    ASSERT_EQ(tmux.run({"new-session", "-d", "-s", "sysop", "-n", "mine", "sleep", "600"}), 0);
    NodeDoor door = start_node(dir, 3, tmux.env(), "500");
    ASSERT_TRUE(holds_within([&] { return tmux.windows().count("node3") == 1; }, 20s));
    ASSERT_TRUE(door.caller->wait_for("Why would you like to chat", 15s));
    door.bbs_side->kill(signal);
    door.bbs_side->wait_exit(20s);
    EXPECT_TRUE(holds_within([&] { return tmux.windows().count("node3") == 0; }, 10s));
    EXPECT_EQ(tmux.windows().count("mine"), 1u) << "the sysop's own window stays";
  }
}

// A session the door made outlives its last door, for the sysop to attach
// to before the next call: its first window says what it is and, where
// journalctl is, follows the pages in the journal; without journalctl it
// says what it is alone.
TEST(TmuxConsoleE2e, SessionTheDoorMadeStaysWithAWindowOfItsOwn) {
  if (!on_path("tmux")) GTEST_SKIP() << "tmux is not installed (make test installs it)";
  struct Case {
    const char* what;
    bool journalctl;
  };
  for (const Case& c : {Case{"journalctl there", true}, Case{"no journalctl", false}}) {
    SCOPED_TRACE(c.what);
    if (c.journalctl && !on_path("journalctl")) continue;
    DoorDir dir;
    Tmux tmux(dir);
    set_up_node(dir, 1);
    EnvAdded env = tmux.env();
    if (!c.journalctl) {
      // A path with the programs the session's window and the door's run,
      // and no journalctl.
      fs::create_directories(dir.path_of("bin"));
      for (const char* p : {"tmux", "tail", "sh"})
        fs::create_symlink(fs::path("/usr/bin") / p, dir.path_of(std::string("bin/") + p));
      env.emplace_back("PATH", dir.path_of("bin"));
    }
    NodeDoor door = start_node(dir, 1, env, "50");
    ASSERT_TRUE(door.caller->wait_for("Why would you like to chat", 15s))
        << door.caller->received();
    EXPECT_EQ(tmux.windows().count("node1"), 1u);
    door.bbs_side->kill(SIGTERM);
    door.bbs_side->wait_exit(20s);
    ASSERT_TRUE(holds_within([&] { return tmux.windows().count("node1") == 0; }, 10s));

    EXPECT_EQ(tmux.windows().size(), 1u);
    std::string shown;
    ASSERT_TRUE(holds_within(
        [&] {
          shown = tmux.pane_text("=sysop:pages");
          return shown.find("while it runs.") != std::string::npos &&
                 (!c.journalctl || shown.find("(journalctl -t tindrel -f):") != std::string::npos);
        },
        10s))
        << shown;
    EXPECT_NE(shown.find("tmux session sysop of tindrel: each node's door opens a window here"),
              std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("journal") != std::string::npos, c.journalctl) << shown;
    // A client attaches (tmux's control mode needs no terminal) and leaves.
    EXPECT_EQ(tmux.run({"-C", "attach-session", "-t", "=sysop"}), 0);
    EXPECT_EQ(tmux.windows().size(), 1u);
  }
}

// A door that stops shows its words in the window that goes with it: they
// reach whoever started the door on standard error as well.
TEST(TmuxConsoleE2e, AStopsLastWordsReachStandardErrorAsWell) {
  if (!on_path("tmux")) GTEST_SKIP() << "tmux is not installed (make test installs it)";
  DoorDir dir;
  Tmux tmux(dir);
  set_up_node(dir, 2);
  std::remove(dir.path_of("node2/DOOR.SYS").c_str());
  NodeDoor door = start_node(dir, 2, tmux.env(), "50");
  EXPECT_EQ(door.bbs_side->wait_exit(20s), 66);
  door.bbs_side->pump(100ms);
  EXPECT_EQ(door.bbs_side->transcript(),
            "ERROR: Cannot load DOOR.SYS: " + dir.path_of("node2/DOOR.SYS") +
                ": No such file or directory; have the BBS write it there, or name its "
                "directory with /P\r\n");
  EXPECT_TRUE(holds_within([&] { return tmux.windows().count("node2") == 0; }, 10s));
}

// No tmux to run, or no server it can reach: one line on standard error,
// and the page goes on without a console.
TEST(TmuxConsoleE2e, NoTmuxOrNoSessionRunsHeadlessAfterOneLine) {
  if (!on_path("tmux")) GTEST_SKIP() << "tmux is not installed (make test installs it)";
  struct Case {
    const char* what;
    EnvAdded env;
    const char* why;
  };
  const Case cases[] = {
      {"no tmux on the path",
       {{"PATH", "/nonexistent"}},
       "cannot be reached (tmux cannot be run (No such file or directory))"},
      // tmux refuses a socket folder that others may enter.
      {"a server that cannot be reached", {{"TMUX", ""}}, "cannot be reached ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorDir dir;
    std::string sockets = dir.path_of("tmux/tmux-" + std::to_string(getuid()));
    fs::create_directories(sockets);
    fs::permissions(sockets, fs::perms::all);
    EnvAdded env = c.env;
    env.emplace_back("TMUX_TMPDIR", dir.path_of("tmux"));
    set_up_node(dir, 1);
    NodeDoor door = start_node(dir, 1, env, "50");
    ASSERT_TRUE(door.caller->wait_for("Why would you like to chat", 15s))
        << door.caller->received();
    door.caller->type("anyone\r");
    ASSERT_TRUE(door.caller->wait_for("Press any key to go back", 20s));
    door.caller->type("k");
    EXPECT_EQ(door.bbs_side->wait_exit(20s), 0);
    const std::string& err = door.bbs_side->transcript();
    std::string line = "tindrel: TINDREL_CONSOLE=tmux:sysop " + std::string(c.why);
    EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_NE(err.find("; running without a console"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(dir.read("node1/played.txt"), "1:chime.wav\n");
  }
}

}  // namespace
