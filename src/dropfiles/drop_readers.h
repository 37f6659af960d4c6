// The sources of the caller's data: one row per BBS type with its display
// names and the operation that reads its drop file (or logs on at the
// console).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/pc/text.h"

// The BBS types by the numbers the door has always given them (bbs_type);
// a new one goes before Count.
enum class BbsType : std::uint8_t {
  Maint = 0,
  Local = 1,
  Sysop = 2,
  Qbbs = 3,
  Pcboard12 = 4,
  Wwiv = 5,
  Unassigned = 6,
  Rbbs = 7,
  Phoenix = 8,
  Wildcat = 9,
  Pcboard14 = 10,
  DoorSys = 11,
  Spitfire = 12,
  TwoAm = 13,
  Door32 = 14,
  BbsDev = 15,
  Count,  // one past the last type: the size of every table indexed by type
};
constexpr std::size_t kBbsTypeCount = static_cast<std::size_t>(BbsType::Count);

// What a reader needs besides its file: where the drop files lie and the
// settings that change how a file is read or what a console logon shows.
struct DropSource {
  Text drop_path;                // /P's directory with a backslash after it
  std::uint8_t node_number = 1;  // /N's: DORINFOx.DEF is named after it
  bool node_option = false;      // /N named the node: BBSDEV.DRP's node leaves it
  std::uint8_t color1_mode = 0;  // COLOR1: DORINFOx.DEF's graphics code counts one higher
  CountedText<30> sysop_first_name;
  CountedText<30> sysop_last_name;
};

// What a reader found about the caller, on the call record's scales
// (door/door_context.h). It starts empty: a field the file does not stand
// for stays 0, so nothing of the control file's defaults passes for the
// caller's. read_caller upper-cases the names and makes every text
// printable; start-up copies the record into door.
struct CallerRecord {
  CountedText<30> first_name;  // as the file has them
  CountedText<30> last_name;
  std::uint16_t access_level = 0;
  std::int16_t time_limit_minutes = 0;
  std::uint8_t graphics_level = 0;
  std::uint8_t local_mode = 0;
  std::uint8_t com_port = 0;
  std::uint32_t baud_rate = 0;
  bool names_node = false;  // false: the file names no node, /N's stands
  std::uint8_t node_number = 0;
  std::uint8_t drop_file_fallback = 0;  // 1: DORINFO1.DEF read for a node without its own
  // A file that names the system too (CHAIN.TXT) replaces the control
  // file's BBS name and sysop with its own, empty ones included.
  bool names_system = false;
  CountedText<70> bbs_name;
  CountedText<30> sysop_first_name;
  CountedText<30> sysop_last_name;
  // A file that names the caller's character set (BBSDEV.DRP): 0 none, 1
  // code page 437, 2 UTF-8.
  std::uint8_t named_charset = 0;
  // A UTF-8 file's caller's name as it wrote it, printable; empty otherwise.
  CountedText<90> name_utf8;
};

using DropReader = CallerRecord (*)(const DropSource& from);

struct BbsTypeRow {
  BbsType type;  // the row's own index, checked as the table is built
  // The control file's BBSTYPE words that choose it; none: only the command
  // line's /M, /L or /S reaches it, or nothing does.
  std::string_view words[2];
  std::string_view software_name;   // shown on the system information screen
  std::string_view drop_file_name;  // likewise; "x" stands for the node digit
  DropReader reader;                // nullptr: nothing is read
};

// The drop file of the control file's BBS type, read through read_caller;
// nothing for a type that reads none. Start-up puts the record into door,
// where the rules every reader shares apply (door/door_context.h).
std::optional<CallerRecord> read_drop_file(std::uint8_t bbs_type, const DropSource& from);
// The reader run, its names upper-cased and every text it found made
// printable (door/door_text.h): the record as the door keeps it.
CallerRecord read_caller(DropReader reader, const DropSource& from);

CallerRecord logon_maint(const DropSource& from);
CallerRecord logon_local(const DropSource& from);
CallerRecord logon_sysop(const DropSource& from);
CallerRecord read_dorinfo_def(const DropSource& from);
CallerRecord read_pcboard_sys_v12(const DropSource& from);
CallerRecord read_pcboard_sys_v14(const DropSource& from);
CallerRecord read_chain_txt(const DropSource& from);
CallerRecord read_callinfo_bbs(const DropSource& from);
CallerRecord read_door_sys(const DropSource& from);
CallerRecord read_info_bbs(const DropSource& from);
CallerRecord read_sfdoors_dat(const DropSource& from);
CallerRecord read_jumper_dat(const DropSource& from);
CallerRecord read_door32_sys(const DropSource& from);
CallerRecord read_bbsdev_drp(const DropSource& from);

