/*
 * Matches the command line against two fixed words and hands back a pointer to text built at
 * compile time. Nothing is printed or changed here, so the caller chooses the stream and the exit
 * status. Both functions share one usage text.
 */
#include "start/program_info.h"

#include <string_view>

#ifndef TINDREL_VERSION
// Used only when the build defines no version; a build's own value must be a quoted string, since
// it is joined to the literals beside it.
#define TINDREL_VERSION "unknown"
#endif

namespace {

// With the fallback this reads "tindrel unknown" and a line end.
constexpr const char kVersion[] = "tindrel " TINDREL_VERSION "\n";

// Kept by hand: the --init line is also spelled out in door_init.cpp's own usage, so a changed
// option needs both edited.
constexpr const char kUsage[] =
    "Usage: tindrel [/Nnode] [/Pdrop-path] [/L | /M | /S]\n"
    "       tindrel ? | /?\n"
    "       tindrel --init DIR [--nodes N] [--user USER] [--server]\n"
    "       tindrel --check [DIR [/Nnode] [/Pdrop-path] [/L | /M | /S]]\n"
    "       tindrel --help | --version\n"
    "\n"
    "A BBS door that pages the sysop. Run it in the door's directory, which holds\n"
    "tindrel.ctl and tindrel.cfg; the BBS's drop file says who the caller is.\n"
    "\n"
    "  /Nnode       the node number (/N2)\n"
    "  /Pdrop-path  the directory of the drop file (/P/srv/bbs/node2)\n"
    "  /L           a local logon: the caller's name is asked at the console\n"
    "  /M           a maintenance run with no drop file\n"
    "  /S           read DORINFOx.DEF whatever BBSTYPE says\n"
    "  ? or /?      the sysop's help screen on the console\n"
    "  --init DIR   make DIR a door directory from the installed examples: the\n"
    "               settings files, sound player, notifier, sounds and a sample\n"
    "               DOOR.SYS, and any parent directory it lacks; nothing there\n"
    "               already is replaced\n"
    "  --nodes N    with --init: node1 .. nodeN in it, linked to its files\n"
    "  --user USER  with --init: its directories and files given to USER, the\n"
    "               user the door runs as (as root)\n"
    "  --server     with --init: a door server's, whose tindrel.cfg names\n"
    "               ./notify-sysop as the player\n"
    "  --check DIR  read DIR's files and the drop file as a page would, try the\n"
    "               caller's line, the console and the notifier's channels, and\n"
    "               say what a page would do and what is wrong; writes nothing\n"
    "  --help       this text\n"
    "  --version    the version\n"
    "\n"
    "Exit status: 0 when the door did its job (a page, a refused page, a lost\n"
    "carrier, the time used up); 64 an unknown long option; 66 drop file\n"
    "missing; 69 the FOSSIL driver could not open the caller's line, or nobody\n"
    "can type (no console and no caller's line); 78 tindrel.ctl or tindrel.cfg\n"
    "missing or invalid; N after \"Runtime error N\"; 128+N after signal N.\n"
    "--check exits with the status the door would end with.\n"
    "\n"
    "See tindrel(1) for the control file, the drop files and the host settings.\n";

}  // namespace

// The result points to static storage: it stays valid for the whole run and must not be freed.
const char* program_info_answer(int argc, const char* const* argv) {
  // argc counts the program's name, so "--help x" gives 3 and is declined. The null test must
  // precede the string_view, which cannot be built from a null pointer.
  if (argc != 2 || argv[1] == nullptr) return nullptr;
  std::string_view arg = argv[1];
  // Compares characters, not addresses, over the whole word: "--helpme" does not match.
  if (arg == "--help") return kUsage;
  if (arg == "--version") return kVersion;
  return nullptr;
}

const char* program_usage() { return kUsage; }
