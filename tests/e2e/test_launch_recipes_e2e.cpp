// The README's launch recipes, run from the README's own text: each test
// takes a recipe's code blocks from README.md, replaces the example paths,
// ports and devices the section names by the test's own (a small table per
// test, every entry of which must be used), runs the commands with /bin/sh,
// and plays the BBS's and the caller's side around them. A recipe that
// cannot run here as written (inetd, systemd, a modem) is run by the closest
// real thing, and its test says which.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "caller_end.h"
#include "door_dir.h"
#include "loopback.h"
#include "other_side.h"
#include "pty_session.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Env = EnvAdded;

const fs::path kSourceDir = TINDREL_SOURCE_DIR;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// ---- The README's recipes ----

// One fenced code block: its info string ("sh", "ini", "text") and its text.
struct Block {
  std::string info;
  std::string text;
};

// The code blocks under "### Recipe: <title>" in the README's "Launch
// recipes" section, in their order; every recipe's for an empty title.
std::vector<Block> recipe_blocks(const std::string& title) {
  std::vector<std::string> lines = lines_of(file_text(kSourceDir / "README.md"));
  std::vector<Block> blocks;
  bool in_section = false, in_recipe = false, in_block = false;
  for (const std::string& l : lines) {
    if (in_block) {
      if (l == "```")
        in_block = false;
      else
        blocks.back().text += l + "\n";
      continue;
    }
    if (l.rfind("## ", 0) == 0) in_section = l == "## Launch recipes";
    if (l.rfind("## ", 0) == 0 || l.rfind("### ", 0) == 0)
      in_recipe = in_section &&
                  (title.empty() ? l.rfind("### Recipe: ", 0) == 0 : l == "### Recipe: " + title);
    if (in_recipe && l.rfind("```", 0) == 0) {
      blocks.push_back({l.substr(3), ""});
      in_block = true;
    }
  }
  EXPECT_FALSE(blocks.empty()) << "no code blocks under \"### Recipe: " << title << "\"";
  return blocks;
}

// The recipe's block of the given kind, the index-th of them.
std::string recipe_block(const std::string& title, const std::string& info, std::size_t index = 0) {
  for (const Block& b : recipe_blocks(title))
    if (b.info == info && index-- == 0) return b.text;
  ADD_FAILURE() << "recipe \"" << title << "\" has no such " << info << " block";
  return "";
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// What the README gives as examples, each replaced by the test's own; a
// text that still names one of them afterwards is never run (it would reach
// the machine's real /srv, /usr/local, modem or console).
class Examples {
 public:
  explicit Examples(Env table) : table_(std::move(table)), used_(table_.size(), false) {}
  ~Examples() {
    for (std::size_t i = 0; i < table_.size(); ++i)
      EXPECT_TRUE(used_[i]) << "no recipe run names the example " << table_[i].first;
  }

  std::string apply(const std::string& text) {
    // What is left of the README's text once the table's examples are out
    // is checked, not the test's own paths and ports that replace them.
    std::string left = text;
    for (const auto& [example, ours] : table_) left = replaced(left, example, "\x01");
    for (const char* example :
         {"/srv/", "/var/", "/usr/local/", "/usr/bin/", "/etc/", "/dev/tty7", "/dev/pts/7",
          "/dev/ttyUSB0", "{srvPort}", "%H", "%N", "%I", "2323"})
      if (left.find(example) != std::string::npos) {
        ADD_FAILURE() << "an example left in the recipe (" << example << "):\n" << text;
        return "";
      }
    // One pass, so a replacement is never searched again.
    std::string ours;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t i = 0;
      while (i < table_.size() && text.compare(at, table_[i].first.size(), table_[i].first) != 0)
        ++i;
      if (i == table_.size()) {
        ours += text[at++];
        continue;
      }
      ours += table_[i].second;
      at += table_[i].first.size();
      used_[i] = true;
    }
    return ours;
  }

 private:
  Env table_;
  std::vector<bool> used_;
};

// ---- The machine the recipes run on ----

// A temporary stand-in for the machine's directories: bin/ on the path with
// `tindrel` (the door under test) in it, door/ for /srv/tindrel, bbs/ for
// /srv/bbs, examples/ for the installed examples.
struct Machine {
  DoorDir root;

  // bin/ holds the door and its wrapper as make install puts them there;
  // the door finds what --init copies beside its own binary in the build
  // tree. tmp/ is the machine's TMPDIR.
  Machine() {
    fs::create_directories(root.path_of("bin"));
    fs::create_directories(root.path_of("tmp"));
    fs::create_symlink(fs::absolute(door_binary()), root.path_of("bin/tindrel"));
    fs::copy_file(kSourceDir / "examples/tindrel-inetd", root.path_of("bin/tindrel-inetd"));
    make_executable("bin/tindrel-inetd");
  }
  std::string path_of(const std::string& name) const { return root.path_of(name); }

  // The door's directory as a BBS's sysop sets it up: the control file, the
  // settings with the recording sound player ./play.sh.
  void set_up_door(const std::string& ctl, const PageConfig& cfg = {}) const {
    root.write("door/tindrel.ctl", ctl);
    root.write("door/tindrel.cfg", cfg.bytes());
    root.write("door/play.sh", "#!/bin/sh\necho \"$#:$1\" >> played.txt\n");
    make_executable("door/play.sh");
  }
  void make_executable(const std::string& name) const {
    fs::permissions(path_of(name), fs::perms::owner_all, fs::perm_options::add);
  }
  // A program on the machine's path, in place of a real one.
  void stand_in(const std::string& name, const std::string& script) const {
    root.write("bin/" + name, "#!/bin/sh\n" + script);
    make_executable("bin/" + name);
  }

  // The environment a BBS or a service gives: the machine's path, a home
  // and tmux's sockets of its own, the test's pace, and every COM port the
  // recipe does not set a line that cannot be opened (so a recipe that
  // forgets its port fails here rather than opening the host's /dev/ttyS0).
  // A DOOR32.SYS recipe keeps COM1 unset: its line is the handle.
  Env env(bool com1_unset = false, const std::string& key_test_us = "50") const {
    Env e = {{"PATH", path_of("bin") + ":/usr/bin:/bin"},
             {"HOME", root.path()},
             {"TMUX_TMPDIR", root.path()},
             {"TMUX", ""},
             {"TMPDIR", path_of("tmp")},
             {"TINDREL_KEY_TEST_US", key_test_us},
             {"TERM", "xterm"},
             {"TZ", "UTC"}};
    for (char n = com1_unset ? '2' : '1'; n <= '4'; ++n)
      e.emplace_back(std::string("TINDREL_COM") + n, path_of(std::string("no-line-") + n));
    return e;
  }

  std::vector<std::string> played(const std::string& dir = "door") const {
    return lines_of(root.read(dir + "/played.txt").value_or(""));
  }
  std::string log(const std::string& dir = "door") const {
    return root.read(dir + "/tindrel.log").value_or("");
  }
};

// The page reached the sysop: the player ran once and the log has the
// caller's reason.
void expect_paged(const Machine& m, const std::string& reason, const std::string& dir = "door") {
  EXPECT_EQ(m.played(dir).size(), 1u);
  EXPECT_NE(m.log(dir).find("Chat Reason was - " + reason + "\r\n"), std::string::npos)
      << m.log(dir);
}

