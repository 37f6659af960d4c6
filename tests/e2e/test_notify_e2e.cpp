// The shipped notifier (examples/notify-sysop), in the sound player's place
// and run by hand, against the real receivers of each channel on the
// loopback: an HTTP server, an SMTP server fed through msmtp's sendmail
// interface, the mosquitto broker with a subscriber, the dunst notification
// daemon on a virtual X display, and a command of the sysop's; servers that
// take the connection and never answer; and a syslog receiver for what
// fails. A caller with a name outside ASCII pages with a reason made to
// break a shell, a terminal or a markup parser; each receiver must get the
// notice as text, byte for byte, and nothing of it may run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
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
const std::string kNotifier = (kSourceDir / "examples/notify-sysop").string();
// Debian's own Python, with its packages, whatever else is on the path.
const std::string kPython = "/usr/bin/python3";
const std::string kReceivers = (kSourceDir / "tests/e2e/notice_receivers.py").string();

bool python_has(const std::string& module) {
  return std::system((kPython + " -c 'import " + module + "' 2>/dev/null").c_str()) == 0;
}

// The broker is in /usr/sbin, which a user's path often leaves out.
std::string mosquitto_broker() {
  if (fs::exists("/usr/sbin/mosquitto")) return "/usr/sbin/mosquitto";
  return on_path("mosquitto") ? "mosquitto" : "";
}

bool machine_has_sendmail() {
  return on_path("sendmail") || fs::exists("/usr/sbin/sendmail") || fs::exists("/usr/lib/sendmail");
}

std::string port_text(int port) { return std::to_string(port); }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// A row of the script's table of channels.
struct ScriptChannel {
  std::string name;
  std::string setting;
  std::string server;  // "-": it talks to none
};

std::vector<ScriptChannel> script_channels() {
  std::string script = file_text(kNotifier);
  const std::string open = "\nchannels='\n";
  std::size_t from = script.find(open);
  EXPECT_NE(from, std::string::npos) << "the script has no table of channels";
  if (from == std::string::npos) return {};
  from += open.size();
  std::vector<ScriptChannel> rows;
  for (const std::string& row : lines_of(script.substr(from, script.find("\n'", from) - from))) {
    std::istringstream fields(row);
    ScriptChannel c;
    if (fields >> c.name >> c.setting >> c.server) rows.push_back(c);
  }
  return rows;
}

// What a page tells the sysop, as each receiver must show it.
struct Notice {
  std::string title;
  std::string text;
  std::string subject;
};

// The notifier run by hand in dir, with settings and a page added to the
// test's environment: its exit status, standard output and standard error.
struct Ran {
  int status;
  std::string out;
  std::string err;
};
Ran run_notifier(const DoorDir& dir, const std::vector<std::string>& args, const EnvAdded& env) {
  std::vector<std::string> argv = {"sh", "-c", "cd \"$0\" && exec sh \"$@\" 2>\"$0/notifier.err\"",
                                   dir.path(), kNotifier};
  argv.insert(argv.end(), args.begin(), args.end());
  Ran ran;
  ran.status = run_program(argv, env, &ran.out);
  ran.err = dir.read("notifier.err").value_or("");
  return ran;
}

// ---- the receivers ----

// A real receiver of one channel, running for as long as it lives.
struct Receiver {
  std::string skip;  // why it cannot run on this machine; empty when it runs
  EnvAdded settings;
  std::function<std::string()> got;  // what it has shown; empty until then
  std::vector<std::unique_ptr<OtherSide>> servers;
  OtherSide& start(const std::vector<std::string>& argv, const EnvAdded& env,
                   const std::string& log) {
    servers.push_back(std::make_unique<OtherSide>(argv, env, log));
    return *servers.back();
  }
};

// A server of notice_receivers.py, named in dir by `name`, that writes its
// port to a file there.
int start_python_server(Receiver& r, const DoorDir& dir, const std::string& kind,
                        const std::string& name, std::vector<std::string> args = {}) {
  std::vector<std::string> argv = {kPython, kReceivers, kind, dir.path_of(name + ".port")};
  argv.insert(argv.end(), args.begin(), args.end());
  r.start(argv, {}, dir.path_of(name + ".log"));
  if (!holds_within([&] { return dir.exists(name + ".port"); }, 10s)) {
    ADD_FAILURE() << dir.read(name + ".log").value_or("");
    return -1;
  }
  return std::stoi(dir.read(name + ".port").value_or("0"));
}

