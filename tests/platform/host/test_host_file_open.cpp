// The host's rules for the files the door writes, through the DOS files the
// door writes them with: what stands in a file's place, its links, its
// owner, its mode, the links on the way, and the causes of failures.
#include "platform/host/host_file_open.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/pc/runtime.h"
#include "support/sanitized.h"
#include "support/test_pc.h"

namespace {

using HostFileOpenTest = DoorTest;

// The three ways the door writes a file of its directory: ext_chat.bat made
// anew, tindrel.log appended to, counter.dat replaced (or made once).
struct WriteWay {
  const char* file;
  const char* place;  // of the stop
  std::function<void(const std::string& dos_name)> write;
};

const WriteWay kWriteWays[] = {
    {"ext_chat.bat", "file create",
     [](const std::string& name) {
       TextWriter w;
       w.create(name);
       w.write_line("new");
       w.close();
     }},
    {"tindrel.log", "file create",
     [](const std::string& name) {
       TextWriter w;
       w.append_whole(name);
       w.write_line("new");
       w.close();
     }},
    {"counter.dat", "file open",
     [](const std::string& name) {
       SharedRecordFile f;
       if (!f.open(name)) {
         create_file_once(name, "new\r\n", 5);
         return;
       }
       f.replace("new\r\n", 5);
       f.close();
     }},
};

constexpr uid_t kOtherUser = 65534;  // nobody

std::string stop_of(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Halt& h) {
    return std::string(runtime_error_message(h).view());
  }
  return "no stop";
}

// A link is followed only when the door's user or the directory's owner
// owns it; another user's is a stop that names the file and the victim is
// left alone. Owners other than the door's own need root to set up.
TEST_F(HostFileOpenTest, OnlyTrustedLinksAreFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a link another user owns needs root";
  ASSERT_EQ(::mkdir("shared", 0777), 0);
  ASSERT_EQ(::mkdir("theirs", 0777), 0);
  ASSERT_EQ(::chown("theirs", kOtherUser, kOtherUser), 0);
  struct Owner {
    const char* what;
    const char* dir;  // the directory the link is in
    uid_t link_owner;
    bool followed;
  };
  const Owner kOwners[] = {
      {"the door's user's link", "shared", ::geteuid(), true},
      {"another user's link", "shared", kOtherUser, false},
      {"the directory owner's link", "theirs", kOtherUser, true},
  };
  for (const WriteWay& way : kWriteWays) {
    for (const Owner& o : kOwners) {
      for (bool victim_exists : {true, false}) {
        SCOPED_TRACE(std::string(way.file) + ", " + o.what + (victim_exists ? "" : ", dangling"));
        std::string link = std::string(o.dir) + "/" + way.file;
        std::remove("victim");
        std::remove(link.c_str());
        if (victim_exists) write_file("victim", "precious\r\n");
        ASSERT_EQ(::symlink("../victim", link.c_str()), 0);
        ASSERT_EQ(::lchown(link.c_str(), o.link_owner, o.link_owner), 0);
        std::string dos_name = std::string(o.dir) + "\\" + way.file;
        std::string stop = stop_of([&] { way.write(dos_name); });
        if (o.followed) {
          EXPECT_EQ(stop, "no stop");
          std::string after = file_contents("victim");
          EXPECT_NE(after.find("new\r\n"), std::string::npos) << after;
          EXPECT_TRUE(std::filesystem::is_symlink(link));  // the link stays
        } else {
          EXPECT_EQ(stop, "Runtime error 5 at " + std::string(way.place) + ": " + dos_name + ". " +
                              dir_ + "/" + link + ": a symbolic link owned by nobody, not by root (the door's " +
                              "user) or root (the directory's owner); remove it.");
          EXPECT_EQ(file_contents("victim"), victim_exists ? "precious\r\n" : "");
          EXPECT_EQ(std::filesystem::exists("victim"), victim_exists);
        }
      }
    }
  }
}

// Every link on the way is looked at: a trusted link to another user's
// link stops as that one would.
TEST_F(HostFileOpenTest, AChainOfLinksIsOnlyAsTrustedAsItsLeastTrustedLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a link another user owns needs root";
  ASSERT_EQ(::mkdir("shared", 0777), 0);
  ASSERT_EQ(::mkdir("node1", 0755), 0);
  write_file("victim", "precious\r\n");
  for (const WriteWay& way : kWriteWays) {
    SCOPED_TRACE(way.file);
    std::string planted = std::string("shared/") + way.file;
    std::remove(planted.c_str());
    ASSERT_EQ(::symlink("../victim", planted.c_str()), 0);
    ASSERT_EQ(::lchown(planted.c_str(), kOtherUser, kOtherUser), 0);
    std::remove(way.file);
    ASSERT_EQ(::symlink(planted.c_str(), way.file), 0);  // the sysop's own
    std::string stop = stop_of([&] { way.write(way.file); });
    EXPECT_EQ(stop.substr(0, stop.find(". ") + 2), "Runtime error 5 at " + std::string(way.place) +
                                                       ": " + way.file + ". ");
    EXPECT_NE(stop.find(dir_ + "/" + planted + ": a symbolic link owned by nobody"),
              std::string::npos)
        << stop;
    EXPECT_EQ(file_contents("victim"), "precious\r\n");
  }
}