// The program at path (found on the test's path when it has no slash)
// started with argv (argv[0] as given) and the given
// environment added to a clean copy of the test's (its own TINDREL_
// variables left out), in a process group of its own; standard input,
// output and error on the given descriptors (-1: /dev/null), and each lent
// descriptor at the number the BBS gives it.
struct Stdio {
  int in = -1, out = -1, err = -1;
};
pid_t spawn(const std::string& path, const std::vector<std::string>& argv, const Env& env,
            const std::string& cwd, Stdio io = {},
            const std::vector<std::pair<int, int>>& lent = {}) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  std::vector<int> dups;
  for (auto [fd, number] : lent) {
    // dup2 onto itself would keep the close-on-exec flag.
    if (fd == number) dups.push_back(fd = dup(fd));
    posix_spawn_file_actions_adddup2(&fa, fd, number);
  }
  const int std_fds[3] = {io.in, io.out, io.err};
  for (int n = 0; n < 3; ++n) {
    if (std_fds[n] >= 0)
      posix_spawn_file_actions_adddup2(&fa, std_fds[n], n);
    else
      posix_spawn_file_actions_addopen(&fa, n, "/dev/null", n == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  std::vector<std::string> envs = environment_with(env);
  std::vector<char*> envp, args;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> a = argv;
  for (auto& s : a) args.push_back(s.data());
  args.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, path.c_str(), &fa, &attr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  for (int d : dups) close(d);
  return pid;
}

pid_t spawn_sh(const std::string& script, const Env& env, const std::string& cwd, Stdio io = {},
               const std::vector<std::pair<int, int>>& lent = {}) {
  return spawn("/bin/sh", {"sh", "-c", script}, env, cwd, io, lent);
}

// A listener that serves every connection (socat with fork, a socket
// unit): ended with its process group when the test is done.
struct Server {
  pid_t pid = -1;
  Server() = default;
  explicit Server(pid_t p) : pid(p) {}
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;
  ~Server() {
    if (pid > 0) {
      kill(-pid, SIGTERM);
      wait_program(pid, 5s);
    }
  }
};

// A TCP connection on the loopback: the BBS's end (lent to the door) and
// the caller's.
struct Connection {
  int bbs = -1, caller = -1;
  Connection() {
    int port = 0;
    int l = listen_loopback(port);
    caller = connect_loopback(port, 5s);
    bbs = accept_within(l, 5000ms);
    close(l);
  }
  ~Connection() {
    if (bbs >= 0) close(bbs);
  }
};

// A pty whose slave side is the caller's line, as a BBS or a modem holds it.
struct CallerPty {
  int master = -1;
  std::string slave;
  CallerPty() : master(open_pty_master()) {
    if (master >= 0) slave = ptsname(master);
  }
};

// A shell on a pty of its own: the sysop's console (the recipe's
// /dev/tty7 is its /dev/tty) or the caller's terminal.
std::unique_ptr<PtySession> run_on_terminal(const std::string& script, const Env& env,
                                            const std::string& cwd, int rows = 25) {
  PtyOptions o;
  o.argv = {"/bin/sh", "-c", script};
  o.cwd = cwd;
  o.env = env;
  o.rows = rows;
  return std::make_unique<PtySession>(o);
}

// True once the far end has closed the caller's connection.
bool sees_close(CallerEnd& caller, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{caller.fd(), POLLIN, 0};
    if (poll(&p, 1, 20) > 0) {
      char buf[512];
      ssize_t n = read(caller.fd(), buf, sizeof buf);
      if (n == 0 || (n < 0 && errno != EAGAIN)) return true;
    }
  }
  return false;
}

// A caller on the line: the reason, then a key at the prompt after nobody
// answered.
void page_as_caller(CallerEnd& caller, const std::string& reason) {
  ASSERT_TRUE(caller.wait_for("Why would you like to chat", 15s)) << caller.received();
  caller.type(reason + "\r");
  ASSERT_TRUE(caller.wait_for("Press any key to go back", 20s)) << caller.received();
  caller.type("k");
}

void page_on_terminal(PtySession& t, const std::string& reason) {
  ASSERT_TRUE(t.wait_for_text("Why would you like to chat", 15s)) << t.screen_text();
  t.send_keys(reason + "\r");
  ASSERT_TRUE(t.wait_for_text("Press any key", 20s)) << t.screen_text();
  t.send_keys("k");
}

// What a caller of a door with DOOR.SYS gets: ANNE LEE, remote, COM1.
const std::string kDoorSys = remote_door_sys("COM1:");

// DOOR32.SYS as a BBS writes it for a telnet caller on the given handle,
// with the emulation as a number or a word.
std::string door32_sys(const std::string& handle, const std::string& emulation = "1") {
  const std::string lines[11] = {"2",    handle, "38400", "Some BBS", "1", "Anne Lee",
                                 "anne", "10",   "30",    emulation,  "1"};
  std::string all;
  for (const auto& l : lines) all += l + "\r\n";
  return all;
}

const char kTelnetOffers[3][4] = {"\xff\xfb\x01", "\xff\xfb\x03", "\xff\xfd\x03"};

// The manual page's examples are the README's recipes: each example
// block, its roff escapes undone, is one of the recipes' blocks as it is.
TEST(LaunchRecipeE2e, ManualPageExamplesAreTheReadmesRecipes) {
  std::vector<std::string> readme;
  for (const Block& b : recipe_blocks("")) readme.push_back(b.text);
  // The page's paths are its prefix's, filled in as it is installed; the
  // README's recipes show the default prefix's.
  std::string page = file_text(kSourceDir / "doc/tindrel.1.in");
  std::size_t from = page.find("\n.SH EXAMPLES\n"), to = page.find("\n.SH ", from + 1);
  ASSERT_NE(from, std::string::npos);
  std::vector<std::string> examples;
  bool in_example = false;
  for (const std::string& l : lines_of(page.substr(from, to - from))) {
    if (l == ".EX") {
      examples.emplace_back();
      in_example = true;
    } else if (l == ".EE") {
      in_example = false;
    } else if (in_example) {
      std::string text = l;
      for (const auto& [escape, c] :
           Env{{"\\-", "-"},
               {"\\(aq", "'"},
               {"\\&", ""},
               {"\\e", "\\"},
               {"@CMAKE_INSTALL_FULL_DOCDIR@", "/usr/local/share/doc/tindrel"},
               {"@CMAKE_INSTALL_FULL_BINDIR@", "/usr/bin"}})
        for (std::size_t at = text.find(escape); at != std::string::npos;
             at = text.find(escape, at + c.size()))
          text.replace(at, escape.size(), c);
      examples.back() += text + "\n";
    }
  }
  EXPECT_GE(examples.size(), 10u);
  for (const std::string& e : examples)
    EXPECT_TRUE(std::find(readme.begin(), readme.end(), e) != readme.end())
        << "the manual page's example is no README recipe:\n"
        << e;
}

// ---- A door server behind inetd, systemd or socat ----

const std::string kServerRecipe = "a door server behind inetd, systemd or socat";

// The test's own user, who stands for the package's tindrel.
std::string own_user() {
  const passwd* me = getpwuid(getuid());
  return me != nullptr ? me->pw_name : "root";
}

// The door server's examples: the door's directory, its user, where the
// package installs the wrapper, the port.
Env door_server_examples(const Machine& m, int port) {
  return {{"/var/lib/tindrel", m.path_of("door")},
          {"--user tindrel", "--user " + own_user()},
          {"/usr/bin", m.path_of("bin")},
          {"2323", std::to_string(port)}};
}

// The socat line's examples: socat finds the wrapper on its path.
Env socat_examples(const Machine& m, int port) {
  return {{"/var/lib/tindrel", m.path_of("door")},
          {"--user tindrel", "--user " + own_user()},
          {"2323", std::to_string(port)}};
}

