/*
 * Stands in for the PC under the tests: clock, keyboard, process and FOSSIL driver play back what
 * a test queued and record what the door asked of them. TestPc installs these fakes for its
 * lifetime, and DoorTest adds a temporary working directory and fresh door globals. Fake time
 * moves by pauses and, when test_ns is set, by empty key tests, so a pause costs no real time.
 * Testing or reading keys beyond the script ends in KeyboardExhausted instead of a hang.
 */
#include "support/test_pc.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "comm/port.h"
#include "door/door_context.h"
#include "door/door_input.h"
#include "door/door_output.h"
#include "platform/host/host_file_open.h"
#include "platform/pc/fossil_codes.h"
#include "platform/pc/runtime.h"

// --- clock ---

namespace {
// Months run from 1 to 12. Century years are leap years only when 400 divides them: 2000 has a 29
// February, 1900 has not.
int days_in_month(int y, int m) {
  static const int d[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return d[m - 1];
}
constexpr std::uint64_t kDayMs = 24ULL * 3600 * 1000;
}  // namespace

// Splits the milliseconds since midnight, ending in hundredths: 3723450 gives 1:02:03.45. Reading
// the clock does not advance it.
DateTime FakeClock::now() {
  std::uint64_t ms = ms_ % kDayMs;
  return {year_,
          month_,
          day_,
          static_cast<int>(ms / 3600000),
          static_cast<int>(ms / 60000 % 60),
          static_cast<int>(ms / 1000 % 60),
          static_cast<int>(ms / 10 % 100)};
}

void FakeClock::pause_ms(unsigned ms) {
  pauses.push_back(ms);
  // The hook runs before time moves, so it sees the screen and the clock as they were when the
  // pause began.
  if (on_pause) on_pause(ms);
  advance_ms(ms);
}

unsigned FakeClock::pause_for_line_ms(unsigned ms) {
  line_pauses.push_back(ms);
  unsigned spent = on_line_pause ? on_line_pause(ms) : ms;
  // At least 1 ms passes, so a loop waiting for a deadline gets there even if the hook returns 0.
  // The upper bound comes last, so a pause of 0 stays 0.
  if (spent < 1) spent = 1;
  if (spent > ms) spent = ms;
  advance_ms(spent);
  return spent;
}

void FakeClock::set(int year, int month, int day, int hour, int minute, int second) {
  year_ = year;
  month_ = month;
  day_ = day;
  set_time(hour, minute, second);
}

void FakeClock::set_time(int hour, int minute, int second) {
  ms_ = (static_cast<std::uint64_t>(hour) * 3600 + minute * 60 + second) * 1000;
}

void FakeClock::advance_ms(std::uint64_t ms) {
  ms_ += ms;
  // Carries whole days into the date, one per turn: 2000 ms after 23:59:59 on 31 December is
  // 00:00:01 on 1 January of the next year.
  while (ms_ >= kDayMs) {
    ms_ -= kDayMs;
    if (++day_ > days_in_month(year_, month_)) {
      day_ = 1;
      if (++month_ > 12) {
        month_ = 1;
        ++year_;
      }
    }
  }
}

// --- keyboard ---

void ScriptedKeyboard::release_due() {
  // Entries due at the same moment release their keys in the order they were scheduled. erase()
  // already yields the next entry, so the iterator advances by itself only when nothing was taken
  // out.
  for (auto it = scheduled_.begin(); it != scheduled_.end();) {
    if (it->first <= tests_made) {
      for (char c : it->second) keys_.push_back(static_cast<std::uint8_t>(c));
      it = scheduled_.erase(it);
    } else {
      ++it;
    }
  }
}

void ScriptedKeyboard::pass_time(unsigned long empty_tests) {
  if (test_ns == 0 || clock == nullptr) return;
  // The part below a millisecond is kept for later: at 300000 ns a test, the fourth empty test
  // moves the clock by 1 ms and leaves 200000 ns owed.
  ns_owed_ += test_ns * empty_tests;
  clock->advance_ms(ns_owed_ / 1000000);
  ns_owed_ %= 1000000;
}

bool ScriptedKeyboard::key_pressed() {
  ++tests_made;
  if (on_test) on_test();
  release_due();
  if (!keys_.empty()) {
    idle_ = 0;
    return true;
  }
  // This test still answers no; the keys are queued for the one after it.
  if (!after_look_.empty()) {  // there for the next test
    type(after_look_);
    after_look_.clear();
  }
  // Counts empty tests in a row, as a key found sets it back to 0. Past the limit the wait is
  // taken to be endless.
  if (++idle_ > max_idle_tests) throw KeyboardExhausted{};
  if (test_ns != 0) ++sleeps;
  pass_time(1);
  return false;
}

// Answers a run of key tests in one step and returns how many were made, stopping at the first
// that finds a key. With 100 tests made, a key scheduled for test 105 and max_tests 20, it returns
// 5 and charges the time of the 4 empty ones.
unsigned ScriptedKeyboard::idle_key_tests(unsigned max_tests) {
  if (test_ns == 0) return Keyboard::idle_key_tests(max_tests);
  ++sleeps;
  if (on_test) on_test();
  release_due();
  unsigned long n = max_tests;
  bool found = !keys_.empty();
  if (found) n = 1;
  for (const auto& s : scheduled_) {
    unsigned long at = s.first > tests_made ? s.first - tests_made : 1;
    if (at <= n) {
      n = at;
      found = true;
    }
  }
  if (idle_ + n > max_idle_tests) throw KeyboardExhausted{};
  tests_made += n;
  release_due();
  idle_ = found ? 0 : idle_ + n;
  pass_time(found ? n - 1 : n);
  return static_cast<unsigned>(n);
}

bool ScriptedKeyboard::key_waiting() {
  release_due();
  return !keys_.empty();
}

std::uint8_t ScriptedKeyboard::read_key() {
  if (on_read) on_read();
  release_due();
  if (keys_.empty()) {
    type(after_look_);
    after_look_.clear();
  }
  if (keys_.empty()) {
    if (!scheduled_.empty()) {
      // A read blocks until a key comes, so the test count jumps ahead to the scheduled entry
      // rather than giving up.
      tests_made = scheduled_.front().first;
      release_due();
    }
    if (keys_.empty()) throw KeyboardExhausted{};
  }
  std::uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

void ScriptedKeyboard::type(std::string_view bytes) {
  for (char c : bytes) keys_.push_back(static_cast<std::uint8_t>(c));
}

void ScriptedKeyboard::type_after_tests(unsigned long tests, std::string_view bytes) {
  // The count is relative to the tests already made, not to the start of the script.
  scheduled_.emplace_back(tests_made + tests, std::string(bytes));
}

void ScriptedKeyboard::type_after_look(std::string_view bytes) { after_look_ += bytes; }

void ScriptedKeyboard::press_extended(std::uint8_t scan) {
  // An extended key takes two reads: a 0 first, then its scan code.
  keys_.push_back(0);
  keys_.push_back(scan);
}

// --- process ---

int RecordingProcess::run_program(std::string_view path, std::string_view param, ProgramStdio stdio,
                                  std::span<const ProgramVar> vars) {
  Launch launch{std::string(path), std::string(param), !param.empty(), stdio, {}, {}};
  for (const ProgramVar& v : vars) launch.vars[std::string(v.name)] = std::string(v.value);
  for (const ProgramVar& v : vars)
    if (v.utf8) launch.utf8_vars.insert(std::string(v.name));
  // Recorded before the hook runs, so the hook can inspect the newest launch. Nothing is really
  // started.
  launches.push_back(std::move(launch));
  if (on_launch) on_launch();
  return 0;
}

bool RecordingProcess::get_env(std::string_view name, Text& value) {
  auto it = env.find(std::string(name));
  if (it == env.end()) return false;
  value = it->second;
  return true;
}

bool RecordingProcess::line_refusal(int port, Text& why) {
  auto found = refused_lines.find(port);
  if (found == refused_lines.end()) return false;
  why = found->second;
  return true;
}

bool RecordingProcess::line_failure(int port, Text& why) {
  auto found = failed_lines.find(port);
  if (found == failed_lines.end()) return false;
  why = found->second;
  return true;
}

bool RecordingProcess::lend_line(int port, std::int32_t handle) {
  // A handle listed as closed cannot be lent, and the refused attempt is not recorded.
  for (std::int32_t closed : closed_handles)
    if (closed == handle) return false;
  lent_lines.emplace_back(port, handle);
  return true;
}

Text RecordingProcess::arg(int index) {
  // Arguments count from 1; an index outside the list gives an empty text.
  if (index < 1 || index > static_cast<int>(args.size())) return Text();
  return Text(args[static_cast<std::size_t>(index - 1)]);
}

// --- FOSSIL over a memory line ---

void MemoryFossil::int14(Regs& r) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02X dx=%u", r.ah(), r.dx);
  // The per-byte and polling functions are left out of the log, so that set-up and closing calls
  // stand out: "05 dx=1" is function 5 on port 1.
  if (r.ah() != kFossilTransmit && r.ah() != kFossilStatus && r.ah() != kFossilReceive)
    calls.emplace_back(buf);
  // With no driver the call is logged but the registers stay as they were, so initialising brings
  // back no signature.
  if (!present) return;
  switch (r.ah()) {
    case kFossilSetSpeed:
      // Extends the entry just logged above; this function must therefore stay among the logged
      // ones.
      calls.back() += " al=" + std::to_string(r.al());
      r.ax = 0;
      break;
    case kFossilTransmit:
      sent.push_back(static_cast<char>(r.al()));
      r.ax = kFossilTransmitterEmpty;
      break;
    case kFossilReceive:
      if (received.empty()) {
        r.ax = kFossilTimedOut;
      } else {
        r.ax = received.front();
        received.pop_front();
      }
      break;
    case kFossilStatus: r.ax = fossil_line_status(!received.empty(), carrier); break;
    case kFossilInit: r.ax = kFossilSignature; break;
    default: break;
  }
}

// --- the machine ---

TestPc::TestPc(Adapter adapter)
    : bios(screen, adapter), machine{&screen, &bios, &keyboard, &clock, &process, &fossil} {
  install_pc(&machine);
  // The door's files are real files in the test's directory.
  install_file_host(&host_file_open());
}

// Leaves no machine installed, even when this one was created while another was in place.
TestPc::~TestPc() { install_pc(nullptr); }

std::string screen_row(const TextScreen& screen, int row) {
  std::string s;
  for (int c = 1; c <= TextScreen::kCols; ++c)
    s.push_back(static_cast<char>(screen.cell(c, row).ch));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string screen_text(const TextScreen& screen) {
  std::string all;
  int last = 0;
  // Finds the last row with text, so blank rows between texts are kept and those below are
  // dropped.
  for (int r = 1; r <= screen.rows(); ++r)
    if (!screen_row(screen, r).empty()) last = r;
  for (int r = 1; r <= last; ++r) {
    all += screen_row(screen, r);
    if (r < last) all += '\n';
  }
  return all;
}

int run_until_halt(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Halt& h) {
    // The exit procedures run before the code is handed back, so a test can check their effects. A
    // result of -1 means fn returned without halting; other exceptions pass through.
    run_exit_chain();
    return h.code;
  }
  return -1;
}

std::string file_contents(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary);
  out << bytes;
}