// A file the door makes is never writable by others, whatever the umask
// allows; one that exists keeps the mode it has.
TEST_F(HostFileOpenTest, NewFilesAre0644LessTheUmaskAndOldOnesKeepTheirMode) {
  struct Case {
    mode_t umask;
    bool exists;
    unsigned mode_before;
    unsigned mode_after;
  };
  const Case kCases[] = {
      {000, false, 0, 0644}, {022, false, 0, 0644},   {027, false, 0, 0640},
      {077, false, 0, 0600}, {000, true, 0666, 0666}, {077, true, 0604, 0604},
  };
  for (const WriteWay& way : kWriteWays) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(way.file) + " umask " + std::to_string(c.umask) +
                   (c.exists ? " existing" : " new"));
      std::remove(way.file);
      if (c.exists) {
        write_file(way.file, "old\r\n");
        ASSERT_EQ(::chmod(way.file, c.mode_before), 0);
      }
      mode_t old = ::umask(c.umask);
      std::string stop = stop_of([&] { way.write(way.file); });
      ::umask(old);
      EXPECT_EQ(stop, "no stop");
      struct stat st;
      ASSERT_EQ(::stat(way.file, &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.mode_after);
    }
  }
}

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A FIFO, a socket, a directory or a device in a file's place is refused
// before it is opened, so nothing waits for a reader or acts on a device;
// the stop says what the thing is. A device behind the sysop's own link is
// no file either.
TEST_F(HostFileOpenTest, WhatIsNoRegularFileIsRefusedBeforeItIsOpened) {
  struct Kind {
    const char* what;
    std::function<bool(const std::string& name)> make;
    const char* seen_at;  // the path the stop names; empty: the file's own
    const char* named;
  };
  const Kind kKinds[] = {
      {"a FIFO", [](const std::string& n) { return ::mkfifo(n.c_str(), 0666) == 0; }, "",
       "a FIFO"},
      {"a socket",
       [](const std::string& n) {
         int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un addr{};
         addr.sun_family = AF_UNIX;
         std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", n.c_str());
         bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
         ::close(s);
         return bound;
       },
       "", "a socket"},
      {"a directory", [](const std::string& n) { return ::mkdir(n.c_str(), 0755) == 0; }, "",
       "a directory"},
      {"a device behind the sysop's link",
       [](const std::string& n) { return ::symlink("/dev/null", n.c_str()) == 0; }, "/dev/null",
       "a character device"},
  };
  for (const WriteWay& way : kWriteWays) {
    for (const Kind& k : kKinds) {
      SCOPED_TRACE(std::string(way.file) + ", " + k.what);
      std::filesystem::remove_all(way.file);
      ASSERT_TRUE(k.make(way.file));
      std::string at = *k.seen_at ? k.seen_at : dir_ + "/" + way.file;
      EXPECT_EQ(stop_of([&] { way.write(way.file); }),
                "Runtime error 5 at " + std::string(way.place) + ": " + way.file + ". " + at +
                    ": " + k.named + ", not a regular file; remove it.");
    }
  }
  // Read, such a thing is not there to be read, but it is not missing.
  std::filesystem::remove_all("tindrel.ctl");
  ASSERT_EQ(::mkfifo("tindrel.ctl", 0666), 0);
  TextReader r;
  EXPECT_FALSE(r.open("tindrel.ctl"));
  EXPECT_FALSE(r.failure().missing);
  EXPECT_TRUE(contains(std::string(r.failure().detail.view()), "a FIFO, not a regular file"))
      << r.failure().detail.view();
}

// A second hard link would carry the door's bytes into another file, one
// the door never meant to write: the file is refused and the other left
// as it was. counter.dat's own replacement never links.
TEST_F(HostFileOpenTest, AFileWithASecondHardLinkIsNotWritten) {
  ASSERT_EQ(::mkdir("elsewhere", 0755), 0);
  for (const WriteWay& way : kWriteWays) {
    SCOPED_TRACE(way.file);
    std::filesystem::remove(way.file);
    write_file("elsewhere/victim", "precious\r\n");
    ASSERT_EQ(::link("elsewhere/victim", way.file), 0);
    EXPECT_EQ(stop_of([&] { way.write(way.file); }),
              "Runtime error 5 at " + std::string(way.place) + ": " + way.file + ". " + dir_ +
                  "/" + way.file +
                  ": it has 2 hard links, so writing it would write another file too; remove it.");
    EXPECT_EQ(file_contents("elsewhere/victim"), "precious\r\n");
    std::filesystem::remove("elsewhere/victim");
  }
}

