// The shipped notifier (examples/notify-sysop) in the sound player's place,
// against the real receivers of each channel on the loopback: an HTTP
// server, an SMTP server fed through msmtp's sendmail interface, the
// mosquitto broker with a subscriber, the dunst notification daemon on a
// virtual X display, and a command of the sysop's. A caller with a name
// outside ASCII pages with a reason made to break a shell, a terminal or a
// markup parser; each receiver must get the notice as text, byte for byte,
// and nothing of it may run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "caller_end.h"
#include "door_dir.h"
#include "loopback.h"
#include "other_side.h"
#include "pty_session.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const fs::path kSourceDir = TINDREL_SOURCE_DIR;
// Debian's own Python, with its packages, whatever else is on the path.
const std::string kPython = "/usr/bin/python3";
const std::string kReceivers = (kSourceDir / "tests/e2e/notice_receivers.py").string();

bool python_has(const std::string& module) {
  return std::system((kPython + " -c 'import " + module + "' 2>/dev/null").c_str()) == 0;
}

// Shell metacharacters, both quotes, command substitutions, backslash
// escapes, a format, a newline, markup and escape sequences (a reset, a
// clear, a bell); no ';', at which the line editor would stack the rest.
const std::string kHostileReason =
    "$(touch pwned) `touch pwned` \"dq\" 'sq' & | > < \\ \\n \\\\ * ? ! # ~ %s %n {} <b>x</b> "
    "&lt \x1b"
    "c\x1b[2J\x07\nend";

// The caller's name on the notice: CP437 "\x90" (0x90, a C1 control if it
// went out as Latin-1) is the glyph É in UTF-8.
const std::string kCaller =
    "ANNE L\xc3\x89"
    "E";

struct Paged {
  std::string notice;  // what every receiver must get
  std::string reason;  // as the log has it
};

// A caller on a pty line pages node 1 of The Cellar with the hostile reason;
// nobody answers. The notifier runs with the sysop's settings added to the
// door's environment; the sound it plays is recorded by an aplay stand-in.
Paged page_through_notifier(const DoorDir& dir, const EnvAdded& settings) {
  dir.write("tindrel.ctl", "BBSTYPE DOORSYS\r\nBBSNAME The Cellar\r\n");
  std::string sys = remote_door_sys("COM1:");
  sys.replace(sys.find("anne lee"), 8,
              "anne l\x90"
              "e");
  dir.write("node1/DOOR.SYS", sys);
  for (const char* script : {"examples/notify-sysop", "examples/demo/play-sound"})
    fs::copy_file(kSourceDir / script, dir.path_of(fs::path(script).filename()));
  dir.write("chime.wav", "RIFF");
  dir.write("bin/aplay", "#!/bin/sh\necho \"$*\" >> played.txt\n");
  fs::permissions(dir.path_of("bin/aplay"), fs::perms::owner_all, fs::perm_options::add);
  PageConfig cfg;
  cfg.player_path = "./notify-sysop";
  cfg.sound_files = std::vector<std::string>(9, "chime.wav");
  dir.write("tindrel.cfg", cfg.bytes());

  int master = open_pty_master();
  EXPECT_GE(master, 0);
  PtyOptions o = dir.options({"/P" + dir.path_of("node1")});
  set_env(o, "TINDREL_COM1", ptsname(master));
  set_env(o, "PATH", dir.path_of("bin") + ":/usr/bin:/bin");
  set_env(o, "HOME", dir.path());
  for (const auto& [name, value] : settings) set_env(o, name, value);
  PtySession console(o);
  CallerEnd caller(master);
  EXPECT_TRUE(caller.wait_for("Why would you like to chat", 15s)) << caller.received();
  caller.type(kHostileReason + "\r");
  EXPECT_TRUE(caller.wait_for("Press any key to go back", 30s)) << caller.received();
  caller.type("k");
  EXPECT_EQ(console.wait_exit(20s), 0) << console.screen_text();

  std::string log = dir.read("tindrel.log").value_or("");
  const std::string label = "Chat Reason was - ";
  std::size_t from = log.find(label);
  EXPECT_NE(from, std::string::npos) << log;
  from = from == std::string::npos ? 0 : from + label.size();
  Paged paged;
  paged.reason = log.substr(from, log.find("\r\n", from) - from);
  // The reason is text: every control shown, every metacharacter kept.
  for (char c : paged.reason) EXPECT_FALSE(c >= 0 && c < 0x20) << paged.reason;
  EXPECT_NE(paged.reason.find("$(touch pwned) `touch pwned` \"dq\" 'sq'"), std::string::npos)
      << paged.reason;
  EXPECT_NE(paged.reason.find(".end"), std::string::npos) << "the newline, shown";
  paged.notice = kCaller + " on node 1 of The Cellar pages: " + paged.reason;
  EXPECT_EQ(dir.read("played.txt"), "-q ./chime.wav\n") << "the sound played as well";
  EXPECT_FALSE(fs::exists(dir.path_of("pwned"))) << "the reason ran";
  EXPECT_FALSE(fs::exists(dir.path_of("node1/pwned"))) << "the reason ran";
  return paged;
}