Receiver http_receiver(const DoorDir& dir) {
  Receiver r;
  fs::create_directories(dir.path_of("push"));
  int port = start_python_server(r, dir, "http", "http", {dir.path_of("push")});
  r.settings = {{"TINDREL_NOTIFY_URL", "http://127.0.0.1:" + port_text(port) + "/sysop"}};
  r.got = [&dir] {
    if (!dir.exists("push/1.request")) return std::string();
    return dir.read("push/1.request").value_or("") + dir.read("push/1.body").value_or("") +
           (dir.exists("push/2.request") ? "\nand a second push" : "");
  };
  return r;
}

std::string http_shown(const Notice& n) {
  return "POST /sysop\nTitle: " + n.title +
         "\nPriority: high\nContent-Type: text/plain; charset=utf-8\n" + n.text;
}

// msmtp's own settings file, in the home the notifier runs with; msmtp
// stands in for sendmail unless the machine has one.
EnvAdded mail_settings(const DoorDir& dir, int port) {
  dir.write(".config/msmtp/config", "account default\nhost 127.0.0.1\nport " + port_text(port) +
                                        "\nfrom tindrel@localhost\n");
  fs::permissions(dir.path_of(".config/msmtp/config"),
                  fs::perms::owner_read | fs::perms::owner_write);
  EnvAdded settings = {{"TINDREL_NOTIFY_MAIL", "sysop@localhost"},
                       {"XDG_CONFIG_HOME", dir.path_of(".config")}};
  if (machine_has_sendmail()) settings.emplace_back("TINDREL_NOTIFY_SENDMAIL", "msmtp");
  return settings;
}

Receiver mail_receiver(const DoorDir& dir) {
  Receiver r;
  if (!on_path("msmtp") || !python_has("aiosmtpd")) {
    r.skip = "msmtp and python3-aiosmtpd are not installed (make test installs them)";
    return r;
  }
  int port = free_port();
  r.start({kPython, "-m", "aiosmtpd", "-n", "-l", "127.0.0.1:" + port_text(port), "-c",
           "aiosmtpd.handlers.Mailbox", dir.path_of("maildir")},
          {}, dir.path_of("smtp.log"));
  EXPECT_TRUE(listening_within(port, 10s)) << dir.read("smtp.log").value_or("");
  r.settings = mail_settings(dir, port);
  r.got = [&dir] {
    fs::path inbox = dir.path_of("maildir/new");
    if (!fs::exists(inbox) || fs::is_empty(inbox)) return std::string();
    std::string shown;
    for (const fs::directory_entry& mail : fs::directory_iterator(inbox)) {
      std::string one;
      EXPECT_EQ(run_program({kPython, kReceivers, "mail", mail.path().string()}, {}, &one), 0);
      shown += one;
    }
    return std::regex_replace(shown, std::regex("Paged at [0-9T:-]+"), "Paged at TIME");
  };
  return r;
}

std::string mail_shown(const Notice& n) {
  return "To: sysop@localhost\nSubject: " + n.subject +
         "\nContent-Type: text/plain; charset=UTF-8\nX-RcptTo: sysop@localhost\nBcc: none\n\n" +
         n.text + "\n\nPaged at TIME\n";
}

Receiver mqtt_receiver(const DoorDir& dir) {
  Receiver r;
  std::string broker = mosquitto_broker();
  if (broker.empty()) {
    r.skip = "mosquitto is neither in /usr/sbin nor on PATH (make test installs it)";
    return r;
  }
  if (!on_path("mosquitto_pub") || !on_path("mosquitto_sub")) {
    r.skip = "mosquitto_pub and mosquitto_sub are not on PATH (make test installs "
             "mosquitto-clients)";
    return r;
  }
  int port = free_port();
  dir.write("mosquitto.conf", "listener " + port_text(port) +
                                  " 127.0.0.1\nallow_anonymous true\npersistence false\n"
                                  "log_dest file " +
                                  dir.path_of("broker.log") + "\nlog_type all\n" +
                                  (getuid() == 0 ? "user root\n" : ""));
  r.start({broker, "-c", dir.path_of("mosquitto.conf")}, {}, dir.path_of("broker.out"));
  EXPECT_TRUE(listening_within(port, 10s)) << dir.read("broker.out").value_or("");
  OtherSide& subscriber = r.start(
      {"mosquitto_sub", "-h", "127.0.0.1", "-p", port_text(port), "-t", "tindrel/page", "-C", "1"},
      {}, dir.path_of("received.txt"));
  EXPECT_TRUE(holds_within(
      [&] {
        return dir.read("broker.log").value_or("").find("Received SUBSCRIBE") != std::string::npos;
      },
      10s));
  r.settings = {{"TINDREL_NOTIFY_MQTT_TOPIC", "tindrel/page"},
                {"TINDREL_NOTIFY_MQTT_HOST", "127.0.0.1"},
                {"TINDREL_NOTIFY_MQTT_PORT", port_text(port)}};
  r.got = [&dir, &subscriber] {
    return subscriber.running() ? std::string() : dir.read("received.txt").value_or("");
  };
  return r;
}