// The door's directory as the recipe's first block makes it, with the
// sample DOOR.SYS and the notifier as the player; then the test's
// recording settings in place of the example's.
void set_up_door_server(Machine& m, Examples& ex) {
  std::string init = ex.apply(recipe_block(kServerRecipe, "sh", 0));
  ASSERT_FALSE(init.empty());
  ASSERT_EQ(wait_program(spawn_sh(init, m.env(), m.root.path()), 10s), 0) << init;
  ASSERT_TRUE(fs::exists(m.path_of("door/DOOR.SYS")));
  EXPECT_EQ(lines_of(m.root.read("door/tindrel.cfg").value_or("")).front(), "./notify-sysop");
  m.set_up_door("BBSTYPE DOORSYS\r\n");
}

// The door server as the recipe sets it up, behind its socat line, which
// listens on port.
void serve_behind_socat(Machine& m, Examples& ex, int port, Server& socat) {
  ASSERT_NO_FATAL_FAILURE(set_up_door_server(m, ex));
  std::string line = ex.apply(recipe_block(kServerRecipe, "sh", 1));
  ASSERT_FALSE(line.empty());
  socat.pid = spawn_sh(line, m.env(), m.root.path());
  ASSERT_GT(socat.pid, 0);
  ASSERT_TRUE(listening_within(port, 10s));
}

// The units the README shows are the ones the package ships, their
// comments aside.
TEST(LaunchRecipeE2e, DoorServerUnitsAreThePackages) {
  const char* units[] = {"examples/tindrel.socket", "examples/tindrel@.service"};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(units[i]);
    std::string shipped;
    for (const std::string& l : lines_of(file_text(kSourceDir / units[i])))
      if (l.rfind("#", 0) != 0 && l.rfind("Description=", 0) != 0 &&
          l.rfind("Documentation=", 0) != 0)
        shipped += l + "\n";
    // The [Unit] section and its blank line: the README leaves out what
    // only describes the unit.
    shipped = replaced(shipped, "[Unit]\n\n", "");
    EXPECT_EQ(recipe_block(kServerRecipe, "ini", i), shipped);
  }
}

// Every call's directory is gone once its door has ended.
void expect_no_call_left(const Machine& m) {
  EXPECT_TRUE(fs::is_empty(m.path_of("tmp"))) << fs::directory_iterator(m.path_of("tmp"))->path();
}

// The value of a key=value line of a unit file.
std::string unit_value(const std::string& unit, const std::string& key) {
  for (const std::string& l : lines_of(unit))
    if (l.rfind(key + "=", 0) == 0) return l.substr(key.size() + 1);
  ADD_FAILURE() << "no " << key << "= in\n" << unit;
  return "";
}

// The program of an inetd.conf line (its fields as words) started as inetd
// starts it for one connection on the loopback: the accepted socket on
// standard input, output and error, argv as the line gives it. The
// caller's end of the connection, from the given loopback address, comes
// back in caller_fd.
pid_t start_as_inetd(const std::vector<std::string>& line, const Machine& m, int& caller_fd,
                     const char* from = "127.0.0.1") {
  if (line.size() < 7) return -1;
  int port = 0;
  int listener = listen_loopback(port);
  caller_fd = connect_loopback_from(from, port);
  int sock = accept_within(listener, 5000ms);
  close(listener);
  if (sock < 0) return -1;
  pid_t pid = spawn(line[5], std::vector<std::string>(line.begin() + 6, line.end()), m.env(),
                    m.root.path(), {sock, sock, sock});
  close(sock);
  return pid;
}

// inetd and systemd cannot be run here as the recipe configures them: the
// inetd.conf line's program is started as inetd starts it (the accepted
// socket on standard input, output and error, the line's argv), and the
// service's ExecStart as systemd's socket unit starts it, by
// systemd-socket-activate in inetd mode on the unit's port (the socket on
// standard input and output). The user field and User= are not followed:
// the test runs as itself.
TEST(LaunchRecipeE2e, DoorServerUnderInetdAndASystemdSocketUnit) {
  Machine m;
  int port = free_port();
  Examples ex(door_server_examples(m, port));
  set_up_door_server(m, ex);
  if (HasFatalFailure()) return;

  enum Starter { kInetd, kSocketUnit };
  for (Starter starter : {kInetd, kSocketUnit}) {
    SCOPED_TRACE(starter == kInetd ? "inetd.conf" : "systemd socket unit");
    if (starter == kSocketUnit && !on_path("systemd-socket-activate")) {
      std::printf("systemd-socket-activate is not installed: the socket unit is not run\n");
      continue;
    }
    m.root.write("door/played.txt", "");
    fs::remove(m.path_of("door/tindrel.log"));
    const std::string reason = starter == kInetd ? "from inetd" : "from systemd";
    int caller_fd = -1;
    pid_t pid = -1;
    std::unique_ptr<Server> server;
    if (starter == kInetd) {
      // service, socket type, protocol, wait, user, program, argv.
      std::vector<std::string> f = words_of(ex.apply(recipe_block(kServerRecipe, "text")));
      ASSERT_GE(f.size(), 8u);
      EXPECT_EQ((std::vector<std::string>{f[0], f[1], f[2], f[3]}),
                (std::vector<std::string>{std::to_string(port), "stream", "tcp", "nowait"}));
      pid = start_as_inetd(f, m, caller_fd);
      ASSERT_GT(pid, 0);
    } else {
      std::string socket_unit = ex.apply(recipe_block(kServerRecipe, "ini", 0));
      std::string service = ex.apply(recipe_block(kServerRecipe, "ini", 1));
      EXPECT_EQ(unit_value(socket_unit, "Accept"), "yes");
      EXPECT_EQ(unit_value(service, "StandardInput"), "socket");
      std::vector<std::string> argv = {
          "systemd-socket-activate", "--inetd", "--accept",
          "--listen=127.0.0.1:" + unit_value(socket_unit, "ListenStream")};
      // A service's environment is its own, not the starter's.
      for (const auto& [k, v] : m.env()) argv.push_back("--setenv=" + k + "=" + v);
      for (const std::string& w : words_of(unit_value(service, "ExecStart"))) argv.push_back(w);
      server = std::make_unique<Server>();
      server->pid = spawn("systemd-socket-activate", argv, m.env(), m.root.path());
      ASSERT_GT(server->pid, 0);
      caller_fd = connect_loopback(port, 10s);
    }
    ASSERT_GE(caller_fd, 0);
    CallerEnd caller(caller_fd);
    page_as_caller(caller, reason);
    if (HasFatalFailure()) return;
    if (pid > 0) {
      EXPECT_EQ(wait_program(pid, 20s), 0);
    }
    EXPECT_TRUE(sees_close(caller, 10s)) << "the connection stays open after the door";
    // TINDREL_TELNET=server: the door offers echo and suppress-go-ahead,
    // and asks for suppress-go-ahead, once each.
    for (const char* offer : kTelnetOffers)
      EXPECT_EQ(occurrences(caller.received(), offer), 1u)
          << "IAC " << int(static_cast<unsigned char>(offer[1])) << " "
          << int(static_cast<unsigned char>(offer[2]));
    expect_paged(m, reason);
    // The caller is named by the address the connection came from.
    EXPECT_NE(m.log().find("User Online was - GUEST 127.0.0.1\r\n"), std::string::npos) << m.log();
    EXPECT_EQ(m.root.read("door/tindrel-inetd.err").value_or(""), "");
    if (starter == kInetd) expect_no_call_left(m);
  }

  // Under inetd the door's standard error is the caller's connection too:
  // a door that stops with a message (here no DOOR.SYS) leaves it in the
  // door's directory, not on the caller's screen.
  SCOPED_TRACE("inetd.conf, no drop file");
  fs::remove(m.path_of("door/DOOR.SYS"));
  int caller_fd = -1;
  pid_t pid = start_as_inetd(words_of(ex.apply(recipe_block(kServerRecipe, "text"))), m, caller_fd);
  ASSERT_GT(pid, 0);
  CallerEnd caller(caller_fd);
  EXPECT_EQ(wait_program(pid, 20s), 66);
  EXPECT_TRUE(sees_close(caller, 10s));
  EXPECT_EQ(caller.received().find("DOOR.SYS"), std::string::npos) << caller.received();
  std::string errors = m.root.read("door/tindrel-inetd.err").value_or("");
  EXPECT_NE(errors.find("Cannot load DOOR.SYS"), std::string::npos) << errors;
  // Each line says when (ISO 8601, to the second, with the offset) and
  // which door's directory.
  const std::regex stamped("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d " +
                           fs::canonical(m.path_of("door")).string() + ": .*");
  ASSERT_FALSE(lines_of(errors).empty());
  for (const std::string& l : lines_of(errors)) EXPECT_TRUE(std::regex_match(l, stamped)) << l;
  expect_no_call_left(m);
}

