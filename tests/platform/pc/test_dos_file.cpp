/*
 * Checks DOS-style file access against real files in the fixture's directory, which relative names
 * refer to. The first tests resolve names and read text or records; the later ones write, and
 * compare both the resulting file and the text of the Halt that a failure throws. The tests on
 * links and modes run one shared table of write routines against their own tables of cases, so a
 * routine added there meets every one of those cases. Links, modes and the umask are set with
 * direct system calls, apart from the code under test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/pc/dos_file.h"
#include "platform/pc/runtime.h"
#include "support/test_pc.h"

namespace {

class DosFileTest : public DoorTest {
 protected:
  std::string upper(std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
  }
  std::string dos_path(std::string s) {
    for (char& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  // The marker keeps a failed lookup distinct from a successful one, even when both leave the same
  // text in the path.
  std::string resolved(const std::string& dos_name) {
    HostPath p;
    if (!resolve_dos_name(dos_name, p)) return "(unresolved) " + std::string(p.text);
    return p.text;
  }
  // Reads a fixed number of lines without asking whether the data has ended. Reads past the end
  // give empty strings, so "one" read three times is "one", "", "".
  std::vector<std::string> lines_of(const std::string& bytes, int count) {
    write_file("lines.txt", bytes);
    TextReader r;
    EXPECT_TRUE(r.open("lines.txt"));
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
      Text line;
      r.read_line(line);
      out.emplace_back(line.view());
    }
    return out;
  }
};

TEST_F(DosFileTest, NamesMatchWhateverCaseTheBbsWrote) {
  mkdir("node1", 0755);
  write_file("node1/door.sys", "x");
  write_file("DORINFO1.DEF", "y");
  EXPECT_EQ(resolved("DOOR.SYS"), "DOOR.SYS");  // no such file: the name as asked
  EXPECT_EQ(resolved("NODE1\\DOOR.SYS"), "node1/door.sys");
  EXPECT_EQ(resolved("dorinfo1.def"), "DORINFO1.DEF");
  // A drop path as the command line gives it, upper-cased, with its
  // trailing backslash, then the drop file's name.
  std::string drop = upper(dos_path(dir_)) + "\\NODE1\\";
  // The directory part is upper-cased too, so this passes only if every component is matched
  // against the disk, not just the file name.
  EXPECT_EQ(resolved(drop + "DOOR.SYS"), dir_ + "/node1/door.sys");
  EXPECT_TRUE(dos_file_exists(drop + "door.sys"));
  // A prefix test: rfind with start 0 can match only at the beginning.
  EXPECT_EQ(resolved("NOPE\\DOOR.SYS").rfind("(unresolved)", 0), 0u);
}

TEST_F(DosFileTest, DriveLettersMapToTheirDirectories) {
  mkdir("bbs", 0755);
  write_file("bbs/door.sys", "x");
  // The environment belongs to the whole process, so the variable is removed again before the case
  // of a drive that has no directory.
  setenv("TINDREL_DRIVE_C", dir_.c_str(), 1);
  EXPECT_EQ(resolved("C:\\BBS\\DOOR.SYS"), dir_ + "/bbs/door.sys");
  EXPECT_EQ(resolved("c:/bbs/DOOR.SYS"), dir_ + "/bbs/door.sys");
  unsetenv("TINDREL_DRIVE_C");
  EXPECT_EQ(resolved("D:\\TMP"), "/tmp");  // a drive without a directory is the root
}

TEST_F(DosFileTest, LineEndsAndTheEndOfTheData) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // Every row expects exactly three lines, so a line end that was counted twice or missed shifts
  // the later entries. In the long row, 45 of the 300 characters are dropped and must not turn up
  // as a line of their own.
  const std::vector<Case> kCases = {
      {"CR", "one\rtwo\r", {"one", "two", ""}},
      {"LF", "one\ntwo\n", {"one", "two", ""}},
      {"CR LF", "one\r\ntwo\r\n", {"one", "two", ""}},
      {"an empty line kept", "one\r\n\r\nthree", {"one", "", "three"}},
      {"Ctrl-Z ends the data", "one\r\ntw\x1ao\r\nthree\r\n", {"one", "tw", ""}},
      {"no line end at the end", "one", {"one", "", ""}},
      {"a long line keeps 255, the next is whole",
       std::string(300, 'x') + "\r\nnext\r\n",
       {std::string(255, 'x'), "next", ""}},
  };
  for (const Case& c : kCases) EXPECT_EQ(lines_of(c.bytes, 3), c.lines) << c.what;
}

TEST_F(DosFileTest, ADirectoryIsNoFileToRead) {
  mkdir("door.sys", 0755);
  TextReader t;
  EXPECT_FALSE(t.open("DOOR.SYS"));
  RecordFile r;
  EXPECT_FALSE(r.open("door.sys"));
  EXPECT_FALSE(dos_file_exists("door.sys"));
}

TEST_F(DosFileTest, NumbersAreWholeWordsAndSayWhichLineTheyStoodOn) {
  using Read = TextReader::NumberRead;
  write_file("n.txt", "  42 rest\r\n-7\r\n\n\r\n  \r12x\r\n32768\nlast");
  TextReader r;
  ASSERT_TRUE(r.open("N.TXT"));
  EXPECT_EQ(r.line_number(), 0);
  struct Step {
    Read read;
    long value;
    int line;
  };
  const Step kSteps[] = {
      {Read::Number, 42, 1},
      {Read::Number, -7, 2},
      {Read::NotANumber, 0, 6},  // blank lines of every line end skipped
      {Read::NotANumber, 0, 7},  // out of 16 bits
  };
  for (const Step& s : kSteps) {
    // Starts at a value no row expects, which shows that a failed read sets it to 0 instead of
    // leaving it alone.
    long value = 99;
    EXPECT_EQ(r.read_number_line(value), s.read) << s.line;
    EXPECT_EQ(value, s.value) << s.line;
    EXPECT_EQ(r.line_number(), s.line);
  }
  Text line;
  r.read_line(line);
  EXPECT_EQ(line, "last");
  EXPECT_EQ(r.line_number(), 8);
  long value = 99;
  EXPECT_EQ(r.read_number_line(value), Read::Missing);  // after the end of the data
  EXPECT_EQ(value, 0);
}

TEST_F(DosFileTest, AShortRecordIsADiskReadError) {
  write_file("counter.dat", std::string(100, 'c'));
  RecordFile r;
  ASSERT_TRUE(r.open("COUNTER.DAT"));
  char record[514];
  // Only 100 of the 514 bytes exist, and the read halts instead of handing over a partly filled
  // record.
  EXPECT_EQ(run_until_halt([&] { r.read_record(record, sizeof record); }), kDiskReadError);
}

// A disk that is full from the first byte on.
class FullDisk : public DiskWriter {
 public:
  long write(int, const void*, std::size_t) override {
    // The -1 says only that the write failed; the reason travels in errno, as with the system
    // call.
    errno = ENOSPC;
    return -1;
  }
};

// The stop message of a file failure names the file as the door asked for
// it; the words before the name stay as they were.
TEST_F(DosFileTest, EveryFileStopNamesItsFile) {
  write_file("short.dat", std::string(100, 'c'));
  ASSERT_EQ(::mkdir("counter.dat", 0700), 0);
  struct Case {
    const char* what;
    std::function<void()> failing;
    const char* message;
  };
  const Case kCases[] = {
      {"a short record",
       [] {
         RecordFile r;
         r.open("short.dat");
         char record[514];
         r.read_record(record, sizeof record);
       },
       "Runtime error 100 at record read: short.dat."},
      {"a shared record that is a directory",
       [] {
         SharedRecordFile f;
         f.open("counter.dat");
       },
       "Runtime error 5 at file open: counter.dat."},
      {"a new file in a directory that is not there",
       [] {
         TextWriter w;
         w.create("nodir\\ext_chat.bat");
       },
       "Runtime error 3 at file create: nodir\\ext_chat.bat."},
      {"a file made once, in a directory that is not there",
       [] { create_file_once("nodir/counter.dat", "x", 1); },
       "Runtime error 3 at file create: nodir/counter.dat."},
      {"a full disk",
       [] {
         FullDisk full;
         // The writer is installed by pointer to a local, so it has to be taken out on both ways
         // out of this case, before the Halt goes on or the lambda returns.
         install_disk_writer(&full);
         TextWriter w;
         w.append_whole("tindrel.log");
         w.write_line("entry");
         try {
           w.close();
         } catch (const Halt&) {
           install_disk_writer(nullptr);
           throw;
         }
         install_disk_writer(nullptr);
       },
       "Runtime error 101 at file write: tindrel.log."},
  };
  for (const Case& c : kCases) {
    // Stays as it is when nothing is thrown, so a missing stop shows up as a plain text mismatch.
    std::string message = "no stop";
    try {
      c.failing();
    } catch (const Halt& h) {
      ASSERT_TRUE(h.runtime_error) << c.what;
      message = runtime_error_message(h).view();
    }
    EXPECT_EQ(message, c.message) << c.what;
  }
}

TEST_F(DosFileTest, WrittenLinesEndInCrLf) {
  TextWriter w;
  w.create("EXT_CHAT.BAT");
  w.write_line("echo hi");
  w.close();
  // Appends under a different case than the file was created with; a second file would leave the
  // first without the x.
  w.append("ext_chat.bat");
  w.write("x");
  w.close();
  EXPECT_EQ(file_contents("EXT_CHAT.BAT"), "echo hi\r\nx");
}

// The three ways the door writes a file of its directory: ext_chat.bat made
// anew, tindrel.log appended to, counter.dat replaced (or made once).
struct WriteWay {
  const char* file;
  const char* place;  // of the stop
  std::function<void(const std::string& dos_name)> write;
};

// All three write the same five bytes, "new" and CR LF, so one check serves them all.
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
       // False here means there is nothing to open yet, which includes a dangling link that may be
       // followed; the file is then made through it. For another user's link, open itself stops,
       // dangling or not, hence the place "file open".
       if (!f.open(name)) {
         create_file_once(name, "new\r\n", 5);
         return;
       }
       f.replace("new\r\n", 5);
       f.close();
     }},
};

constexpr uid_t kOtherUser = 65534;  // nobody

// Turns a Halt into its message so that callers can carry on, clean up and compare. Other
// exceptions pass through.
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
TEST_F(DosFileTest, OnlyTrustedLinksAreFollowed) {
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
      {.what = "the door's user's link",
       .dir = "shared",
       .link_owner = ::geteuid(),
       .followed = true},
      {.what = "another user's link", .dir = "shared", .link_owner = kOtherUser, .followed = false},
      {.what = "the directory owner's link",
       .dir = "theirs",
       .link_owner = kOtherUser,
       .followed = true},
  };
  for (const WriteWay& way : kWriteWays) {
    for (const Owner& o : kOwners) {
      for (bool victim_exists : {true, false}) {
        SCOPED_TRACE(std::string(way.file) + ", " + o.what + (victim_exists ? "" : ", dangling"));
        std::string link = std::string(o.dir) + "/" + way.file;
        std::remove("victim");
        std::remove(link.c_str());
        if (victim_exists) write_file("victim", "precious\r\n");
        // The target is relative to the link's own directory, so shared/../victim is the victim
        // beside it.
        ASSERT_EQ(::symlink("../victim", link.c_str()), 0);
        // lchown changes the link itself; chown would follow it to the victim, and fail on a
        // dangling one.
        ASSERT_EQ(::lchown(link.c_str(), o.link_owner, o.link_owner), 0);
        std::string dos_name = std::string(o.dir) + "\\" + way.file;
        std::string stop = stop_of([&] { way.write(dos_name); });
        if (o.followed) {
          EXPECT_EQ(stop, "no stop");
          std::string after = file_contents("victim");
          // Searched for, not compared whole, because the log keeps "precious" ahead of the new
          // line while the other two replace it.
          EXPECT_NE(after.find("new\r\n"), std::string::npos) << after;
          EXPECT_TRUE(std::filesystem::is_symlink(link));  // the link stays
        } else {
          EXPECT_EQ(stop, "Runtime error 5 at " + std::string(way.place) +
                              " (a link another user owns): " + dos_name + ".");
          EXPECT_EQ(file_contents("victim"), victim_exists ? "precious\r\n" : "");
          // Tells a victim that was never created from one created empty, which the contents alone
          // may not show.
          EXPECT_EQ(std::filesystem::exists("victim"), victim_exists);
        }
      }
    }
  }
}

// Every link on the way is looked at: a trusted link to another user's
// link stops as that one would.
TEST_F(DosFileTest, AChainOfLinksIsOnlyAsTrustedAsItsLeastTrustedLink) {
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
    // The chain runs from this link to the planted one and on to the victim. The stop must name
    // the first, as the caller asked for it, though the second is the cause.
    ASSERT_EQ(::symlink(planted.c_str(), way.file), 0);  // the sysop's own
    EXPECT_EQ(stop_of([&] { way.write(way.file); }),
              "Runtime error 5 at " + std::string(way.place) +
                  " (a link another user owns): " + way.file + ".");
    EXPECT_EQ(file_contents("victim"), "precious\r\n");
  }
}

// A file the door makes is never writable by others, whatever the umask
// allows; one that exists keeps the mode it has.
TEST_F(DosFileTest, NewFilesAre0644LessTheUmaskAndOldOnesKeepTheirMode) {
  // The mode of a new file is 0644 with the umask's bits cleared: 027 leaves 0640 and 077 leaves
  // 0600. For an existing file the umask plays no part.
  struct Case {
    mode_t umask;
    bool exists;
    unsigned mode_before;
    unsigned mode_after;
  };
  const Case kCases[] = {
      {.umask = 000, .exists = false, .mode_before = 0, .mode_after = 0644},
      {.umask = 022, .exists = false, .mode_before = 0, .mode_after = 0644},
      {.umask = 027, .exists = false, .mode_before = 0, .mode_after = 0640},
      {.umask = 077, .exists = false, .mode_before = 0, .mode_after = 0600},
      {.umask = 000, .exists = true, .mode_before = 0666, .mode_after = 0666},
      {.umask = 077, .exists = true, .mode_before = 0604, .mode_after = 0604},
  };
  for (const WriteWay& way : kWriteWays) {
    for (const Case& c : kCases) {
      // The umask is printed in decimal, so 027 appears as 23.
      SCOPED_TRACE(std::string(way.file) + " umask " + std::to_string(c.umask) +
                   (c.exists ? " existing" : " new"));
      std::remove(way.file);
      if (c.exists) {
        write_file(way.file, "old\r\n");
        // Set explicitly, since the mode a newly written file gets depends on the umask in force.
        ASSERT_EQ(::chmod(way.file, c.mode_before), 0);
      }
      // The umask is process-wide, so it is changed only around the write. stop_of catches a Halt,
      // so the old value is put back even after a stop.
      mode_t old = ::umask(c.umask);
      std::string stop = stop_of([&] { way.write(way.file); });
      ::umask(old);
      EXPECT_EQ(stop, "no stop");
      struct stat st;
      ASSERT_EQ(::stat(way.file, &st), 0);
      // The mask drops the file type bits that st_mode also carries.
      EXPECT_EQ(st.st_mode & 07777, c.mode_after);
    }
  }
}

}  // namespace