// Indexed by bbs_type: one row for every BbsType, in the enum's order.
// QBBS and RBBS write the same DORINFOx.DEF; QUICK chooses RBBS's row, and
// only /S reaches QBBS's. Unassigned reads nothing.
inline constexpr BbsTypeRow BBS_TYPES[kBbsTypeCount] = {
    {.type = BbsType::Maint,
     .words = {},
     .software_name = "Maint",
     .drop_file_name = "n/a",
     .reader = logon_maint},
    {.type = BbsType::Local,
     .words = {"LOCAL"},
     .software_name = "Local",
     .drop_file_name = "n/a",
     .reader = logon_local},
    {.type = BbsType::Sysop,
     .words = {"SYSOP"},
     .software_name = "Sysop",
     .drop_file_name = "n/a",
     .reader = logon_sysop},
    {.type = BbsType::Qbbs,
     .words = {},
     .software_name = "QBBS",
     .drop_file_name = "DORINFOx.DEF",
     .reader = read_dorinfo_def},
    {.type = BbsType::Pcboard12,
     .words = {"PCB12"},
     .software_name = "PCBoard 12",
     .drop_file_name = "PCBOARD.SYS",
     .reader = read_pcboard_sys_v12},
    {.type = BbsType::Wwiv,
     .words = {"WWIV"},
     .software_name = "WWIV",
     .drop_file_name = "CHAIN.TXT",
     .reader = read_chain_txt},
    {.type = BbsType::Unassigned,
     .words = {},
     .software_name = "n/a",
     .drop_file_name = "",
     .reader = nullptr},
    {.type = BbsType::Rbbs,
     .words = {"RBBS", "QUICK"},
     .software_name = "RBBS 16+",
     .drop_file_name = "DORINFOx.DEF",
     .reader = read_dorinfo_def},
    {.type = BbsType::Phoenix,
     .words = {"PHOENIX"},
     .software_name = "Phoenix",
     .drop_file_name = "INFO.BBS",
     .reader = read_info_bbs},
    {.type = BbsType::Wildcat,
     .words = {"WILDCAT"},
     .software_name = "Wildcat",
     .drop_file_name = "CALLINFO.BBS",
     .reader = read_callinfo_bbs},
    {.type = BbsType::Pcboard14,
     .words = {"PCB14"},
     .software_name = "PCBoard 14",
     .drop_file_name = "PCBOARD.SYS",
     .reader = read_pcboard_sys_v14},
    {.type = BbsType::DoorSys,
     .words = {"DOORSYS"},
     .software_name = "DOORSYS",
     .drop_file_name = "DOOR.SYS",
     .reader = read_door_sys},
    {.type = BbsType::Spitfire,
     .words = {"SPITFIRE"},
     .software_name = "Spitfire",
     .drop_file_name = "SFDOORS.DAT",
     .reader = read_sfdoors_dat},
    {.type = BbsType::TwoAm,
     .words = {"2AM"},
     .software_name = "2am-bbs",
     .drop_file_name = "JUMPER.DAT",
     .reader = read_jumper_dat},
    {.type = BbsType::Door32,
     .words = {"DOOR32"},
     .software_name = "DOOR32",
     .drop_file_name = "DOOR32.SYS",
     .reader = read_door32_sys},
    {.type = BbsType::BbsDev,
     .words = {"BBSDEV"},
     .software_name = "BBSDEV",
     .drop_file_name = "BBSDEV.DRP",
     .reader = read_bbsdev_drp},
};

// A row left out, or two in the wrong order, would read another type's file
// or nothing at all: every row must sit at its own type's index.
constexpr bool bbs_types_in_type_order() {
  for (std::size_t i = 0; i < kBbsTypeCount; ++i)
    if (static_cast<std::size_t>(BBS_TYPES[i].type) != i) return false;
  return true;
}
static_assert(bbs_types_in_type_order(),
              "BBS_TYPES needs one row per BbsType, in the enum's order");
