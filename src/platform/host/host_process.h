// Programs, environment and command line on the host.
//
// A program is started directly with posix_spawn, never through a shell, as
// {path, param} or {path} when the parameter is empty, and waited for. Its
// name is a DOS name resolved like every file name (case-insensitive, drive
// letters); a bare name that is no file here is looked up on PATH. The
// console is the sysop's while it runs: the terminal is given back before
// and taken again, repainted whole, after.
//
// A program never holds the caller's line, so that one left running in the
// background cannot keep the call open or talk to the caller: it inherits
// no descriptor but its standard input, output and error (neither a lent
// line nor any of the door's own). The sysop's program (ProgramStdio::
// Console) has the console's terminal for all three, /dev/null without a
// console. One behind the page (ProgramStdio::Quiet) reads and writes
// /dev/null; its standard error, where it complains, is the door's own
// standard error (where the door's own reports go without a console),
// unless that is the caller's line, when it is /dev/null too.
//
// The variables a program is given go into a copy of the door's environment
// (replacing any of the same name) built in static storage, as UTF-8: each
// code page 437 byte becomes its glyph, so no byte of them is a C0 or C1
// control on a Linux system, whose programs and terminals read UTF-8.
#pragma once

#include "platform/pc/pc.h"

class HostProcess : public Process {
 public:
  HostProcess(int argc, char** argv) : argc_(argc), argv_(argv) {}

  int run_program(std::string_view path, std::string_view param, ProgramStdio stdio,
                  std::span<const ProgramVar> vars = {}) override;
  bool get_env(std::string_view name, Text& value) override;
  int arg_count() override;
  Text arg(int index) override;
  bool lend_line(int port, std::int32_t handle) override;
  void lend_stdio_line(int port) override;
  void let_go_of_console() override;
  bool line_speaks_telnet(int port) override;
  bool line_refusal(int port, Text& why) override;
  bool line_failure(int port, Text& why) override;
  void console_serves_node(int node) override;
  void console_page_alert() override;
  void journal(JournalPriority priority, std::span<const JournalPart> parts) override;

 private:
  int argc_;
  char** argv_;
};
