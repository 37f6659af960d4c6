// What a second user of a shared door directory can plant in the place of
// the files the door writes, or on the way to them, against the real door
// run as root: FIFOs, hard links, files of their own, set-uid modes, a link
// in place of a directory, a lock they hold; in a sticky directory open to
// all, one the group writes and one open to all. A caller's hang-up while
// the door waits for a lock ends it as a signal does. The planting user is real
// (nobody, through setpriv); what the kernel would not let nobody do today
// (a hard link to root's file) is made by the test, as an older setting
// left it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "../support/file_locks.h"
#include "../support/sanitized.h"
#include "caller_end.h"
#include "door_dir.h"
#include "pty_session.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kSysopLogon = "BBSTYPE SYSOP\r\nSYSOPFIRST Jo\r\nSYSOPLAST Doe\r\n";
constexpr int kNobody = 65534;
constexpr const char* kSetpriv = "/usr/bin/setpriv";

// Runs a program as nobody, as another user of the machine would: true when
// it ran and succeeded.
bool as_nobody(const std::vector<std::string>& command) {
  std::vector<std::string> argv = {kSetpriv, "--reuid=65534", "--regid=65534", "--clear-groups",
                                   "--"};
  argv.insert(argv.end(), command.begin(), command.end());
  pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    ::execv(kSetpriv, args.data());
    ::_exit(127);
  }
  int status = -1;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

struct Layout {
  const char* what;
  mode_t mode;
  gid_t group;
};

const Layout kLayouts[] = {
    {"sticky, open to all", 01777, 0},
    {"the group writes, nobody in it", 0770, kNobody},
    {"open to all", 0777, 0},
};

class DoorFilesE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's files need root to set up";
    if (::access(kSetpriv, X_OK) != 0) GTEST_SKIP() << "no setpriv (util-linux)";
    ASSERT_FALSE(dir_.path().empty());
    write_door_files(dir_, "");
  }

  static void write_door_files(const DoorDir& dir, const std::string& in) {
    dir.write(in + "tindrel.ctl", kSysopLogon);
    dir.write(in + "tindrel.cfg", PageConfig{}.bytes());
    dir.write(in + "play.sh", "#!/bin/sh\n");
    std::filesystem::permissions(dir.path_of(in + "play.sh"), std::filesystem::perms::owner_all);
  }

  void lay_out(const Layout& l) const {
    ASSERT_EQ(::chown(dir_.path().c_str(), 0, l.group), 0);
    ASSERT_EQ(::chmod(dir_.path().c_str(), l.mode), 0);
  }

  void clear(std::initializer_list<const char*> names) const {
    for (const char* n : names) std::filesystem::remove_all(dir_.path_of(n));
  }

  // The reason, after which the door logs the page and writes ext_chat.bat.
  static void type_reason(PtySession& door) {
    ASSERT_TRUE(door.wait_for_text(":\u2588\u2588\u2588", 20s)) << door.screen_text();
    door.send_keys("planted\r");
  }
  // The reason, then the sysop's answer at the break-in wait unless the door
  // stopped before it.
  static void page_to_the_end(PtySession& door) {
    type_reason(door);
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until;) {
      if (door.wait_for_text("Break into Chat?", 50ms)) {
        door.send_keys("y");
        return;
      }
      if (door.wait_exit(0ms).has_value()) return;
    }
    ADD_FAILURE() << "neither the break-in wait nor the end came\n" << door.screen_text();
  }

  DoorDir dir_;
  DoorDir elsewhere_;  // root's files outside the door directory
};

// What stands in a file's place, and what the stop says of it after its
// path.
struct Plant {
  const char* what;
  const char* file;
  std::function<bool(const std::string& path, const std::string& victim)> plant;
  const char* why;
};

const char kNotRegular[] = ": a FIFO, not a regular file; remove it.";
const char kNobodys[] =
    ": owned by nobody, not by root (the door's user) or root (the directory's owner), in a "
    "directory others may write; remove it.";

const Plant kPlants[] = {
    {"nobody's FIFO as ext_chat.bat", "ext_chat.bat",
     [](const std::string& p, const std::string&) { return as_nobody({"mkfifo", p}); },
     kNotRegular},
    {"nobody's FIFO as tindrel.log", "tindrel.log",
     [](const std::string& p, const std::string&) { return as_nobody({"mkfifo", p}); },
     kNotRegular},
    {"the sysop's own FIFO as tindrel.log", "tindrel.log",
     [](const std::string& p, const std::string&) { return ::mkfifo(p.c_str(), 0644) == 0; },
     kNotRegular},
    {"a hard link to root's file elsewhere as ext_chat.bat", "ext_chat.bat",
     [](const std::string& p, const std::string& victim) {
       return ::link(victim.c_str(), p.c_str()) == 0;
     },
     ": it has 2 hard links, so writing it would write another file too; remove it."},
    {"a hard link to root's file elsewhere as tindrel.log", "tindrel.log",
     [](const std::string& p, const std::string& victim) {
       return ::link(victim.c_str(), p.c_str()) == 0;
     },
     ": it has 2 hard links, so writing it would write another file too; remove it."},
    {"nobody's own ext_chat.bat", "ext_chat.bat",
     [](const std::string& p, const std::string&) {
       return as_nobody({"sh", "-c", "echo theirs > \"$0\" && chmod 666 \"$0\"", p});
     },
     kNobodys},
    {"nobody's set-uid counter.dat", "counter.dat",
     [](const std::string& p, const std::string&) {
       return as_nobody({"sh", "-c", "head -c 514 /dev/zero > \"$0\" && chmod 6777 \"$0\"", p});
     },
     kNobodys},
};