// The README's logrotate example, run by the real logrotate on the door
// server's directory (its user and group the test's own): both files
// rotated, and the next call's page and error go to new ones, since the
// door and the wrapper open them for each call.
TEST(LaunchRecipeE2e, DoorServerLogsRotateAsTheReadmeSays) {
  std::string logrotate = on_path("logrotate") ? "logrotate" : "/usr/sbin/logrotate";
  if (access(logrotate.c_str(), X_OK) != 0 && !on_path("logrotate"))
    GTEST_SKIP() << "logrotate is neither on PATH nor in /usr/sbin (make test installs it)";
  Machine m;
  const group* own_group = getgrgid(getgid());
  ASSERT_NE(own_group, nullptr);
  Examples ex({{"/var/lib/tindrel", m.path_of("door")},
               {"--user tindrel", "--user " + own_user()},
               {"tindrel tindrel", own_user() + " " + own_group->gr_name},
               {"/usr/bin", m.path_of("bin")},
               {"2323", "1"}});
  set_up_door_server(m, ex);
  if (HasFatalFailure()) return;
  std::vector<std::string> inetd = words_of(ex.apply(recipe_block(kServerRecipe, "text", 0)));
  m.root.write("logrotate.conf", ex.apply(recipe_block(kServerRecipe, "text", 1)));
  m.root.write("door/tindrel.log", "an old page\r\n");
  m.root.write("door/tindrel-inetd.err", "an old line\n");
  std::string out;
  ASSERT_EQ(run_program(
                {logrotate, "-f", "-s", m.path_of("logrotate.state"), m.path_of("logrotate.conf")},
                {}, &out),
            0)
      << out;
  EXPECT_EQ(m.root.read("door/tindrel.log.1"), "an old page\r\n");
  EXPECT_EQ(m.root.read("door/tindrel-inetd.err.1"), "an old line\n");

  int caller_fd = -1;
  pid_t pid = start_as_inetd(inetd, m, caller_fd);
  ASSERT_GT(pid, 0);
  {
    CallerEnd caller(caller_fd);
    page_as_caller(caller, "after the rotation");
    if (HasFatalFailure()) return;
    EXPECT_EQ(wait_program(pid, 20s), 0);
  }
  EXPECT_NE(m.log().find("Chat Reason was - after the rotation\r\n"), std::string::npos) << m.log();
  fs::remove(m.path_of("door/DOOR.SYS"));
  pid = start_as_inetd(inetd, m, caller_fd);
  ASSERT_GT(pid, 0);
  CallerEnd caller(caller_fd);
  EXPECT_EQ(wait_program(pid, 20s), 66);
  EXPECT_NE(m.root.read("door/tindrel-inetd.err").value_or("").find("Cannot load DOOR.SYS"),
            std::string::npos);
  EXPECT_EQ(m.root.read("door/tindrel.log.1"), "an old page\r\n");
  EXPECT_EQ(m.root.read("door/tindrel-inetd.err.1"), "an old line\n");
}

// Every caller of the door server is named by the address the connection
// came from: two calls from one address count as pages in a row, a call
// from another starts its count again (a new counter.dat starts at 2).
TEST(LaunchRecipeE2e, DoorServerCountsEachAddressApart) {
  Machine m;
  Examples ex(door_server_examples(m, free_port()));
  set_up_door_server(m, ex);
  if (HasFatalFailure()) return;
  std::vector<std::string> line = words_of(ex.apply(recipe_block(kServerRecipe, "text")));
  struct Call {
    const char* from;
    CounterRecord counted;
  } calls[] = {
      {"127.0.0.1", {2, "GUEST", "127.0.0.1"}},
      {"127.0.0.2", {1, "GUEST", "127.0.0.2"}},
      {"127.0.0.2", {2, "GUEST", "127.0.0.2"}},
  };
  for (const Call& c : calls) {
    SCOPED_TRACE(c.from);
    int caller_fd = -1;
    pid_t pid = start_as_inetd(line, m, caller_fd, c.from);
    ASSERT_GT(pid, 0);
    ASSERT_GE(caller_fd, 0);
    CallerEnd caller(caller_fd);
    page_as_caller(caller, "from afar");
    if (HasFatalFailure()) return;
    EXPECT_EQ(wait_program(pid, 20s), 0);
    EXPECT_EQ(parse_counter(m.root.read("door/counter.dat")), c.counted);
    expect_no_call_left(m);
  }
  // The sample DOOR.SYS the calls were made from is as --init left it.
  EXPECT_EQ(m.root.read("door/DOOR.SYS"), file_text(kSourceDir / "examples/DOOR.SYS"));
}

// The socat line as written, with a real telnet client as the caller
// (inetutils-telnet on a pty, libvterm as its terminal): once the door
// offers echo the client stops echoing itself, so what the caller types
// shows once, and the client sees the connection close at the end.
TEST(LaunchRecipeE2e, DoorServerBehindSocatWithATelnetClient) {
  if (!on_path("socat")) GTEST_SKIP() << "socat is not installed (make test installs it)";
  if (!on_path("telnet")) GTEST_SKIP() << "telnet is not installed";
  Machine m;
  int port = free_port();
  Examples ex(socat_examples(m, port));
  Server socat;
  ASSERT_NO_FATAL_FAILURE(serve_behind_socat(m, ex, port, socat));

  auto telnet =
      run_on_terminal("exec telnet 127.0.0.1 " + std::to_string(port), m.env(), m.root.path());
  ASSERT_TRUE(telnet->wait_for_text("Why would you like to chat", 15s)) << telnet->screen_text();
  telnet->send_keys("typed once\r");
  ASSERT_TRUE(telnet->wait_for_text("Paging the sysop", 15s)) << telnet->screen_text();
  // TINDREL_TELNET=server: the client leaves the echo to the door.
  EXPECT_EQ(occurrences(telnet->screen_text(), "typed once"), 1u) << telnet->screen_text();
  ASSERT_TRUE(telnet->wait_for_text("Press any key to go back", 20s)) << telnet->screen_text();
  telnet->send_keys("k\r");
  EXPECT_TRUE(telnet->wait_for_text("Connection closed by foreign host", 15s))
      << telnet->screen_text();
  EXPECT_TRUE(telnet->wait_exit(10s).has_value());
  expect_paged(m, "typed once");
  EXPECT_NE(m.log().find("User Online was - GUEST 127.0.0.1\r\n"), std::string::npos) << m.log();
}