std::string mqtt_shown(const Notice& n) { return n.text + "\n"; }  // mosquitto_sub ends it

// dunst on a virtual X display with a session bus of its own. What it
// showed is read back from its history, each notification closed first.
Receiver desktop_receiver(const DoorDir& dir) {
  Receiver r;
  for (const char* p : {"xvfb-run", "dbus-run-session", "dunst", "dunstctl", "notify-send"})
    if (!on_path(p)) {
      r.skip = std::string(p) +
               " is not installed (make test installs xvfb, dbus-daemon, dunst and "
               "libnotify-bin)";
      return r;
    }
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
  r.start({"xvfb-run", "-a", "dbus-run-session", "--", "sh", "-c", session, "sh",
           dir.path_of("dunstrc"), dir.path_of("bus")},
          {{"HOME", dir.path()}, {"TMPDIR", dir.path()}}, dir.path_of("desktop.log"));
  EXPECT_TRUE(holds_within([&] { return dir.exists("bus"); }, 20s))
      << dir.read("desktop.log").value_or("");
  EnvAdded bus = {{"DBUS_SESSION_BUS_ADDRESS", dir.read("bus").value_or("")}};
  r.settings = {{"TINDREL_NOTIFY_DESKTOP", "on"}, bus[0]};
  r.got = [&dir, bus] {
    if (run_program({"dunstctl", "close-all"}, bus) != 0) return std::string();
    std::string history;
    if (run_program({"dunstctl", "history"}, bus, &history) != 0 ||
        history.find("\"message\"") == std::string::npos)
      return std::string();
    dir.write("history.json", history);
    std::string shown;
    EXPECT_EQ(
        run_program({kPython, kReceivers, "dunst-shown", dir.path_of("history.json")}, {}, &shown),
        0)
        << shown;
    return shown;
  };
  return r;
}

std::string desktop_shown(const Notice& n) { return "critical|" + n.title + "|" + n.text + "\n"; }

Receiver command_receiver(const DoorDir& dir) {
  Receiver r;
  r.settings = {{"TINDREL_NOTIFY", "printf '%s' \"$1\" > '" + dir.path_of("notice.txt") +
                                       "'; printf '%s' \"$#\" > '" + dir.path_of("count.txt") +
                                       "'"}};
  r.got = [&dir] {
    if (!dir.exists("count.txt")) return std::string();
    return "arguments: " + dir.read("count.txt").value_or("") + "\n" +
           dir.read("notice.txt").value_or("");
  };
  return r;
}

std::string command_shown(const Notice& n) { return "arguments: 1\n" + n.text; }

// Each of the script's channels: its real receiver, what that shows of a
// notice, and the settings that aim it at a server on a port that never
// answers (none for a channel that talks to no server).
struct ChannelCase {
  const char* channel;
  Receiver (*receive)(const DoorDir&);
  std::string (*shown)(const Notice&);
  EnvAdded (*aim_at)(const DoorDir&, int port);
};