// In a directory that others may write, a file is the door's only when the
// door's user or the directory's owner owns it: another user could rewrite
// ext_chat.bat after the page, before the BBS runs it. Where only its
// owner writes the directory, the sysop's own set-up stands.
TEST_F(HostFileOpenTest, AnotherUsersFileIsNotWrittenWhereOthersMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "files of another user need root to set up";
  const uid_t door_user = ::geteuid();
  struct Layout {
    const char* what;
    mode_t dir_mode;
    uid_t dir_owner;
    uid_t file_owner;
    bool written;
  };
  const Layout kLayouts[] = {
      {"another's file, only the owner writes the directory", 0755, door_user, kOtherUser, true},
      {"another's file, sticky and open to all", 01777, door_user, kOtherUser, false},
      {"another's file, the group writes", 0770, door_user, kOtherUser, false},
      {"another's file, open to all", 0777, door_user, kOtherUser, false},
      {"the directory owner's file, open to all", 0777, kOtherUser, kOtherUser, true},
      {"the door's file, sticky and open to all", 01777, door_user, door_user, true},
      {"the door's file in another's directory", 0777, kOtherUser, door_user, true},
  };
  for (const WriteWay& way : kWriteWays) {
    for (const Layout& l : kLayouts) {
      SCOPED_TRACE(std::string(way.file) + ", " + l.what);
      std::filesystem::remove_all("d");
      ASSERT_EQ(::mkdir("d", 0700), 0);
      std::string name = std::string("d/") + way.file;
      write_file(name, "theirs\r\n");
      ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
      ASSERT_EQ(::chown(name.c_str(), l.file_owner, l.file_owner), 0);
      ASSERT_EQ(::chown("d", l.dir_owner, l.dir_owner), 0);
      ASSERT_EQ(::chmod("d", l.dir_mode), 0);
      std::string dos_name = std::string("d\\") + way.file;
      std::string stop = stop_of([&] { way.write(dos_name); });
      if (l.written) {
        EXPECT_EQ(stop, "no stop");
        EXPECT_TRUE(contains(file_contents(name), "new\r\n"));
      } else {
        EXPECT_EQ(stop, "Runtime error 5 at " + std::string(way.place) + ": " + dos_name + ". " +
                            dir_ + "/" + name +
                            ": owned by nobody, not by root (the door's user) or root (the "
                            "directory's owner), in a directory others may write; remove it.");
        EXPECT_EQ(file_contents(name), "theirs\r\n");
      }
    }
  }
}

// What the door writes never carries a set-uid, set-gid or sticky bit, the
// replacement of counter.dat neither; the read and write bits stay.
TEST_F(HostFileOpenTest, SpecialBitsNeverSurviveAWrite) {
  struct Mode {
    unsigned before, after;
  };
  const Mode kModes[] = {{06777, 0777}, {04644, 0644}, {02640, 0640}, {01600, 0600}, {0640, 0640}};
  for (const WriteWay& way : kWriteWays) {
    for (const Mode& m : kModes) {
      SCOPED_TRACE(std::string(way.file) + " " + std::to_string(m.before));
      std::filesystem::remove(way.file);
      write_file(way.file, "old\r\n");
      ASSERT_EQ(::chmod(way.file, m.before), 0);
      EXPECT_EQ(stop_of([&] { way.write(way.file); }), "no stop");
      struct stat st;
      ASSERT_EQ(::stat(way.file, &st), 0);
      EXPECT_EQ(st.st_mode & 07777, m.after);
    }
  }
}

