// The drop files the door reads, one row per BBS type that reads one, for
// the unit tests and the end-to-end tests alike: data only, so the
// end-to-end tests, which run the real door and link none of it, share it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dropfiles/drop_readers.h"
#include "support/fixtures.h"

// A drop file (or a console logon) as the real door takes it: the sysop's
// information screen shows what the door read from it.
struct InfoCase {
  const char* what;
  const char* control;               // tindrel.ctl
  const char* fixture;               // in tests/data; none for a console logon
  LineEnds ends;                     // Lf: as a package on Linux writes it
  const char* as;                    // where the BBS put it, under the door directory
  std::vector<std::string> options;  // besides /P, which names the directory of `as`
  const char* announcement;          // the console line before the screen
  // The information screen's values.
  const char* baud;
  const char* local;
  const char* graphics;
  const char* time_left;
  const char* com_port;
  const char* user;
  const char* access;
  const char* node;
  const char* software;
  const char* drop_file;
  // The caller as counter.dat has it afterwards.
  const char* first;
  const char* last;
};

// Every BBS type whose reader reads a file, with what its reader looks for
// and says when the file is not there, and what the door shows for one of
// its fixtures. The dispatch test checks that no such type of BBS_TYPES is
// missing here; the unit tests and the end-to-end tests both read it.
struct DropFileCase {
  const char* name;
  BbsType type;
  const char* file;          // the name the reader looks for
  const char* announcement;  // nullptr: the reader prints none
  const char* message;       // after "ERROR: "
  bool binary;
  int time_line;  // the line of the minutes (CHAIN.TXT: seconds) left; 0 for a record
  // The reader's unit, src/dropfiles/<unit>.cpp, with its tests in
  // tests/dropfiles/test_<unit>.cpp; its parser, fuzz/fuzz_<parser>.cpp, whose
  // fixtures are tests/data/<parser>_*.
  const char* unit;
  const char* parser;
  // One of its fixtures read through the real door.
  InfoCase door;
  DropReader reader() const { return BBS_TYPES[static_cast<std::size_t>(type)].reader; }
};