const ChannelCase kChannelCases[] = {
    {.channel = "desktop", .receive = desktop_receiver, .shown = desktop_shown, .aim_at = nullptr},
    {.channel = "mail",
     .receive = mail_receiver,
     .shown = mail_shown,
     .aim_at = [](const DoorDir& dir, int port) { return mail_settings(dir, port); }},
    {.channel = "http",
     .receive = http_receiver,
     .shown = http_shown,
     .aim_at = [](const DoorDir&, int port) -> EnvAdded {
       return {{"TINDREL_NOTIFY_URL", "http://127.0.0.1:" + port_text(port) + "/sysop"}};
     }},
    {.channel = "mqtt",
     .receive = mqtt_receiver,
     .shown = mqtt_shown,
     .aim_at = [](const DoorDir&, int port) -> EnvAdded {
       return {{"TINDREL_NOTIFY_MQTT_TOPIC", "tindrel/page"},
               {"TINDREL_NOTIFY_MQTT_HOST", "127.0.0.1"},
               {"TINDREL_NOTIFY_MQTT_PORT", port_text(port)}};
     }},
    {.channel = "command", .receive = command_receiver, .shown = command_shown, .aim_at = nullptr},
};

void PrintTo(const ChannelCase& c, std::ostream* os) { *os << c.channel; }

const ChannelCase* case_of(const std::string& channel) {
  for (const ChannelCase& c : kChannelCases)
    if (channel == c.channel) return &c;
  return nullptr;
}

// What the receiver has shown once it shows anything.
std::string shown_by(const Receiver& r) {
  std::string got;
  holds_within([&] { return !(got = r.got()).empty(); }, 10s);
  return got;
}

// ---- a page through the door ----

// Shell metacharacters, both quotes, command substitutions, backslash
// escapes, a format, a newline, markup and escape sequences (a reset, a
// clear, a bell); no ';', at which the line editor would stack the rest.
const std::string kHostileReason =
    "$(touch pwned) `touch pwned` \"dq\" 'sq' & | > < \\ \\n \\\\ * ? ! # ~ %s %n {} <b>x</b> "
    "&lt \x1b"
    "c\x1b[2J\x07\nend";

// The caller's name in DOOR.SYS: CP437 "\x90" (0x90, a C1 control if it
// went out as Latin-1) is the glyph É in UTF-8 on the notice.
const std::string kDoorSysName =
    "anne l\x90"
    "e";
const std::string kCaller =
    "ANNE L\xc3\x89"
    "E";

// A caller on a pty line pages node 1 of The Cellar with the hostile reason;
// nobody answers. The notifier runs with the sysop's settings added to the
// door's environment; the sound it plays is recorded by an aplay stand-in.
// The notice that every receiver must get.
Notice page_through_notifier(const DoorDir& dir, const EnvAdded& settings,
                             const std::string& name = kDoorSysName,
                             const std::string& caller = kCaller) {
  dir.write("tindrel.ctl", "BBSTYPE DOORSYS\r\nBBSNAME The Cellar\r\n");
  std::string sys = remote_door_sys("COM1:");
  sys.replace(sys.find("anne lee"), 8, name);
  dir.write("node1/DOOR.SYS", sys);
  for (const char* script : {"examples/notify-sysop", "examples/demo/play-sound"})
    fs::copy_file(kSourceDir / script, dir.path_of(fs::path(script).filename()),
                  fs::copy_options::overwrite_existing);
  dir.write("chime.wav", "RIFF");
  dir.write("bin/aplay", "#!/bin/sh\necho \"$*\" >> played.txt\n");
  fs::permissions(dir.path_of("bin/aplay"), fs::perms::owner_all, fs::perm_options::add);
  fs::remove(dir.path_of("played.txt"));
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
  for (const auto& [k, v] : settings) set_env(o, k, v);
  PtySession console(o);
  CallerEnd line(master);
  EXPECT_TRUE(line.wait_for("Why would you like to chat", 15s)) << line.received();
  line.type(kHostileReason + "\r");
  EXPECT_TRUE(line.wait_for("Press any key to go back", 30s)) << line.received();
  line.type("k");
  EXPECT_EQ(console.wait_exit(20s), 0) << console.screen_text();

  std::string log = dir.read("tindrel.log").value_or("");
  const std::string label = "Chat Reason was - ";
  std::size_t from = log.find(label);
  EXPECT_NE(from, std::string::npos) << log;
  from = from == std::string::npos ? 0 : from + label.size();
  std::string reason = log.substr(from, log.find("\r\n", from) - from);
  // The reason is text: every control shown, every metacharacter kept.
  for (char c : reason) EXPECT_FALSE(c >= 0 && c < 0x20) << reason;
  EXPECT_NE(reason.find("$(touch pwned) `touch pwned` \"dq\" 'sq'"), std::string::npos) << reason;
  EXPECT_NE(reason.find(".end"), std::string::npos) << "the newline, shown";
  EXPECT_EQ(dir.read("played.txt"), "-q ./chime.wav\n") << "the sound played as well";
  EXPECT_FALSE(fs::exists(dir.path_of("pwned"))) << "the reason ran";
  EXPECT_FALSE(fs::exists(dir.path_of("node1/pwned"))) << "the reason ran";
  return {.title = "tindrel: page on node 1",
          .text = caller + " on node 1 of The Cellar pages: " + reason,
          .subject = "tindrel: " + caller + " pages on node 1"};
}