TEST_F(DoorFilesE2e, WhatAnotherUserPlantsIsRefusedWithItsReason) {
  const std::string victim = elsewhere_.path_of("victim");
  for (const Layout& l : kLayouts) {
    for (const Plant& p : kPlants) {
      SCOPED_TRACE(std::string(l.what) + ": " + p.what);
      lay_out(l);
      clear({"counter.dat", "ext_chat.bat", "tindrel.log"});
      elsewhere_.write("victim", "root's own\n");
      const std::string path = dir_.path_of(p.file);
      ASSERT_TRUE(p.plant(path, victim));
      struct stat before;
      ASSERT_EQ(::lstat(path.c_str(), &before), 0);

      PtySession door(dir_.options());
      if (std::string(p.file) != "counter.dat") page_to_the_end(door);
      ASSERT_EQ(door.wait_exit(20s), 5) << door.screen_text();
      EXPECT_TRUE(door.wait_for_text(path + p.why, 0ms)) << door.screen_text();
      struct stat after;
      ASSERT_EQ(::lstat(path.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_size, before.st_size);
      EXPECT_EQ(file_text(victim), "root's own\n");
    }
  }
}

// Where nobody owns the directory (the BBS's user's own), nobody's files
// are the directory owner's and the door writes them; the set-uid, set-gid
// and sticky bits they carried are gone afterwards, counter.dat's
// replacement's too, and their read and write bits stay.
TEST_F(DoorFilesE2e, SpecialBitsAreGoneAfterAPage) {
  ASSERT_EQ(::chown(dir_.path().c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
  ASSERT_TRUE(as_nobody(
      {"sh", "-c",
       "cd \"$0\" && head -c 514 /dev/zero > counter.dat && chmod 6777 counter.dat && "
       "echo theirs > ext_chat.bat && chmod 4755 ext_chat.bat && "
       "echo > tindrel.log && chmod 3664 tindrel.log",
       dir_.path()}));
  PtySession door(dir_.options());
  page_to_the_end(door);
  ASSERT_EQ(door.wait_exit(20s), 0) << door.screen_text();
  struct Expected {
    const char* file;
    unsigned mode;
  };
  for (const Expected& e : {Expected{"counter.dat", 0777}, Expected{"ext_chat.bat", 0755},
                            Expected{"tindrel.log", 0664}}) {
    struct stat st;
    ASSERT_EQ(::stat(dir_.path_of(e.file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, e.mode) << e.file;
  }
  EXPECT_EQ(dir_.read("ext_chat.bat"), "door32 chat /N1\r\n");
}

// Nodes that share one counter through the sysop's link
// node1/counter.dat -> ../pool/counter.dat: another user who puts a link
// of theirs where pool should be steers the door nowhere.
TEST_F(DoorFilesE2e, APlantedDirectoryLinkInsideATrustedLinksTargetIsRefused) {
  write_door_files(dir_, "node1/");
  ASSERT_EQ(::symlink("../pool/counter.dat", dir_.path_of("node1/counter.dat").c_str()), 0);
  const std::string victims = elsewhere_.path();
  const std::string victim(620, 'v');
  for (const Layout& l : kLayouts) {
    SCOPED_TRACE(l.what);
    lay_out(l);
    clear({"pool"});
    elsewhere_.write("counter.dat", victim);
    ASSERT_EQ(::chmod(victims.c_str(), 0755), 0);
    ASSERT_TRUE(as_nobody({"ln", "-s", victims, dir_.path_of("pool")}));
    PtyOptions o = dir_.options();
    o.cwd = dir_.path_of("node1");
    PtySession door(o);
    ASSERT_EQ(door.wait_exit(20s), 5) << door.screen_text();
    EXPECT_TRUE(door.wait_for_text(
        "Runtime error 5 at file open: counter.dat. " + dir_.path_of("pool") +
            ": a symbolic link owned by nobody, not by root (the door's user) or root (the "
            "directory's owner); remove it.",
        0ms))
        << door.screen_text();
    EXPECT_EQ(elsewhere_.read("counter.dat"), victim);
  }
}

// A lock on tindrel.log that another user takes (anyone who may read the
// log may) holds the door at the log's append; the first ending signal
// still ends it, and the log holds no piece of an entry.
TEST_F(DoorFilesE2e, TheFirstSignalEndsADoorWaitingForALockAnotherUserHolds) {
  lay_out(kLayouts[0]);
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    clear({"ext_chat.bat"});
    dir_.write("tindrel.log", "");
    const std::string log = dir_.path_of("tindrel.log");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
      ::close(ready[0]);
      bool dropped = ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0;
      int fd = ::open(log.c_str(), O_RDONLY);
      struct flock lk {};
      lk.l_type = F_RDLCK;
      lk.l_whence = SEEK_SET;
      char held = dropped && fd >= 0 && ::fcntl(fd, F_SETLK, &lk) == 0 ? 1 : 0;
      if (::write(ready[1], &held, 1) != 1) ::_exit(1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(held, 1) << "nobody could not lock the log";

    PtySession door(dir_.options());
    type_reason(door);
    EXPECT_TRUE(wait_for_lock_waiters(log, 1, 20s));
    auto sent = std::chrono::steady_clock::now();
    door.kill(sig);
    auto status = door.wait_exit(20s);
    auto took = std::chrono::duration_cast<std::chrono::milliseconds>(door.ended_at() - sent);
    std::cout << "  " << strsignal(sig) << " ended the door waiting for the lock in "
              << took.count() << " ms\n";
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 128 + sig);
    EXPECT_FALSE(door.killed_by_signal()) << "the door's own halt, not the signal's default";
    EXPECT_EQ(dir_.read("tindrel.log"), "");
  }
}

// A caller who hangs up while the door waits for a lock that another node
// (here the test) holds on tindrel.log: the call ends there, as a lost
// carrier does anywhere, without waiting for the lock.
TEST(DoorFilesHangUpE2e, AHangUpEndsADoorWaitingForALock) {
  DoorDir dir;
  dir.write("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
  dir.write("DOOR.SYS", remote_door_sys("COM2:"));
  dir.write("tindrel.cfg", PageConfig{}.bytes());
  dir.write_recording_player();
  dir.write("tindrel.log", "");
  const std::string log = dir.path_of("tindrel.log");
  int master = open_pty_master();
  ASSERT_GE(master, 0);
  ::fcntl(master, F_SETFD, FD_CLOEXEC);  // its closing is the caller hanging up
  PtyOptions o = dir.options();
  set_env(o, "TINDREL_COM2", ptsname(master));
  HeldLock held(log);
  ASSERT_TRUE(held.held());
  PtySession door(o);
  CallerEnd caller(master);
  ASSERT_TRUE(caller.wait_for("Why would you like to chat", 10s)) << caller.received();
  caller.type("anyone there\r");
  ASSERT_TRUE(wait_for_lock_waiters(log, 1, 20s)) << door.screen_text();
  auto gone = std::chrono::steady_clock::now();
  caller.hang_up();
  auto status = door.wait_exit(20s);
  auto took = std::chrono::duration_cast<std::chrono::milliseconds>(door.ended_at() - gone);
  std::cout << "  a hang-up ended the door waiting for the lock in " << took.count() << " ms\n";
  ASSERT_TRUE(status.has_value()) << door.screen_text();
  EXPECT_EQ(*status, 0);
  EXPECT_TRUE(door.wait_for_text("Carrier Dropped, returning to BBS.", 0ms)) << door.screen_text();
  held.release();
  EXPECT_EQ(dir.read("tindrel.log"), "");
}

// With the descriptors used up, every stop says so and names the file it
// was opening; none calls a file that is there missing.
TEST_F(DoorFilesE2e, TheLimitOfOpenFilesIsNamedAsWhatItIs) {
  if (::access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "no prlimit (util-linux)";
  if (kSanitized) GTEST_SKIP() << "the sanitizers need descriptors the limit leaves none of";
  dir_.write("counter.dat", counter_record(1, "JO", "DOE"));
  bool control_file_named = false;
  for (int limit = 3; limit <= 8; ++limit) {
    SCOPED_TRACE("nofile " + std::to_string(limit));
    PtyOptions o = dir_.options();
    o.argv.insert(o.argv.begin(),
                  {"/usr/bin/prlimit", "--nofile=" + std::to_string(limit), "--"});
    PtySession door(o);
    auto status = door.wait_exit(5s);
    const std::string seen = door.screen_text() + door.transcript();
    // Too few for the loader; or enough for the whole start-up, the door
    // now asking for the reason.
    if (seen.find("error while loading shared libraries") != std::string::npos) continue;
    if (!status.has_value()) {
      EXPECT_TRUE(door.wait_for_text(":\u2588\u2588\u2588", 0ms)) << door.screen_text();
      door.kill(SIGKILL);
      continue;
    }
    EXPECT_EQ(seen.find("missing"), std::string::npos) << door.screen_text();
    EXPECT_NE(seen.find("Too many open files"), std::string::npos) << door.screen_text();
    control_file_named = control_file_named ||
                         door.wait_for_text(
                             "Configuration file, tindrel.ctl, cannot be read: " +
                                 dir_.path_of("tindrel.ctl") + ": Too many open files",
                             0ms);
  }
  EXPECT_TRUE(control_file_named);
}

}  // namespace
