// The PC as unit tests see it: the real text screen and BIOS model, a
// settable clock, a scripted keyboard, a process that records launches and a
// FOSSIL driver over a memory line. DoorTest installs a fresh machine, a
// fresh DoorContext and an empty temporary directory as the current one.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/pc/bios.h"
#include "platform/pc/pc.h"
#include "platform/pc/text_screen.h"

// Pauses advance the clock; nothing sleeps.
class FakeClock : public Clock {
 public:
  DateTime now() override;
  void pause_ms(unsigned ms) override;
  // Lasts what on_line_pause says (1 to ms), all of ms when it is not set.
  unsigned pause_for_line_ms(unsigned ms) override;
  std::uint64_t fine_ticks() override { return ++ticks_ * 7919; }

  void set(int year, int month, int day, int hour, int minute, int second = 0);
  void set_time(int hour, int minute, int second = 0);
  void advance_ms(std::uint64_t ms);

  std::vector<unsigned> pauses;               // every pause asked for, in order
  std::vector<unsigned> line_pauses;          // every pause for a caller's byte, as asked
  std::function<void(unsigned ms)> on_pause;  // runs at every pause, before the time passes
  // Runs in a pause for a caller's byte, given its length: the caller's
  // bytes that come meanwhile go on the line here; the result is how long
  // the pause lasted.
  std::function<unsigned(unsigned ms)> on_line_pause;

 private:
  // Milliseconds since midnight of the current day; the date rolls over.
  std::uint64_t ms_ = 0;
  int year_ = 2000, month_ = 1, day_ = 1;
  std::uint64_t ticks_ = 0;
};

// Keys come from a script. Keys scheduled "after n tests" appear once that
// many key tests have been made, so a test can press a key in the middle of
// a polling loop. Running dry throws KeyboardExhausted rather than hang.
struct KeyboardExhausted {};

class ScriptedKeyboard : public Keyboard {
 public:
  bool key_pressed() override;
  std::uint8_t read_key() override;
  unsigned idle_key_tests(unsigned max_tests) override;
  bool key_waiting() override;  // not a key test: counts nothing
  std::uint64_t key_test_ns() const override { return test_ns; }

  void type(std::string_view bytes);  // available now
  void type_after_tests(unsigned long tests, std::string_view bytes);
  // Typed once a key test has found the keyboard empty: keys pressed after
  // the door has looked (and let go of what was typed before its start).
  void type_after_look(std::string_view bytes);
  void press_extended(std::uint8_t scan);  // 0, scan
  std::size_t waiting() const { return keys_.size() + after_look_.size(); }

  bool attached() override { return at_console; }

  unsigned long tests_made = 0;
  unsigned long max_idle_tests = 2000000;  // tests without a key before giving up
  bool at_console = true;                  // false: headless, no key can come
  std::function<void()> on_test;           // runs on every key test
  std::function<void()> on_read;           // runs before every key read

  // Key tests that take time. With test_ns 0 (the default) a test takes
  // none and an idle wait is a run of single key tests. Otherwise every test
  // that finds nothing lasts test_ns on the clock, and an idle wait is one
  // sleep, which the test that finds a scheduled key ends; on_test runs once
  // at the start of each. sleeps counts the waits a host would make: the
  // idle waits and the key tests that found nothing.
  std::uint64_t test_ns = 0;
  FakeClock* clock = nullptr;
  unsigned long sleeps = 0;

 private:
  void release_due();
  void pass_time(unsigned long empty_tests);
  std::deque<std::uint8_t> keys_;
  std::string after_look_;
  std::vector<std::pair<unsigned long, std::string>> scheduled_;
  unsigned long idle_ = 0;
  std::uint64_t ns_owed_ = 0;  // test time not yet a whole millisecond on the clock
};