DoorTest::DoorTest() {
  char cwd[PATH_MAX];
  old_cwd_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  // mkdtemp writes the final name into this array, so it cannot be a string constant.
  char tmpl[] = "/tmp/tindrel-test-XXXXXX";
  dir_ = mkdtemp(tmpl);
  if (chdir(dir_.c_str()) != 0) std::abort();
  // These globals outlive a single test, so each one starts by resetting them.
  door = DoorContext{};
  exit_proc = nullptr;
  set_file_wait_check(nullptr);
  note_stop_message("");
  port_layer_startup();
  set_page_pause(more_prompt);  // as door start-up installs it
}

void DoorTest::caller_on_line() {
  door.local_mode = 0;
  use_fossil_driver();
  open_port(1);
  // Drops what opening the port may have sent, so that sent holds just the output that follows.
  pc_.fossil.sent.clear();
}

void DoorTest::caller_types(std::string_view bytes) {
  for (char c : bytes) pc_.fossil.received.push_back(static_cast<std::uint8_t>(c));
}

DoorTest::~DoorTest() {
  // Steps out of the directory before deleting it. The error code keeps a failed removal from
  // throwing out of the destructor.
  if (chdir(old_cwd_.c_str()) != 0) std::abort();
  std::error_code ec;
  std::filesystem::remove_all(dir_, ec);
  exit_proc = nullptr;
}