// ---- every channel ----

// The script's table and the cases here are one list: a channel that talks
// to a server has its server that never answers.
TEST(NotifyE2e, EveryChannelHasItsReceiverAndItsSilentServer) {
  std::vector<ScriptChannel> rows = script_channels();
  ASSERT_FALSE(rows.empty());
  for (const ScriptChannel& row : rows) {
    SCOPED_TRACE(row.name);
    const ChannelCase* c = case_of(row.name);
    ASSERT_NE(c, nullptr) << "no ChannelCase for the script's channel " << row.name;
    EXPECT_EQ(c->aim_at != nullptr, row.server != "-")
        << "a channel that talks to a server (the table's third column) needs aim_at, and "
           "only such a channel";
  }
  for (const ChannelCase& c : kChannelCases) {
    bool in_script = false;
    for (const ScriptChannel& row : rows) in_script = in_script || row.name == c.channel;
    EXPECT_TRUE(in_script) << c.channel << " is no channel of the script";
  }
}

class NotifyChannelE2e : public testing::TestWithParam<ChannelCase> {};

// A page through the door reaches the channel's real receiver, and that
// channel alone is on: the desktop stays quiet when another is set.
TEST_P(NotifyChannelE2e, PageReachesItsReceiver) {
  const ChannelCase& c = GetParam();
  DoorDir dir;
  Receiver r = c.receive(dir);
  if (!r.skip.empty()) GTEST_SKIP() << r.skip;
  Ran listed = run_notifier(dir, {"--list"}, r.settings);
  EXPECT_EQ(lines_of(listed.out).size(), 1u) << listed.out;
  EXPECT_EQ(listed.out.rfind(std::string(c.channel) + ": ", 0), 0u) << listed.out;
  EXPECT_EQ(listed.status, 0) << listed.out;

  Notice notice = page_through_notifier(dir, r.settings);
  EXPECT_EQ(shown_by(r), c.shown(notice));
}

// --test sends its own notice through the channel and says it went.
TEST_P(NotifyChannelE2e, TestNoticeReachesItsReceiver) {
  const ChannelCase& c = GetParam();
  DoorDir dir;
  Receiver r = c.receive(dir);
  if (!r.skip.empty()) GTEST_SKIP() << r.skip;
  Ran ran = run_notifier(dir, {"--test"}, r.settings);
  EXPECT_EQ(ran.out, std::string(c.channel) + ": ok\n") << ran.err;
  EXPECT_EQ(ran.status, 0);
  std::string text = "tindrel: a test notice from notify-sysop (door in " + dir.path() + ")";
  std::string shown = c.shown({.title = "tindrel: test notice", .text = text, .subject = text});
  // A test notice has no page, and so no time of one.
  auto untimed = [](std::string s) {
    std::size_t at = s.find("\n\nPaged at TIME\n");
    return at == std::string::npos ? s : s.erase(at + 1, 15);
  };
  EXPECT_EQ(untimed(shown_by(r)), untimed(shown));
}

INSTANTIATE_TEST_SUITE_P(EveryChannel, NotifyChannelE2e, testing::ValuesIn(kChannelCases),
                         [](const testing::TestParamInfo<ChannelCase>& info) {
                           return std::string(info.param.channel);
                         });

// ---- what fails ----

// A syslog receiver on a socket of the test's own, where the notifier's
// reports go (TINDREL_NOTIFY_SYSLOG).
struct SyslogReceiver {
  const DoorDir& dir;
  OtherSide server;
  explicit SyslogReceiver(const DoorDir& d)
      : dir(d),
        server({kPython, kReceivers, "syslog", d.path_of("log.sock"), d.path_of("syslog.txt")}, {},
               d.path_of("syslog.log")) {
    EXPECT_TRUE(holds_within([&] { return d.exists("log.sock"); }, 10s))
        << d.read("syslog.log").value_or("");
  }
  EnvAdded settings() const { return {{"TINDREL_NOTIFY_SYSLOG", dir.path_of("log.sock")}}; }
  // The records' messages, each with its tag: "tindrel: notify-sysop: ...".
  std::vector<std::string> records() const {
    std::vector<std::string> messages;
    for (const std::string& l : lines_of(dir.read("syslog.txt").value_or(""))) {
      std::size_t tag = l.find(" tindrel");
      messages.push_back(tag == std::string::npos ? "untagged: " + l : l.substr(tag + 1));
    }
    return messages;
  }
};