class RecordingProcess : public Process {
 public:
  struct Launch {
    std::string path;
    std::string param;
    bool param_given;
    ProgramStdio stdio;
    std::map<std::string, std::string> vars;  // the variables given, by name
    std::set<std::string> utf8_vars;          // those passed on as UTF-8
  };
  int run_program(std::string_view path, std::string_view param, ProgramStdio stdio,
                  std::span<const ProgramVar> vars = {}) override;
  bool get_env(std::string_view name, Text& value) override;
  int arg_count() override { return static_cast<int>(args.size()); }
  Text arg(int index) override;
  // Records the handle; handles listed in closed_handles are refused.
  bool lend_line(int port, std::int32_t handle) override;
  void lend_stdio_line(int port) override { stdio_lines.push_back(port); }
  void let_go_of_console() override { console_let_go = true; }
  bool line_speaks_telnet(int port) override { return telnet_lines.count(port) != 0; }
  bool line_refusal(int port, Text& why) override;
  bool line_failure(int port, Text& why) override;
  void console_serves_node(int node) override { console_node = node; }
  void console_page_alert() override { ++console_alerts; }
  void journal(JournalPriority priority, std::span<const JournalPart> parts) override {
    std::string text;
    for (const JournalPart& p : parts) text += p.text;
    journal_records.emplace_back(priority, text);
  }

  std::vector<Launch> launches;
  int console_node = 0;                      // the node the console was told, 0 before
  int console_alerts = 0;                    // how often the console was rung for a page
  std::vector<std::pair<JournalPriority, std::string>> journal_records;
  std::set<int> telnet_lines;                // ports whose line speaks telnet
  std::map<int, std::string> refused_lines;  // ports the host refused, and why
  std::map<int, std::string> failed_lines;   // ports whose line did not open, and why
  std::vector<std::pair<int, std::int32_t>> lent_lines;
  std::vector<int> stdio_lines;  // ports given standard input and output
  bool console_let_go = false;
  std::vector<std::int32_t> closed_handles;
  std::map<std::string, std::string> env;
  std::vector<std::string> args;
  std::function<void()> on_launch;  // runs while the "program" runs
};

// A FOSSIL driver over a memory line: what the door transmits collects in
// sent, what the caller types is queued in received, carrier is a flag.
class MemoryFossil : public Fossil {
 public:
  void int14(Regs& regs) override;

  bool present = true;  // answers init with the signature
  bool carrier = true;
  std::string sent;
  std::deque<std::uint8_t> received;
  std::vector<std::string> calls;  // "04 dx=0", ...
};

struct TestPc {
  explicit TestPc(Adapter adapter = Adapter::Vga);
  ~TestPc();
  TestPc(const TestPc&) = delete;
  TestPc& operator=(const TestPc&) = delete;

  TextScreen screen;
  Bios bios;
  FakeClock clock;
  ScriptedKeyboard keyboard;
  RecordingProcess process;
  MemoryFossil fossil;
  Pc machine;
};

// The text of one screen row (1-based), trailing blanks removed.
std::string screen_row(const TextScreen& screen, int row);
// Every row of the screen as text, rows joined with '\n', trailing blank rows dropped.
std::string screen_text(const TextScreen& screen);

// Runs fn; returns the halt code when it halted, or -1 when it returned. The
// exit-procedure chain is run after a halt, as main does.
int run_until_halt(const std::function<void()>& fn);

// Reads a whole file of the current directory; empty when missing.
std::string file_contents(const std::string& name);
void write_file(const std::string& name, const std::string& bytes);

class DoorTest : public ::testing::Test {
 protected:
  DoorTest();
  ~DoorTest() override;

  // A remote call: the door's port opened through the FOSSIL driver; what
  // the caller gets collects in pc_.fossil.sent from here on.
  void caller_on_line();
  // Bytes the caller sends, queued on the line.
  void caller_types(std::string_view bytes);

  TestPc pc_;
  std::string dir_;  // the temporary current directory

 private:
  std::string old_cwd_;
};