// A caller behind the socat line pastes 64 KB in 64-byte pieces at the
// reason and then ends the connection (a FIN, as a relay in front passes a
// close on), still reading. The door reads on past what its ring holds, so
// socat is never stuck writing to it and sees the close: the door ends and
// the connection closes at once, not after the paste has been typed.
TEST(LaunchRecipeE2e, DoorServerBehindSocatEndsAfterAPasteAndAClose) {
  if (!on_path("socat")) GTEST_SKIP() << "socat is not installed (make test installs it)";
  Machine m;
  int port = free_port();
  Examples ex(socat_examples(m, port));
  Server socat;
  ASSERT_NO_FATAL_FAILURE(serve_behind_socat(m, ex, port, socat));
  int fd = connect_loopback(port, 5s);
  ASSERT_GE(fd, 0);
  CallerEnd caller(fd);
  ASSERT_TRUE(caller.wait_for("Why would you like to chat", 15s)) << caller.received();

  const std::string piece(64, 'p');
  auto until = std::chrono::steady_clock::now() + 60s;
  for (std::size_t sent = 0; sent < 64 * 1024;) {
    ASSERT_LT(std::chrono::steady_clock::now(), until) << sent << " bytes of the paste sent";
    ssize_t n = write(fd, piece.data(), piece.size());
    if (n > 0) sent += static_cast<std::size_t>(n);
    if (n < 0 && errno != EAGAIN) FAIL() << "write: " << std::strerror(errno);
    if (n < 0) caller.wait_for("\x01", 5ms);  // the door's echo read meanwhile
  }
  auto fin = std::chrono::steady_clock::now();
  ASSERT_EQ(shutdown(fd, SHUT_WR), 0);
  // The connection closes once the door has ended.
  char b;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 30000), 0) << "the connection is still open 30 s after the close";
    ssize_t n = read(fd, &b, 1);
    if (n == 0 || (n < 0 && errno != EAGAIN)) break;
  }
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - fin).count();
  std::printf("64 KB pasted in 64-byte pieces, then a FIN: the door ended %.3f s later\n", took);
  EXPECT_LT(took, 5.0);
  expect_no_call_left(m);
}

// ---- Socket doors with DOOR32.SYS ----

// The BBS lends the caller's TCP connection at descriptor 7 and names it on
// line 2 of door32.sys. Maximus NG and MagickaBBS hand over the caller's
// raw telnet stream (a telnet NOP in the reason is the client's, not a
// key) and write the emulation as the word ANSI; Synchronet hands over a
// stream it has taken telnet from already, so the same bytes are the
// caller's (the line editor shows each as '.'). Maximus NG and Synchronet
// run the recipe's command under sh -c; MagickaBBS runs its script with
// the node (here 3) and the socket appended.
TEST(LaunchRecipeE2e, SocketDoorsWithDoor32Sys) {
  struct Case {
    const char* title;
    const char* emulation;
    const char* logged;
    bool script_with_node_and_socket;
  } cases[] = {
      {.title = "Maximus NG",
       .emulation = "ANSI",
       .logged = "telnet",
       .script_with_node_and_socket = false},
      {.title = "MagickaBBS",
       .emulation = "ANSI",
       .logged = "telnet",
       .script_with_node_and_socket = true},
      {.title = "Synchronet's native socket door",
       .emulation = "1",
       .logged = "tel..net",
       .script_with_node_and_socket = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Machine m;
    m.set_up_door("BBSTYPE DOOR32\r\n");
    const std::string node = c.script_with_node_and_socket ? "node3" : "node1";
    // The door finds its drop file only where the node the script was
    // given points.
    m.root.write("bbs/" + node + "/door32.sys", door32_sys("7", c.emulation));
    Examples ex({{"/srv/tindrel", m.path_of("door")}, {"/srv/bbs", m.path_of("bbs")}});
    std::string script = ex.apply(recipe_block(c.title, "sh"));
    ASSERT_FALSE(script.empty());
    Connection conn;
    ASSERT_GE(conn.bbs, 0);
    pid_t door = -1;
    if (c.script_with_node_and_socket) {
      m.root.write("door/magicka-door", script);
      m.make_executable("door/magicka-door");
      door = spawn(m.path_of("door/magicka-door"), {"magicka-door", "3", "7"}, m.env(true),
                   m.root.path(), {}, {{conn.bbs, 7}});
    } else {
      door = spawn_sh(script, m.env(true), m.root.path(), {}, {{conn.bbs, 7}});
    }
    ASSERT_GT(door, 0);
    CallerEnd caller(conn.caller);
    ASSERT_TRUE(caller.wait_for("Why would you like to chat", 15s)) << caller.received();
    caller.type("tel\xff\xf1net\r");
    ASSERT_TRUE(caller.wait_for("Press any key to go back", 20s)) << caller.received();
    caller.type("k");
    EXPECT_EQ(wait_program(door, 15s), 0);
    expect_paged(m, c.logged);
    // ANSI, as a number or a word: the caller gets the door's colours.
    EXPECT_NE(caller.received().find("\x1b[0;37m"), std::string::npos);
    // The BBS has its socket back, still open.
    const char back[] = "back at the BBS";
    EXPECT_EQ(write(conn.bbs, back, sizeof back - 1), static_cast<ssize_t>(sizeof back - 1));
    EXPECT_TRUE(caller.wait_for(back, 5s));
  }
}

// Maximus NG signals the process it started under sh -c when the carrier
// goes: with the recipe's exec that is the door, which ends as a signal
// ends it (128 + 15) and gives the BBS its socket back; the shell alone
// would have ended and left the door behind.
TEST(LaunchRecipeE2e, MaximusNgSignalReachesTheDoor) {
  Machine m;
  m.set_up_door("BBSTYPE DOOR32\r\n");
  m.root.write("bbs/node1/door32.sys", door32_sys("7", "ANSI"));
  Examples ex({{"/srv/tindrel", m.path_of("door")}, {"/srv/bbs", m.path_of("bbs")}});
  std::string script = ex.apply(recipe_block("Maximus NG", "sh"));
  ASSERT_FALSE(script.empty());
  Connection conn;
  ASSERT_GE(conn.bbs, 0);
  pid_t door = spawn_sh(script, m.env(true), m.root.path(), {}, {{conn.bbs, 7}});
  ASSERT_GT(door, 0);
  CallerEnd caller(conn.caller);
  ASSERT_TRUE(caller.wait_for("Why would you like to chat", 15s)) << caller.received();
  ASSERT_EQ(kill(door, SIGTERM), 0);
  EXPECT_EQ(wait_program(door, 15s), 128 + SIGTERM);
  // Nothing of the door is left in its process group to hold the line.
  EXPECT_NE(kill(-door, 0), 0) << "a process of the door's group still runs";
}

// ---- ENiGMA½ ----

const std::string kEnigmaRecipe = "ENiGMA½";

// What ENiGMA½ relies on: the door's screen in CP437 (it converts it for
// its callers), which the recipe forces, so no terminal probe either.
void expect_cp437_without_probe(const std::string& sent) {
  EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [](char b) {
    return static_cast<unsigned char>(b) >= 0xB0;
  })) << "no CP437 graphics sent";
  EXPECT_EQ(sent.find("\xe2\x96"), std::string::npos) << "UTF-8 blocks sent";
  EXPECT_EQ(sent.find("\x1b[6n"), std::string::npos) << "a cursor-position request";
}