EnvAdded joined(EnvAdded a, const EnvAdded& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Every channel that talks to a server, aimed at a server that takes the
// connection and never answers, all at once: the page goes to its end, and
// each channel is given up and reported, on standard error and to the
// system log. --test says the same of each.
TEST(NotifyE2e, ServersThatNeverAnswerDoNotHoldThePage) {
  DoorDir dir;
  SyslogReceiver syslog(dir);
  EnvAdded settings = syslog.settings();
  Receiver silent;
  std::vector<std::string> reports;
  for (const ScriptChannel& row : script_channels()) {
    const ChannelCase* c = case_of(row.name);
    if (row.server == "-" || c == nullptr || c->aim_at == nullptr) continue;
    int port = start_python_server(silent, dir, "silent", "silent-" + row.name);
    settings = joined(settings, c->aim_at(dir, port));
    reports.push_back(row.name + ": failed: no answer within 1.5 s");
  }
  ASSERT_FALSE(reports.empty());

  Ran tested = run_notifier(dir, {"--test"}, settings);
  EXPECT_EQ(tested.status, 1);
  std::string said;
  for (const std::string& r : reports) said += r + "\n";
  EXPECT_EQ(tested.out, said);

  std::string reported;
  for (const std::string& r : reports) reported += "notify-sysop: " + r + "\n";
  Ran paged = run_notifier(dir, {"chime.wav"}, joined(settings, {{"TINDREL_PAGE_NODE", "1"}}));
  EXPECT_EQ(paged.status, 0);
  EXPECT_EQ(paged.err.size(), reported.size()) << paged.err;
  for (const std::string& r : reports)
    EXPECT_NE(paged.err.find("notify-sysop: " + r + "\n"), std::string::npos) << paged.err;

  std::vector<std::string> records;
  EXPECT_TRUE(
      holds_within([&] { return (records = syslog.records()).size() >= reports.size(); }, 10s));
  page_through_notifier(dir, settings);
  const std::size_t before = records.size();
  EXPECT_TRUE(holds_within(
      [&] { return (records = syslog.records()).size() >= before + reports.size(); }, 10s));
  records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(before));
  for (const std::string& r : reports)
    EXPECT_TRUE(has(records, "tindrel: notify-sysop: " + r)) << r;
  EXPECT_EQ(records.size(), reports.size());
}

// A channel that fails says why: the program's own words, the command's
// exit status, a program that is not there. Each goes to standard error
// and to the system log, and the page still ends well.
TEST(NotifyE2e, AFailedChannelIsReportedWithItsReason) {
  DoorDir dir;
  SyslogReceiver syslog(dir);
  int closed = free_port();
  EnvAdded settings = joined(syslog.settings(),
                             {{"TINDREL_PAGE_NODE", "1"},
                              {"TINDREL_NOTIFY_URL", "http://127.0.0.1:" + port_text(closed) + "/"},
                              {"TINDREL_NOTIFY", "echo 'no phone today' >&2; exit 3"},
                              {"TINDREL_NOTIFY_MAIL", "sysop@localhost"},
                              {"TINDREL_NOTIFY_SENDMAIL", dir.path_of("no-such-sendmail")}});
  Ran paged = run_notifier(dir, {}, settings);
  EXPECT_EQ(paged.status, 0);
  const std::vector<std::string> reports = {
      "mail: failed: " + dir.path_of("no-such-sendmail") + " not found",
      "http: failed: curl: (7) Failed to connect to 127.0.0.1 port " + port_text(closed),
      "command: failed: no phone today",
  };
  std::vector<std::string> said = lines_of(paged.err);
  std::vector<std::string> records;
  EXPECT_TRUE(holds_within([&] { return (records = syslog.records()).size() >= 3; }, 10s));
  EXPECT_EQ(said.size(), 3u) << paged.err;
  EXPECT_EQ(records.size(), 3u);
  for (const std::string& r : reports) {
    auto starts = [&](const std::string& l, const std::string& with) {
      return l.rfind(with, 0) == 0;
    };
    EXPECT_TRUE(std::any_of(said.begin(), said.end(),
                            [&](const std::string& l) { return starts(l, "notify-sysop: " + r); }))
        << r << "\n"
        << paged.err;
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const std::string& l) {
      return starts(l, "tindrel: notify-sysop: " + r);
    })) << r;
  }

  Ran tested = run_notifier(dir, {"--test"}, settings);
  EXPECT_EQ(tested.status, 1);
  std::vector<std::string> lines = lines_of(tested.out);
  ASSERT_EQ(lines.size(), 3u) << tested.out;
  EXPECT_EQ(lines[0], reports[0]);
  EXPECT_EQ(lines[1].rfind(reports[1], 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], reports[2]);

  Ran listed = run_notifier(dir, {"--list"}, settings);
  EXPECT_EQ(listed.out, "mail: " + dir.path_of("no-such-sendmail") +
                            " not found\nhttp: curl found\ncommand: sh found\n");
  EXPECT_EQ(listed.status, 1);
}

