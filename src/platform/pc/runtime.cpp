/*
 * Both kinds of stop are thrown as a Halt, so destructors run on the way to whoever catches it.
 */
#include "platform/pc/runtime.h"

ExitProc exit_proc = nullptr;

namespace {
Text last_words;
}  // namespace

void note_stop_message(std::string_view line) { last_words = line; }

const Text& stop_message() { return last_words; }

void halt(int code) { throw Halt{code, false, {}, {}, {}}; }

void runtime_error(int code, std::string_view place, std::string_view file,
                   std::string_view detail) {
  throw Halt{code, true, place, file, detail};
}

void run_exit_chain() {
  while (exit_proc != nullptr) {
    ExitProc p = exit_proc;
    // Cleared before the call, so the loop ends unless the procedure itself leaves another one
    // here, even if it throws.
    exit_proc = nullptr;
    try {
      p();
    } catch (const Halt&) {
      // A halt while halting: the procedure is over, the chain goes on.
    }
  }
}

Text runtime_error_message(const Halt& h) {
  Text t = "Runtime error ";
  t += int_text(static_cast<unsigned>(h.code));
  t += " at ";
  t += h.place;
  // Without a file the colon goes too: code 203 at "heap" gives "Runtime error 203 at heap."
  if (!h.file.empty()) {
    t += ": ";
    t += h.file;
  }
  t += ".";
  if (!h.detail.empty()) {
    t += " ";
    t += h.detail;
    t += ".";
  }
  return t;
}