// io: socket. The BBS listens on {srvPort} and the door connects back to it,
// with DOOR.SYS or with ENiGMA½'s DOOR32.SYS, whose handle is -1.
TEST(LaunchRecipeE2e, EnigmaConnectBackSocketDoor) {
  struct Case {
    const char* ctl;
    const char* drop_file;
    std::string bytes;
  } cases[] = {
      {"BBSTYPE DOORSYS\r\n", "DOOR.SYS", kDoorSys},
      {"BBSTYPE DOOR32\r\n", "DOOR32.SYS", door32_sys("-1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drop_file);
    Machine m;
    m.set_up_door(c.ctl);
    m.root.write(std::string("bbs/node1/") + c.drop_file, c.bytes);
    int port = 0;
    int listener = listen_loopback(port);
    ASSERT_GE(listener, 0);
    Examples ex({{"/srv/tindrel", m.path_of("door")},
                 {"/srv/bbs", m.path_of("bbs")},
                 {"{srvPort}", std::to_string(port)}});
    std::string script = ex.apply(recipe_block(kEnigmaRecipe, "sh", 1));
    ASSERT_FALSE(script.empty());
    pid_t door = spawn_sh(script, m.env(true), m.root.path());
    ASSERT_GT(door, 0);
    int s = accept_within(listener, 10000ms);
    close(listener);
    ASSERT_GE(s, 0);
    CallerEnd caller(s);
    page_as_caller(caller, "called back");
    EXPECT_EQ(wait_program(door, 15s), 0);
    expect_paged(m, "called back");
    expect_cp437_without_probe(caller.received());
  }
}

// io: stdio. The door runs on the pty the BBS holds (libvterm as the
// caller's terminal) with the example sound player, whose bell must never
// ring on the caller's line.
TEST(LaunchRecipeE2e, EnigmaStdioDoorOnThePtyTheBbsHolds) {
  Machine m;
  PageConfig cfg;
  cfg.player_path = "./play-sound";
  m.set_up_door("BBSTYPE DOORSYS\r\n", cfg);
  fs::copy_file(kSourceDir / "examples/demo/play-sound", m.path_of("door/play-sound"));
  m.root.write("bbs/node1/DOOR.SYS", kDoorSys);
  Examples ex({{"/srv/tindrel", m.path_of("door")}, {"/srv/bbs", m.path_of("bbs")}});
  std::string script = ex.apply(recipe_block(kEnigmaRecipe, "sh", 2));
  ASSERT_FALSE(script.empty());
  auto caller = run_on_terminal(script, m.env(), m.root.path());
  page_on_terminal(*caller, "on my pty");
  EXPECT_EQ(caller->wait_exit(15s), 0);
  EXPECT_EQ(caller->transcript().find('\a'), std::string::npos) << "a bell on the caller's line";
  EXPECT_NE(m.log().find("Chat Reason was - on my pty\r\n"), std::string::npos) << m.log();
  expect_cp437_without_probe(caller->transcript());
}

// The first choice: BBSDEV.DRP with io: stdio. ENiGMA½ names the file in
// BBSDEV_DRP and holds the pty; the file says the rest, so no COM port is
// set, and the caller's UTF-8 terminal is not asked.
TEST(LaunchRecipeE2e, EnigmaBbsDevDrpOnThePtyTheBbsHolds) {
  Machine m;
  m.set_up_door("");
  // Logged off an hour from now.
  std::string drp = fixture_bytes("bbsdev_drp_19_lines_stdio_utf8_crlf.txt");
  std::time_t later = std::time(nullptr) + 3600;
  char deadline[32];
  std::strftime(deadline, sizeof deadline, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&later));
  drp.replace(drp.find("2026-08-29T20:00:00Z"), 20, deadline);
  m.root.write("bbs/node1/BBSDEV.DRP", drp);
  Examples ex({{"/srv/tindrel", m.path_of("door")}});
  std::string script = ex.apply(recipe_block(kEnigmaRecipe, "sh", 0));
  ASSERT_FALSE(script.empty());
  Env env = m.env();
  std::erase_if(env, [](const auto& kv) { return kv.first.rfind("TINDREL_COM", 0) == 0; });
  env.emplace_back("BBSDEV_DRP", m.path_of("bbs/node1/BBSDEV.DRP"));
  auto caller = run_on_terminal(script, env, m.root.path());
  page_on_terminal(*caller, "via bbsdev");
  EXPECT_EQ(caller->wait_exit(15s), 0) << caller->screen_text();
  EXPECT_NE(m.log().find("Chat Reason was - via bbsdev\r\n"), std::string::npos) << m.log();
  EXPECT_NE(m.log().find("User Online was - ZO\x89 \x8FNGSTR\x94M\r\n"), std::string::npos)
      << m.log();
  const std::string& sent = caller->transcript();
  EXPECT_EQ(sent.find("\x1b[6n"), std::string::npos) << "a cursor-position request";
  EXPECT_NE(sent.find("\xe2\x96\x88\xe2\x96\x88"), std::string::npos) << "no UTF-8 blocks";
}

// ---- WWIV 5 ----

// WWIV's DORINFO1.DEF: graphics code 1 for ANSI, written as dorinfo1.def.
const std::string kWwivDorinfo =
    "WWIV BBS\r\nJAN\r\nSYSOP\r\nCOM1\r\n38400 BAUD,N,8,1\r\n0\r\nDARK\r\nRIDER\r\n"
    "DULUTH, MN\r\n1\r\n50\r\n60\r\n";

// One chain for every node: on WWIV's socket (its %H here descriptor 7) for
// node 1 with CHAIN.TXT, and on the pty WWIV holds for node 2 with the
// dorinfo1.def WWIV writes whatever the node, and COLOR1, whose ANSI the
// caller sees.
TEST(LaunchRecipeE2e, WwivChainOnItsSocketAndOnStdio) {
  const std::string title = "a WWIV 5 chain";
  {
    SCOPED_TRACE("socket, CHAIN.TXT");
    Machine m;
    m.set_up_door("BBSTYPE WWIV\r\n");
    m.root.write("bbs/node1/CHAIN.TXT",
                 fixture_bytes("chain_txt_30_lines_leading_space_seconds_crlf.txt"));
    Examples ex({{"/srv/tindrel", m.path_of("door")},
                 {"%N", "1"},
                 {"%I", m.path_of("bbs/node1")},
                 {"%H", "7"}});
    std::string script = ex.apply(recipe_block(title, "sh", 0));
    ASSERT_FALSE(script.empty());
    Connection conn;
    ASSERT_GE(conn.bbs, 0);
    pid_t door = spawn_sh(script, m.env(), m.root.path(), {}, {{conn.bbs, 7}});
    ASSERT_GT(door, 0);
    CallerEnd caller(conn.caller);
    page_as_caller(caller, "on the socket");
    EXPECT_EQ(wait_program(door, 15s), 0);
    expect_paged(m, "on the socket");
  }
  {
    SCOPED_TRACE("stdio, DORINFO1.DEF");
    Machine m;
    m.set_up_door("BBSTYPE RBBS\r\nCOLOR1\r\n");
    m.root.write("bbs/node2/dorinfo1.def", kWwivDorinfo);
    Examples ex({{"/srv/tindrel", m.path_of("door")}, {"%N", "2"}, {"%I", m.path_of("bbs/node2")}});
    std::string script = ex.apply(recipe_block(title, "sh", 1));
    ASSERT_FALSE(script.empty());
    auto caller = run_on_terminal(script, m.env(), m.root.path());
    page_on_terminal(*caller, "on the pty");
    EXPECT_EQ(caller->wait_exit(15s), 0);
    expect_paged(m, "on the pty");
    EXPECT_NE(m.log().find("User Online was - DARK RIDER\r\n"), std::string::npos) << m.log();
    EXPECT_NE(caller->transcript().find("\x1b[0;37m"), std::string::npos) << "no ANSI colours";
  }
}

// ---- A pty launch and a serial line ----

// The caller on a pty the test holds: the BBS's pty, and in place of the
// modem's serial port (no modem here). The sysop's console is a terminal
// of its own (the recipe's /dev/tty7 is the console pty's /dev/tty): the
// sysop sees the page and breaks in.
TEST(LaunchRecipeE2e, PtyLaunchAndSerialLineWithTheSysopBreakingIn) {
  struct Case {
    const char* title;
    const char* line;  // the recipe's example line
    const char* node;
  } cases[] = {
      {"a pty launch", "/dev/pts/7", "node2"},
      {"a serial line with a modem", "/dev/ttyUSB0", "node1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    Machine m;
    m.set_up_door("BBSTYPE DOORSYS\r\n");
    m.root.write(std::string("bbs/") + c.node + "/DOOR.SYS", kDoorSys);
    CallerPty line;
    Examples ex({{"/srv/tindrel", m.path_of("door")},
                 {"/srv/bbs", m.path_of("bbs")},
                 {c.line, line.slave},
                 {"/dev/tty7", "/dev/tty"}});
    std::string script = ex.apply(recipe_block(c.title, "sh"));
    ASSERT_FALSE(script.empty());
    auto console = run_on_terminal(script, m.env(false, "500"), m.root.path());
    CallerEnd caller(line.master);
    ASSERT_TRUE(caller.wait_for("Why would you like to chat", 15s)) << caller.received();
    caller.type("pick up\r");
    ASSERT_TRUE(console->wait_for_text("Break into Chat?", 20s)) << console->screen_text();
    console->send_keys(" ");
    EXPECT_EQ(console->wait_exit(15s), 0);
    EXPECT_EQ(m.root.read("door/ext_chat.bat"), "door32 chat /N1\r\n");
    expect_paged(m, "pick up");
  }
}

// ---- Several nodes ----

// The tmux server of the machine's stand-in (TMUX_TMPDIR), asked and
// driven as the sysop would from another login.
std::string tmux_says(const Machine& m, const std::string& args) {
  std::string said;
  run_program({"sh", "-c", "tmux " + args}, m.env(), &said, 10s);
  return said;
}

bool window_shows(const Machine& m, const std::string& window, const std::string& text,
                  std::chrono::milliseconds timeout) {
  return holds_within(
      [&] {
        return tmux_says(m, "capture-pane -p -t =sysop:" + window).find(text) != std::string::npos;
      },
      timeout);
}

// The local caller types at the node's console, its window.
void page_in_window(const Machine& m, const std::string& window, const std::string& reason) {
  ASSERT_TRUE(window_shows(m, window, "Why would you like to chat", 20s))
      << tmux_says(m, "capture-pane -p -t =sysop:" + window);
  tmux_says(m, "send-keys -t =sysop:" + window + " -l '" + reason + "'");
  tmux_says(m, "send-keys -t =sysop:" + window + " Enter");
  ASSERT_TRUE(window_shows(m, window, "Press any key", 20s))
      << tmux_says(m, "capture-pane -p -t =sysop:" + window);
  tmux_says(m, "send-keys -t =sysop:" + window + " k");
}

// The set-up block from the installed examples, then both nodes' launch
// lines at once, their consoles windows of one tmux session, with a local
// caller at each: each node's directory reaches the player, the notifier
// and every sound that tindrel.cfg names, and keeps its own counter and
// log. A page with the example settings, every sound drawn a file, runs
// ./play-sound in each node (an aplay stand-in); then, as a sysop away from
// the console sets it, ./notify-sysop in its place notifies from each node.
TEST(LaunchRecipeE2e, SeveralNodesKeepTheirSoundAndNotifier) {
  if (!on_path("tmux")) GTEST_SKIP() << "tmux is not installed (make test installs it)";
  const std::string title = "several nodes";
  Machine m;
  m.stand_in("aplay", "echo \"$*\" >> played.txt\n");
  m.stand_in("notify-send", "echo \"$*\" >> notified.txt\n");
  Examples ex({{"/srv/tindrel", m.path_of("door")}, {"/srv/bbs", m.path_of("bbs")}});
  std::string set_up = ex.apply(recipe_block(title, "sh", 0));
  ASSERT_FALSE(set_up.empty());
  ASSERT_EQ(wait_program(spawn_sh(set_up, m.env(), m.root.path()), 10s), 0) << set_up;
  struct KillServer {
    const Machine& m;
    ~KillServer() { tmux_says(m, "kill-server"); }
  } kill_server{m};

  const std::string names[2] = {"ann local", "bob local"};
  for (int n = 1; n <= 2; ++n) {
    std::string sys = remote_door_sys("COM0:");
    sys.replace(sys.find("anne lee"), 8, names[n - 1]);
    m.root.write("bbs/node" + std::to_string(n) + "/DOOR.SYS", sys);
  }
  // What tindrel.cfg runs and plays, reached from each node's directory.
  std::vector<std::string> cfg = lines_of(m.root.read("door/tindrel.cfg").value_or(""));
  ASSERT_GE(cfg.size(), 3u);
  for (std::string& l : cfg)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  std::vector<std::string> named = {cfg[0], "./notify-sysop"};
  for (int i = 0; i < std::stoi(cfg[1]); ++i) named.push_back(cfg[2 + i]);
  for (const char* node : {"node1", "node2"})
    for (const std::string& f : named) {
      fs::path p = fs::path(m.path_of("door")) / node / f;
      EXPECT_TRUE(fs::is_regular_file(p)) << p;
    }
  // Every sound drawn is the first of the example's: line 2 says 9 and
  // lines 3 to 11 name it, the rest of the file moved down as it is.
  std::string bytes = m.root.read("door/tindrel.cfg").value_or("");
  std::string sounds = "9\r\n";
  for (int i = 0; i < 9; ++i) sounds += cfg[2] + "\r\n";
  std::size_t line2 = bytes.find('\n') + 1, after = line2;
  for (int i = 0; i < 1 + std::stoi(cfg[1]); ++i) after = bytes.find('\n', after) + 1;
  m.root.write("door/tindrel.cfg", bytes.substr(0, line2) + sounds + bytes.substr(after));

  std::vector<std::string> launches = lines_of(ex.apply(recipe_block(title, "sh", 1)));
  ASSERT_EQ(launches.size(), 2u);
  auto page_on_both = [&](const std::string& reason) {
    std::vector<pid_t> doors;
    for (const std::string& l : launches) doors.push_back(spawn_sh(l, m.env(), m.root.path()));
    for (const char* window : {"node1", "node2"}) page_in_window(m, window, reason);
    for (pid_t d : doors) EXPECT_EQ(wait_program(d, 20s), 0);
  };

  page_on_both("two at once");
  for (int n = 1; n <= 2; ++n) {
    std::string node = "door/node" + std::to_string(n);
    SCOPED_TRACE(node);
    EXPECT_EQ(m.root.read(node + "/played.txt"), "-q ./" + cfg[2] + "\n")
        << "./play-sound did not run in " << node;
    EXPECT_FALSE(fs::is_symlink(m.path_of(node + "/tindrel.log")));
  }

  // Line 1 of the shared tindrel.cfg becomes the notifier.
  bytes = m.root.read("door/tindrel.cfg").value_or("");
  bytes.replace(0, bytes.find('\n'), "./notify-sysop");
  m.root.write("door/tindrel.cfg", bytes);
  page_on_both("from afar");
  for (int n = 1; n <= 2; ++n) {
    std::string node = "door/node" + std::to_string(n);
    SCOPED_TRACE(node);
    std::string first = n == 1 ? "ANN" : "BOB";
    std::string notified = m.root.read(node + "/notified.txt").value_or("");
    EXPECT_EQ(notified, "--urgency=critical --app-name=tindrel -- tindrel: page on node " +
                            std::to_string(n) + " " + first + " LOCAL on node " +
                            std::to_string(n) + " of The Demo Board pages: from afar\n");
    EXPECT_EQ(parse_counter(m.root.read(node + "/counter.dat")),
              (CounterRecord{3, first, "LOCAL"}));
    std::string log = m.log(node);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 12) << log;
    EXPECT_NE(log.find("User Online was - " + first + " LOCAL\r\n"), std::string::npos) << log;
  }
}

// ---- A sysop away from the console ----

// The notifier runs in the sound player's place and tells the sysop,
// through notify-send or the command the sysop named, and the sample player
// rings the sysop's console.
TEST(LaunchRecipeE2e, NotifierInTheSoundPlayersSlot) {
  struct Case {
    const char* what;
    const char* notify_command;  // TINDREL_NOTIFY; empty: notify-send
    const char* expected;
  } cases[] = {
      {"notify-send", "",
       "--urgency=critical --app-name=tindrel -- tindrel: page on node 1 ANNE LEE on node 1 of The "
       "Not-Yet-Named bbs pages: "
       "far away\n"},
      {"a command of the sysop's", "printf 'to phone: %s\\n' \"$1\" > notified.txt",
       "to phone: ANNE LEE on node 1 of The Not-Yet-Named bbs pages: far away\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorDir dir;
    dir.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
    dir.write("node1/DOOR.SYS", remote_door_sys("COM0:"));
    for (const char* script : {"examples/notify-sysop", "examples/demo/play-sound"})
      fs::copy_file(kSourceDir / script, dir.path_of(fs::path(script).filename()));
    PageConfig cfg;
    cfg.player_path = "./notify-sysop";
    dir.write("tindrel.cfg", cfg.bytes());
    // A stand-in notify-send that records its arguments.
    dir.write("bin/notify-send", "#!/bin/sh\necho \"$*\" > notified.txt\n");
    fs::permissions(dir.path_of("bin/notify-send"), fs::perms::owner_all, fs::perm_options::add);
    PtyOptions o = dir.options({"/P" + dir.path_of("node1")});
    set_env(o, "PATH", dir.path_of("bin") + ":/usr/bin:/bin");
    if (*c.notify_command != '\0') set_env(o, "TINDREL_NOTIFY", c.notify_command);
    PtySession console(o);
    page_on_terminal(console, "far away");
    EXPECT_EQ(console.wait_exit(15s), 0);
    std::string notified = dir.read("notified.txt").value_or("");
    EXPECT_EQ(notified, c.expected);
    // No sound file plays here: play-sound rang the console's bell instead.
    EXPECT_NE(console.transcript().find('\a'), std::string::npos);
    std::string log = dir.read("tindrel.log").value_or("");
    EXPECT_NE(log.find("Chat Reason was - far away\r\n"), std::string::npos) << log;
  }
}

// The console in a tmux pane: the recipe's first block starts the pane and
// the door (the caller on a pty the test holds, in place of the BBS's), its
// second attaches the sysop from a terminal of its own (libvterm here),
// where the sysop sees the page and breaks in with a key. tmux's sockets
// are the test's own (TMUX_TMPDIR), so no tmux server of the machine's is
// touched.
TEST(LaunchRecipeE2e, ConsoleInATmuxPaneTheSysopAttachesTo) {
  if (!on_path("tmux")) GTEST_SKIP() << "tmux is not installed (make test installs it)";
  const std::string title = "a sysop away from the console";
  Machine m;
  m.set_up_door("BBSTYPE DOORSYS\r\n");
  m.root.write("bbs/node1/DOOR.SYS", kDoorSys);
  CallerPty line;
  Examples ex({{"/srv/tindrel", m.path_of("door")},
               {"/srv/bbs", m.path_of("bbs")},
               {"/dev/pts/7", line.slave}});
  std::string start = ex.apply(recipe_block(title, "sh", 0));
  std::string attach = ex.apply(recipe_block(title, "sh", 1));
  ASSERT_FALSE(start.empty());
  ASSERT_FALSE(attach.empty());
  const Env env = m.env(false, "500");
  struct KillServer {
    const Machine& m;
    const Env& env;
    ~KillServer() { wait_program(spawn_sh("tmux kill-server", env, m.root.path()), 5s); }
  } kill_server{m, env};

  pid_t door = spawn_sh(start, env, m.root.path());
  ASSERT_GT(door, 0);
  CallerEnd caller(line.master);
  ASSERT_TRUE(caller.wait_for("Why would you like to chat", 15s)) << caller.received();
  // 26 rows: tmux keeps one for its status bar, the door's screen has 25.
  auto sysop = run_on_terminal(attach, env, m.root.path(), 26);
  caller.type("are you there\r");
  ASSERT_TRUE(sysop->wait_for_text("Break into Chat?", 20s)) << sysop->screen_text();
  EXPECT_NE(sysop->screen_text().find("Chat Reason is - are you there"), std::string::npos)
      << sysop->screen_text();
  sysop->send_keys("x");
  EXPECT_EQ(wait_program(door, 20s), 0);
  EXPECT_EQ(m.root.read("door/ext_chat.bat"), "door32 chat /N1\r\n");
  expect_paged(m, "are you there");
}

// The session made at boot by the README's crontab line (its command, run
// now) is the one the door's window joins; the session's own window stays
// once the door has gone.
TEST(LaunchRecipeE2e, SessionMadeAtBootTakesTheDoorsWindow) {
  if (!on_path("tmux")) GTEST_SKIP() << "tmux is not installed (make test installs it)";
  const std::string title = "a sysop away from the console";
  Machine m;
  m.set_up_door("BBSTYPE DOORSYS\r\n");
  m.root.write("bbs/node1/DOOR.SYS", kDoorSys);
  CallerPty line;
  Examples ex({{"/srv/tindrel", m.path_of("door")},
               {"/srv/bbs", m.path_of("bbs")},
               {"/dev/pts/7", line.slave}});
  std::string boot;
  for (const Block& b : recipe_blocks(title))
    if (b.text.rfind("@reboot ", 0) == 0) boot = b.text;
  ASSERT_FALSE(boot.empty()) << "no crontab line in the recipe";
  const Env env = m.env(false, "500");
  struct KillServer {
    const Machine& m;
    const Env& env;
    ~KillServer() { wait_program(spawn_sh("tmux kill-server", env, m.root.path()), 5s); }
  } kill_server{m, env};
  ASSERT_EQ(wait_program(spawn_sh(boot.substr(8), env, m.root.path()), 10s), 0) << boot;
  EXPECT_EQ(tmux_says(m, "list-windows -t =sysop -F '#{window_name}'"), "pages\n");

  pid_t door = spawn_sh(ex.apply(recipe_block(title, "sh", 0)), env, m.root.path());
  ASSERT_GT(door, 0);
  CallerEnd caller(line.master);
  ASSERT_TRUE(caller.wait_for("Why would you like to chat", 15s)) << caller.received();
  EXPECT_EQ(tmux_says(m, "list-windows -t =sysop -F '#{window_name}'"), "pages\nnode1\n");
  caller.type("at boot\r");
  ASSERT_TRUE(window_shows(m, "node1", "Break into Chat?", 20s));
  ASSERT_TRUE(caller.wait_for("Press any key to go back", 20s)) << caller.received();
  caller.type("k");
  EXPECT_EQ(wait_program(door, 20s), 0);
  EXPECT_TRUE(holds_within(
      [&] { return tmux_says(m, "list-windows -t =sysop -F '#{window_name}'") == "pages\n"; },
      10s));
}

}  // namespace