// A directory on the way is a link like any other: nodes that share one
// counter through the sysop's link to ../pool/counter.dat are steered
// nowhere when another user puts a link of theirs in pool's place.
TEST_F(HostFileOpenTest, EveryLinkOnTheWayIsUnderTheSameRule) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a link another user owns needs root";
  ASSERT_EQ(::mkdir("node1", 0755), 0);
  ASSERT_EQ(::mkdir("victims", 0755), 0);
  struct Pool {
    const char* what;
    uid_t owner;
    bool followed;
  };
  const Pool kPools[] = {
      {"the sysop's link to the pool", ::geteuid(), true},
      {"another user's link in the pool's place", kOtherUser, false},
  };
  const std::string victim(620, 'v');
  for (const WriteWay& way : kWriteWays) {
    for (const Pool& p : kPools) {
      SCOPED_TRACE(std::string(way.file) + ", " + p.what);
      std::string in_node = std::string("node1/") + way.file;
      std::string in_victims = std::string("victims/") + way.file;
      std::filesystem::remove(in_node);
      std::filesystem::remove("pool");
      write_file(in_victims, victim);
      ASSERT_EQ(::symlink((std::string("../pool/") + way.file).c_str(), in_node.c_str()), 0);
      ASSERT_EQ(::symlink("victims", "pool"), 0);
      ASSERT_EQ(::lchown("pool", p.owner, p.owner), 0);
      std::string dos_name = std::string("NODE1\\") + way.file;
      std::string stop = stop_of([&] { way.write(dos_name); });
      if (p.followed) {
        EXPECT_EQ(stop, "no stop");
        EXPECT_TRUE(contains(file_contents(in_victims), "new\r\n"));
      } else {
        EXPECT_EQ(stop, "Runtime error 5 at " + std::string(way.place) + ": " + dos_name + ". " +
                            dir_ +
                            "/pool: a symbolic link owned by nobody, not by root (the door's "
                            "user) or root (the directory's owner); remove it.");
        EXPECT_EQ(file_contents(in_victims), victim);
      }
      EXPECT_TRUE(std::filesystem::is_symlink(in_node));
    }
  }
}

// The README's set-up for nodes that count a caller together: each node's
// counter.dat is the sysop's link to ../counter.dat. The shared file is
// replaced, made the first time, and the links stay, whoever else may write
// the nodes' parent.
TEST_F(HostFileOpenTest, TheNodesSharedCounterThroughTheSysopsLinkStillWorks) {
  const WriteWay& counter = kWriteWays[2];
  ASSERT_STREQ(counter.file, "counter.dat");
  for (mode_t parent : {0755, 01777}) {
    SCOPED_TRACE(std::to_string(parent));
    std::filesystem::remove_all("door");
    ASSERT_EQ(::mkdir("door", 0755), 0);
    ASSERT_EQ(::chmod("door", parent), 0);
    for (const char* node : {"door/node1", "door/node2"}) {
      ASSERT_EQ(::mkdir(node, 0755), 0);
      ASSERT_EQ(::symlink("../counter.dat", (std::string(node) + "/counter.dat").c_str()), 0);
    }
    EXPECT_EQ(stop_of([&] { counter.write("DOOR\\NODE1\\COUNTER.DAT"); }), "no stop");
    EXPECT_EQ(file_contents("door/counter.dat"), "new\r\n");  // made once
    write_file("door/counter.dat", "old\r\n");
    EXPECT_EQ(stop_of([&] { counter.write("door/node2/counter.dat"); }), "no stop");
    EXPECT_EQ(file_contents("door/counter.dat"), "new\r\n");  // replaced
    EXPECT_TRUE(std::filesystem::is_symlink("door/node1/counter.dat"));
    EXPECT_TRUE(std::filesystem::is_symlink("door/node2/counter.dat"));
  }
}

// The limit of open files reached: every open says so, a file that is
// there is never called missing, and the door's own number for it is the
// classic 4.
TEST_F(HostFileOpenTest, EveryFailureSaysItsOwnCause) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers need descriptors the limit leaves none of";
  write_file("tindrel.ctl", "BBSTYPE DOORSYS\r\n");
  write_file("counter.dat", std::string(514, '\0'));
  struct rlimit before;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  int lowest_free = ::dup(0);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  struct rlimit none_left = before;
  none_left.rlim_cur = static_cast<rlim_t>(lowest_free);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none_left), 0);

  TextReader r;
  bool opened = r.open("tindrel.ctl");
  FileFault read_fault = r.failure();
  std::string counter_stop = stop_of([] {
    SharedRecordFile f;
    f.open("counter.dat");
  });
  std::string log_stop = stop_of([] {
    TextWriter w;
    w.append_whole("tindrel.log");
  });
  ::setrlimit(RLIMIT_NOFILE, &before);

  EXPECT_FALSE(opened);
  EXPECT_FALSE(read_fault.missing);
  EXPECT_EQ(read_fault.code, kTooManyOpenFiles);
  const std::string kCause =
      ": Too many open files; raise the limit of open files (`ulimit -n`) where the BBS starts "
      "the door.";
  EXPECT_EQ(std::string(read_fault.detail.view()) + ".", dir_ + "/tindrel.ctl" + kCause);
  EXPECT_EQ(counter_stop,
            "Runtime error 4 at file open: counter.dat. " + dir_ + "/counter.dat" + kCause);
  EXPECT_EQ(log_stop.substr(0, log_stop.find(". ")), "Runtime error 4 at file create: tindrel.log");
}

}  // namespace
