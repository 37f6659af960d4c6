// The PC that the door expects, as a set of small services.
//
// Each service has one host implementation (platform/host/) and one test
// double (tests/support/). Door code reaches them only through pc(), so a test
// swaps the whole machine at once with install_pc().
//
// Files are no service of pc(): the door's DOS-style files live on the host
// file system in every case, opened through the host's rules that the start-up
// installs (platform/pc/dos_file.h), in tests too; tests point them at a
// temporary directory, and fill its disk through the writer seam there.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/pc/text.h"

class TextScreen;
class Bios;

// The local keyboard, as the BIOS keyboard buffer: ordinary keys are one byte;
// an extended key is 0 followed by its scan code.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // One key test. True when a key is waiting; never takes it. When none is
  // waiting, waits a short while (the key test time) for input from the
  // console or the caller's line, so that polling loops do not burn a CPU.
  virtual bool key_pressed() = 0;
  // Takes the next byte, waiting for one if need be.
  virtual std::uint8_t read_key() = 0;
  // Waits as long as up to max_tests key tests would when nothing arrives,
  // and returns early when input arrives from the console or a caller's
  // line; the result is how many key tests that time amounts to (1 to
  // max_tests), and a key that came was found by the last of them. A polling
  // loop uses it in place of the key tests of its empty passes, then asks
  // key_waiting() what the last test found.
  virtual unsigned idle_key_tests(unsigned max_tests) {
    unsigned n = 0;
    while (n < max_tests) {
      ++n;
      if (key_pressed()) break;
    }
    return n;
  }
  // One key test that never waits: what the console has sent so far is
  // looked at. For a loop that still holds the caller's bytes, which no
  // wait would notice.
  virtual bool key_pressed_now() { return key_pressed(); }
  // False when no key can ever come: there is no console to type at.
  virtual bool attached() { return true; }
  // True when a key is waiting. Unlike key_pressed it never waits: it tells
  // what the last key test or idle wait found.
  virtual bool key_waiting() = 0;
  // How long one key test waits when nothing comes, in nanoseconds; 0 when
  // the keyboard cannot tell (its tests take no time that a clock could see).
  virtual std::uint64_t key_test_ns() const { return 0; }
};

struct DateTime {
  int year, month, day;                  // 1980.., 1-12, 1-31
  int hour, minute, second, hundredths;  // 0-23, 0-59, 0-59, 0-99
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime now() = 0;
  // The same moment in UTC, for a deadline that a BBS writes in UTC. A clock
  // that knows no time zone (a test's) is UTC already.
  virtual DateTime utc_now() { return now(); }
  virtual void pause_ms(unsigned ms) = 0;
  // A pause of up to ms milliseconds that a caller's byte ends early: how
  // many milliseconds it lasted (1 at least, ms at most). Only the caller's
  // lines end it, not the sysop's keys.
  virtual unsigned pause_for_line_ms(unsigned ms) {
    pause_ms(ms);
    return ms;
  }
  // A counter that moves fast enough (nanoseconds on the host) to seed the
  // random numbers differently on every call.
  virtual std::uint64_t fine_ticks() = 0;
};

// Whom a program talks to. Neither kind ever gets the caller's line.
enum class ProgramStdio {
  Console,  // the sysop's own (the command interpreter): the console
  Quiet,    // one that runs behind the page (the sound player): nobody
};

// A variable a program gets on top of the door's own environment; its value
// is text of the PC (code page 437), or UTF-8 as a drop file wrote it.
struct ProgramVar {
  std::string_view name;
  std::string_view value;
  bool utf8 = false;  // passed on as it is; else each byte becomes its glyph
};

// How much a journal record matters, in syslog's numbers.
enum class JournalPriority : std::uint8_t { Error = 3, Notice = 5, Info = 6 };

// A piece of a journal record: code page 437, each byte its glyph, or UTF-8
// passed on as it is (a name a UTF-8 drop file gave, printable already).
struct JournalPart {
  // From anything that reads as a string_view: a literal, a Text.
  template <class T>
  JournalPart(const T& t, bool u = false) : text(std::string_view(t)), utf8(u) {}
  std::string_view text;
  bool utf8;
};

class Process {
 public:
  virtual ~Process() = default;
  // Starts the program directly (no shell) with param as its one argument,
  // none when param is empty, and waits for it. The console is handed back to
  // the sysop meanwhile. vars are added to (or replace in) the program's
  // environment. Returns the program's exit code, or -1 when it could not be
  // started.
  virtual int run_program(std::string_view path, std::string_view param, ProgramStdio stdio,
                          std::span<const ProgramVar> vars = {}) = 0;
  // False when the variable is not set.
  virtual bool get_env(std::string_view name, Text& value) = 0;
  virtual int arg_count() = 0;      // not counting the program name
  virtual Text arg(int index) = 0;  // 1-based; empty beyond the last
  // Makes the descriptor that the BBS handed over (a drop file's comm
  // handle) the line of COM port 1-4, unless the host names that port's line
  // itself, which then wins. False when the handle would be used and is not
  // an open descriptor.
  virtual bool lend_line(int port, std::int32_t handle) = 0;
  // Makes standard input and output, as the BBS handed them over, the line
  // of COM port 1-4, unless the host names that port's line itself.
  virtual void lend_stdio_line(int port) = 0;
  // The drop file wants no local display: the console that the door took by
  // default (the terminal on standard input) is let go, and the door goes on
  // headless; a console the host settings name stays.
  virtual void let_go_of_console() {}
  // True while COM port 1-4's line is open and speaks telnet, where the
  // bytes of one key may come in packets some way apart.
  virtual bool line_speaks_telnet(int /*port*/) { return false; }
  // Why the host refused COM port 1-4's line when the port was opened (the
  // kernel's console, say); false when it did not.
  virtual bool line_refusal(int /*port*/, Text& /*why*/) { return false; }
  // Why COM port 1-4's line could not be opened when the port was opened
  // ("No such file or directory", "nothing listening"); false when it was.
  virtual bool line_failure(int /*port*/, Text& /*why*/) { return false; }
  // The node this door serves, once the drop file has said it: a console
  // shared by many nodes names the door's place in it after the node.
  virtual void console_serves_node(int /*node*/) {}
  // A caller pages: a console among many rings, so the sysop sees which.
  virtual void console_page_alert() {}
  // One record in the system journal under the door's name, its text the
  // parts run together; a machine without a journal drops it.
  virtual void journal(JournalPriority /*priority*/, std::span<const JournalPart> /*parts*/) {}
};

// Register set of a software interrupt call.
struct Regs {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  std::uint8_t ah() const { return ax >> 8; }
  std::uint8_t al() const { return ax & 0xFF; }
  std::uint8_t bh() const { return bx >> 8; }
  std::uint8_t bl() const { return bx & 0xFF; }
  std::uint8_t ch() const { return cx >> 8; }
  std::uint8_t cl() const { return cx & 0xFF; }
  void set_ah(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(std::uint8_t v) { ax = static_cast<std::uint16_t>((ax & 0xFF00) | v); }
  void set_bh(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0x00FF) | (v << 8)); }
  void set_bl(std::uint8_t v) { bx = static_cast<std::uint16_t>((bx & 0xFF00) | v); }
};

// The resident serial driver reached through interrupt 14h.
class Fossil {
 public:
  virtual ~Fossil() = default;
  virtual void int14(Regs& regs) = 0;
};

struct Pc {
  TextScreen* screen;
  Bios* bios;
  Keyboard* keyboard;
  Clock* clock;
  Process* process;
  Fossil* fossil;
};

Pc& pc();
void install_pc(Pc* machine);