std::string port_text(int port) { return std::to_string(port); }

TEST(NotifyE2e, HttpPushIsAPostOfTheNoticeWithTitleAndPriority) {
  DoorDir dir;
  fs::create_directories(dir.path_of("push"));
  OtherSide server({kPython, kReceivers, "http", dir.path_of("push.port"), dir.path_of("push")}, {},
                   dir.path_of("push.log"));
  ASSERT_TRUE(holds_within([&] { return dir.exists("push.port"); }, 10s))
      << dir.read("push.log").value_or("");
  std::string url = "http://127.0.0.1:" + dir.read("push.port").value_or("") + "/sysop";
  Paged paged = page_through_notifier(dir, {{"TINDREL_NOTIFY_URL", url}});
  ASSERT_TRUE(holds_within([&] { return dir.exists("push/1.request"); }, 10s));
  EXPECT_EQ(dir.read("push/1.request"),
            "POST /sysop\nTitle: tindrel: page on node 1\nPriority: high\n"
            "Content-Type: text/plain; charset=utf-8\n");
  EXPECT_EQ(dir.read("push/1.body"), paged.notice);
  EXPECT_FALSE(dir.exists("push/2.request")) << "one page, one push";
}

TEST(NotifyE2e, MailThroughTheSendmailInterfaceReachesAnSmtpServer) {
  if (!on_path("msmtp") || !python_has("aiosmtpd"))
    GTEST_SKIP() << "msmtp and python3-aiosmtpd are not installed (make test installs them)";
  DoorDir dir;
  int port = free_port();
  OtherSide smtp({kPython, "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + port_text(port), "-c",
                  "aiosmtpd.handlers.Mailbox", dir.path_of("maildir")},
                 {}, dir.path_of("smtp.log"));
  ASSERT_TRUE(listening_within(port, 10s)) << dir.read("smtp.log").value_or("");
  // msmtp's own settings file, in the home the door runs with.
  dir.write(".config/msmtp/config", "account default\nhost 127.0.0.1\nport " + port_text(port) +
                                        "\nfrom tindrel@localhost\n");
  fs::permissions(dir.path_of(".config/msmtp/config"),
                  fs::perms::owner_read | fs::perms::owner_write);
  Paged paged = page_through_notifier(dir, {{"TINDREL_NOTIFY_MAIL", "sysop@localhost"},
                                            {"TINDREL_NOTIFY_SENDMAIL", "msmtp"},
                                            {"XDG_CONFIG_HOME", dir.path_of(".config")}});
  fs::path inbox = dir.path_of("maildir/new");
  ASSERT_TRUE(holds_within([&] { return fs::exists(inbox) && !fs::is_empty(inbox); }, 10s))
      << dir.read("smtp.log").value_or("");
  fs::path mail = fs::directory_iterator(inbox)->path();
  std::string shown;
  ASSERT_EQ(run_program({kPython, kReceivers, "mail", mail.string()}, {}, &shown), 0) << shown;
  const std::string head = "To: sysop@localhost\nSubject: tindrel: " + kCaller +
                           " pages on node 1\nContent-Type: text/plain; charset=UTF-8\n\n";
  EXPECT_EQ(shown.substr(0, head.size() + paged.notice.size() + 1), head + paged.notice + "\n");
  EXPECT_NE(shown.find("\nPaged at 20"), std::string::npos) << shown;
}

TEST(NotifyE2e, MqttSubscriberGetsTheNotice) {
  // The broker is in /usr/sbin, which a user's PATH other than root's
  // leaves out: it is looked for there as well.
  const std::string broker_program =
      on_path("mosquitto") ? "mosquitto"
      : access("/usr/sbin/mosquitto", X_OK) == 0 ? "/usr/sbin/mosquitto"
                                                  : "";
  if (broker_program.empty())
    GTEST_SKIP() << "mosquitto is neither on PATH nor in /usr/sbin (make test installs it)";
  if (!on_path("mosquitto_pub") || !on_path("mosquitto_sub"))
    GTEST_SKIP() << "mosquitto_pub and mosquitto_sub are not on PATH (make test installs "
                    "mosquitto-clients)";
  DoorDir dir;
  int port = free_port();
  dir.write("mosquitto.conf", "listener " + port_text(port) +
                                  " 127.0.0.1\nallow_anonymous true\npersistence false\n"
                                  "log_dest file " +
                                  dir.path_of("broker.log") + "\nlog_type all\n" +
                                  (getuid() == 0 ? "user root\n" : ""));
  OtherSide broker({broker_program, "-c", dir.path_of("mosquitto.conf")}, {},
                   dir.path_of("broker.out"));
  ASSERT_TRUE(listening_within(port, 10s)) << dir.read("broker.out").value_or("");
  OtherSide subscriber(
      {"mosquitto_sub", "-h", "127.0.0.1", "-p", port_text(port), "-t", "tindrel/page", "-C", "1"},
      {}, dir.path_of("received.txt"));
  ASSERT_TRUE(holds_within(
      [&] {
        return dir.read("broker.log").value_or("").find("Received SUBSCRIBE") != std::string::npos;
      },
      10s));
  Paged paged = page_through_notifier(dir, {{"TINDREL_NOTIFY_MQTT_TOPIC", "tindrel/page"},
                                            {"TINDREL_NOTIFY_MQTT_HOST", "127.0.0.1"},
                                            {"TINDREL_NOTIFY_MQTT_PORT", port_text(port)}});
  ASSERT_TRUE(holds_within([&] { return !subscriber.running(); }, 10s));
  EXPECT_EQ(dir.read("received.txt"), paged.notice + "\n");  // mosquitto_sub ends each message
}