// Debian's msmtp package has no sendmail; the mail goes through msmtp then
// (the mail row of kChannelCases sends it so on such a machine).
TEST(NotifyE2e, MailFindsMsmtpWhenThereIsNoSendmail) {
  if (machine_has_sendmail()) GTEST_SKIP() << "this machine has a sendmail";
  if (!on_path("msmtp")) GTEST_SKIP() << "msmtp is not installed (make test installs it)";
  DoorDir dir;
  Ran listed = run_notifier(dir, {"--list"}, {{"TINDREL_NOTIFY_MAIL", "sysop@localhost"}});
  EXPECT_EQ(listed.out, "mail: msmtp found\n");
  EXPECT_EQ(listed.status, 0);
}

// ---- the page's texts, whoever hands them over ----

// Names that notify-send would take for its options (--help, -a, -u) reach
// a real notification daemon as the caller's name: the first from DOOR.SYS
// through the door, the rest handed to the notifier by hand.
TEST(NotifyE2e, NamesThatLookLikeOptionsReachTheDesktop) {
  DoorDir dir;
  Receiver r = desktop_receiver(dir);
  if (!r.skip.empty()) GTEST_SKIP() << r.skip;
  Notice first = page_through_notifier(dir, r.settings, "-? jones", "-? JONES");
  std::string expected = desktop_shown(first);
  for (const char* name : {"--HELP", "-AX", "-U LOW"}) {
    Ran ran = run_notifier(dir, {},
                           joined(r.settings, {{"TINDREL_PAGE_CALLER", name},
                                               {"TINDREL_PAGE_NODE", "2"},
                                               {"TINDREL_PAGE_REASON", "hello"}}));
    EXPECT_EQ(ran.err, "") << name;
    expected = "critical|tindrel: page on node 2|" + std::string(name) +
               " on node 2 pages: hello\n" + expected;
  }
  std::string shown;
  holds_within([&] { return lines_of(shown = r.got()).size() >= 4; }, 10s);
  EXPECT_EQ(shown, expected);
}

// Run by hand with a newline in the caller's name, a mail gets no header
// of the caller's making; with CR LF in the node, neither does a push.
TEST(NotifyE2e, ControlsInThePageMakeNoHeader) {
  DoorDir dir;
  Receiver mail = mail_receiver(dir);
  if (!mail.skip.empty()) GTEST_SKIP() << mail.skip;
  Receiver push = http_receiver(dir);
  Ran ran = run_notifier(dir, {},
                         joined(joined(mail.settings, push.settings),
                                {{"TINDREL_PAGE_CALLER", "ANN\nBcc: evil@localhost"},
                                 {"TINDREL_PAGE_NODE", "1\r\nX-Injected: yes"},
                                 {"TINDREL_PAGE_REASON", "line\r\none\x1b[2J\x07"},
                                 {"TINDREL_PAGE_TIME", "2026-12-25T21:04:07"}}));
  EXPECT_EQ(ran.err, "notify-sysop: TINDREL_PAGE_NODE is not a number: left out\n");
  const std::string notice = "ANNBcc: evil@localhost pages: lineone[2J";
  const Notice shown = {
      .title = "tindrel: page", .text = notice, .subject = "tindrel: ANNBcc: evil@localhost pages"};
  EXPECT_EQ(shown_by(mail), mail_shown(shown));
  EXPECT_EQ(shown_by(push), http_shown(shown));
  std::string headers = dir.read("push/1.headers").value_or("");
  EXPECT_NE(headers.find("Title\n"), std::string::npos) << headers;
  EXPECT_EQ(headers.find("X-Injected"), std::string::npos) << headers;
}