// clang-format off
inline const DropFileCase kDropFileCases[] = {
    {"qbbs", BbsType::Qbbs, "DORINFO1.DEF", nullptr, "Can't open DORINFO1.DEF", false, 12, "dorinfo_def", "dorinfo_def",
     {"DORINFO3.DEF, LF only, /S on node 3", "BBSTYPE DOORSYS\r\n",
     "dorinfo_def_12_lines_crlf.txt", LineEnds::Lf, "node3/dorinfo3.def", {"/N3", "/S"}, "", "9600", "FALSE",
     "3", "60", "1", "PETER WALSH", "50", "3", "QBBS", "DORINFO3.DEF", "PETER", "WALSH"}},
    {"rbbs", BbsType::Rbbs, "DORINFO1.DEF", nullptr, "Can't open DORINFO1.DEF", false, 12, "dorinfo_def", "dorinfo_def",
     {"DORINFO1.DEF, CR LF, QUICK", "BBSTYPE QUICK\r\n", "dorinfo_def_12_lines_crlf.txt", LineEnds::AsWritten,
     "node1/DORINFO1.DEF", {}, "", "9600", "FALSE", "3", "60", "1", "PETER WALSH", "50", "1",
     "RBBS 16+", "DORINFO1.DEF", "PETER", "WALSH"}},
    {"pcboard12", BbsType::Pcboard12, "PCBOARD.SYS", nullptr, "Can't read system file PCBOARD.SYS", true, 0, "pcboard_sys", "pcboard_sys_v12",
     {"PCBOARD.SYS version 12, 128 bytes", "BBSTYPE PCB12\r\n", "pcboard_sys_v12_128_bytes.sys", LineEnds::AsWritten,
     "node1/pcboard.sys", {}, "", "2400", "FALSE", "3", "40", "0", "JOHN QPUBLIC", "0", "1",
     "PCBoard 12", "PCBOARD.SYS", "JOHN", "QPUBLIC"}},
    {"pcboard14", BbsType::Pcboard14, "PCBoard.Sys", nullptr, "... Unable to open pcboard.sys file...", true, 0, "pcboard_sys", "pcboard_sys_v14",
     {"PCBOARD.SYS version 14, 144 bytes", "BBSTYPE PCB14\r\n", "pcboard_sys_v14_144_bytes.sys", LineEnds::AsWritten,
     "node1/PCBOARD.SYS", {}, "", "9600", "FALSE", "3", "90", "2", "MARY ANN SMITH", "50", "1",
     "PCBoard 14", "PCBOARD.SYS", "MARY", "ANN SMITH"}},
    {"chain", BbsType::Wwiv, "chain.txt", "Opening file \"Chain.txt\"", "Error in opening \"Chain.txt\"", false, 16, "chain_txt", "chain_txt",
     {"CHAIN.TXT, CR LF, lower-case name", "BBSTYPE WWIV\r\n",
     "chain_txt_30_lines_leading_space_seconds_crlf.txt", LineEnds::AsWritten, "wwiv/node1/chain.txt", {},
     "Opening file \"Chain.txt\"", "14400", "FALSE", "3", "45", "1", "DARK RIDER", "60", "1",
     "WWIV", "CHAIN.TXT", "DARK", "RIDER"}},
    {"callinfo", BbsType::Wildcat, "callinfo.bbs", "Opening file \"Callinfo.bbs\".", "Error in opening \"Callinfo.bbs\"", false, 5, "callinfo_bbs", "callinfo_bbs",
     {"CALLINFO.BBS, CR LF", "BBSTYPE WILDCAT\r\n", "callinfo_bbs_31_lines_crlf.txt", LineEnds::AsWritten,
     "node1/CALLINFO.BBS", {}, "Opening file \"Callinfo.bbs\".", "2400", "FALSE", "3", "45", "1",
     "JOHN DOE", "10", "1", "Wildcat", "CALLINFO.BBS", "JOHN", "DOE"}},
    {"doorsys", BbsType::DoorSys, "DOOR.SYS", "Opening \"DOOR.SYS\".", "Cannot load DOOR.SYS", false, 19, "door_sys", "door_sys",
     {"DOOR.SYS, CR LF, lower-case name", "BBSTYPE DOORSYS\r\n", "door_sys_52_lines_crlf.txt", LineEnds::AsWritten,
     "node1/door.sys", {}, "Opening \"DOOR.SYS\".", "19200", "FALSE", "3", "87", "2",
     "ANNE MARIELOWELL", "110", "1", "DOORSYS", "DOOR.SYS", "ANNE", "MARIELOWELL"}},
    {"info", BbsType::Phoenix, "info.bbs", "Opening file \"info.bbs\"", "Error in opening \"info.bbs\"", false, 7, "info_bbs", "info_bbs",
     {"INFO.BBS, CR LF", "BBSTYPE PHOENIX\r\n", "info_bbs_9_lines_crlf.txt", LineEnds::AsWritten, "node1/info.bbs", {},
     "Opening file \"info.bbs\"", "2400", "FALSE", "3", "45", "1", "JOHN VAN DYKE", "20", "1",
     "Phoenix", "INFO.BBS", "JOHN", "VAN DYKE"}},
    {"sfdoors", BbsType::Spitfire, "SFDOORS.DAT", "Opening \"SFDOORS.DAT\".", "Cannot load SFDOORS.DAT", false, 7, "sfdoors_dat", "sfdoors_dat",
     {"SFDOORS.DAT, CR LF", "BBSTYPE SPITFIRE\r\n", "sfdoors_dat_11_lines_crlf.txt", LineEnds::AsWritten,
     "node1/SFDOORS.DAT", {}, "Opening \"SFDOORS.DAT\".", "2400", "FALSE", "3", "45", "1",
     "JOHN VANDYKE", "30", "1", "Spitfire", "SFDOORS.DAT", "JOHN", "VANDYKE"}},
    {"jumper", BbsType::TwoAm, "JUMPER.DAT", "Opening JUMPER.DAT", "Cannot open JUMPER.DAT", false, 8, "jumper_dat", "jumper_dat",
     {"JUMPER.DAT, CR LF", "BBSTYPE 2AM\r\n", "jumper_dat_16_lines_crlf.txt", LineEnds::AsWritten, "node1/jumper.dat",
     {}, "Opening JUMPER.DAT", "2400", "FALSE", "3", "45", "1", "JOHN VAN DYKE", "0", "1",
     "2am-bbs", "JUMPER.DAT", "JOHN", "VAN DYKE"}},
    // A local call: the node the file names wins over /N.
    {"door32", BbsType::Door32, "door32.sys", "Opening \"DOOR32.SYS\".", "Cannot load DOOR32.SYS", false, 9, "door32_sys", "door32_sys",
     {"DOOR32.SYS, LF only, local", "BBSTYPE DOOR32\r\n", "door32_sys_11_lines_local_crlf.txt", LineEnds::Lf,
     "node1/door32.sys", {}, "Opening \"DOOR32.SYS\".", "0", "TRUE", "3", "60", "0",
     "MARY SMITH", "30", "2", "DOOR32", "DOOR32.SYS", "MARY", "SMITH"}},
};
// clang-format on