// dunst on a virtual X display with a session bus of its own; the test
// reads back what it showed from its history.
TEST(NotifyE2e, DesktopDaemonShowsTheNoticeAsCritical) {
  for (const char* p : {"xvfb-run", "dbus-run-session", "dunst", "dunstctl", "notify-send"})
    if (!on_path(p))
      GTEST_SKIP() << p
                   << " is not installed (make test installs xvfb, dbus-daemon, dunst "
                      "and libnotify-bin)";
  DoorDir dir;
  dir.write("dunstrc",
            "[global]\n    format = \"%s|%b\"\n[page]\n    msg_urgency = critical\n"
            "    format = \"critical|%s|%b\"\n    timeout = 0\n");
  const std::string session =
      "dunst -config \"$1\" &\n"
      "until dbus-send --session --print-reply --dest=org.freedesktop.DBus / "
      "org.freedesktop.DBus.NameHasOwner string:org.freedesktop.Notifications 2>/dev/null "
      "| grep -q true; do sleep 0.1; done\n"
      "printf '%s' \"$DBUS_SESSION_BUS_ADDRESS\" > \"$2.part\" && mv \"$2.part\" \"$2\"\n"
      "wait\n";
  // xvfb-run keeps its display's authority in a directory it makes in
  // TMPDIR and removes only when it ends by itself, never when its process
  // group is stopped: in the test's directory, it goes with the rest.
  OtherSide desktop({"xvfb-run", "-a", "dbus-run-session", "--", "sh", "-c", session, "sh",
                     dir.path_of("dunstrc"), dir.path_of("bus")},
                    {{"HOME", dir.path()}, {"TMPDIR", dir.path()}}, dir.path_of("desktop.log"));
  ASSERT_TRUE(holds_within([&] { return dir.exists("bus"); }, 20s))
      << dir.read("desktop.log").value_or("");
  EnvAdded bus = {{"DBUS_SESSION_BUS_ADDRESS", dir.read("bus").value_or("")}};
  Paged paged = page_through_notifier(dir, {{"TINDREL_NOTIFY_DESKTOP", "on"}, bus[0]});
  std::string count;
  ASSERT_TRUE(holds_within(
      [&] {
        return run_program({"dunstctl", "count", "displayed"}, bus, &count) == 0 &&
               count.rfind("1", 0) == 0;
      },
      10s))
      << count;
  // Closed, a notification goes into the history as it was shown.
  ASSERT_EQ(run_program({"dunstctl", "close-all"}, bus), 0);
  std::string history;
  ASSERT_TRUE(holds_within(
      [&] {
        return run_program({"dunstctl", "history"}, bus, &history) == 0 &&
               history.find("\"message\"") != std::string::npos;
      },
      10s))
      << history;
  dir.write("history.json", history);
  std::string shown;
  ASSERT_EQ(
      run_program({kPython, kReceivers, "dunst-shown", dir.path_of("history.json")}, {}, &shown), 0)
      << shown;
  EXPECT_EQ(shown, "critical|tindrel: page on node 1|" + paged.notice + "\n");
}

TEST(NotifyE2e, SysopsCommandGetsTheNoticeAsItsFirstArgument) {
  DoorDir dir;
  Paged paged = page_through_notifier(
      dir, {{"TINDREL_NOTIFY", "printf '%s' \"$1\" > notice.txt; printf '%s' \"$#\" > count.txt"}});
  ASSERT_TRUE(holds_within([&] { return dir.exists("count.txt"); }, 10s));
  EXPECT_EQ(dir.read("notice.txt"), paged.notice);
  EXPECT_EQ(dir.read("count.txt"), "1");
}

// A receiver that takes the connection and never answers: the notifier
// gives up on it, the sound plays and the page goes on to its end.
TEST(NotifyE2e, ReceiverThatNeverAnswersDoesNotHoldThePage) {
  DoorDir dir;
  int port = 0;
  int listener = listen_loopback(port);
  ASSERT_GE(listener, 0);
  page_through_notifier(dir, {{"TINDREL_NOTIFY_URL", "http://127.0.0.1:" + port_text(port) + "/"}});
  close(listener);
}

}  // namespace