// ---- notify.conf ----

// The settings from notify.conf beside tindrel.cfg, the environment's over
// them; a line is only ever a key and its value.
TEST(NotifyE2e, NotifyConfHoldsTheSettingsTheEnvironmentOverrides) {
  DoorDir dir;
  Receiver push = http_receiver(dir);
  const std::string url = push.settings[0].second;
  dir.write("notify.conf",
            "# the sysop's\r\n"
            "  TINDREL_NOTIFY_URL = \"" +
                url +
                "\"\r\n"
                "TINDREL_NOTIFY_MQTT_TOPIC='tindrel/page'\n"
                "TINDREL_NOTIFY='touch pwned-by-command'\n"
                "TINDREL_NOTIFY_PRIORITY=$(touch pwned)\n"
                "touch pwned\n"
                "TINDREL_NOTIFY_MALE=sysop@localhost\n"
                "TINDREL_NOTIFY_UR.=http://127.0.0.1:9/\n"
                "\n"
                "TINDREL_NOTIFY_DESKTOP=on");
  fs::permissions(dir.path_of("notify.conf"), fs::perms(0644));
  Ran listed = run_notifier(dir, {"--list"}, {{"TINDREL_NOTIFY", ""}});
  EXPECT_EQ(listed.out,
            "desktop: notify-send found\nhttp: curl found\nmqtt: mosquitto_pub found\n");
  EXPECT_EQ(listed.err,
            "notify-sysop: notify.conf:6: ignored: not a setting of notify-sysop: touch pwned\n"
            "notify-sysop: notify.conf:7: ignored: not a setting of notify-sysop: "
            "TINDREL_NOTIFY_MALE\n"
            "notify-sysop: notify.conf:8: ignored: not a setting of notify-sysop: "
            "TINDREL_NOTIFY_UR.\n");

  listed = run_notifier(dir, {"--list"},
                        {{"TINDREL_NOTIFY_URL", "off"},
                         {"TINDREL_NOTIFY_DESKTOP", "off"},
                         {"TINDREL_NOTIFY_MQTT_TOPIC", ""}});
  EXPECT_EQ(listed.out, "command: sh found\n");

  // Through the door, the push with the file's priority, taken as it is.
  dir.write("notify.conf",
            "TINDREL_NOTIFY_URL=" + url + "\nTINDREL_NOTIFY_PRIORITY=$(touch pwned)\n");
  Notice notice = page_through_notifier(dir, {});
  std::string expected = http_shown(notice);
  expected.replace(expected.find("high"), 4, "$(touch pwned)");
  EXPECT_EQ(shown_by(push), expected);
  EXPECT_FALSE(dir.exists("pwned"));
  EXPECT_FALSE(dir.exists("pwned-by-command"));
}

// A notify.conf that someone else could have written is not read.
TEST(NotifyE2e, NotifyConfThatOthersMayWriteIsIgnored) {
  DoorDir dir;
  dir.write("notify.conf", "TINDREL_NOTIFY='touch pwned'\n");
  fs::permissions(dir.path_of("notify.conf"), fs::perms(0666));
  Ran ran = run_notifier(dir, {"--list"}, {});
  EXPECT_EQ(ran.out, "desktop: notify-send found\n");
  EXPECT_EQ(ran.err,
            "notify-sysop: notify.conf: ignored: others may write it (chmod go-w notify.conf)\n");
  if (getuid() != 0) return;
  fs::permissions(dir.path_of("notify.conf"), fs::perms(0644));
  ASSERT_EQ(chown(dir.path_of("notify.conf").c_str(), 65534, 65534), 0);
  ran = run_notifier(dir, {"--list"}, {});
  EXPECT_EQ(ran.out, "desktop: notify-send found\n");
  EXPECT_EQ(ran.err,
            "notify-sysop: notify.conf: ignored: owned by uid 65534, neither the door's user "
            "nor root (chown it)\n");
}

}  // namespace
