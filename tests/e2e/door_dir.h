// A door directory for one end-to-end run: a fresh temporary directory that
// holds what a BBS leaves for the door (tindrel.ctl, tindrel.cfg, drop files,
// a sound player) and what the door leaves behind (counter.dat, tindrel.log,
// ext_chat.bat), read back byte for byte.
//
// Header only: the e2e target builds the test_*.cpp files of this folder and
// nothing else.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pty_session.h"
#include "support/fixtures.h"

// A file's bytes, wherever it lies; empty when it cannot be read.
inline std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The door under test: TINDREL_E2E_BINARY, when set, runs the tests against
// another build.
inline std::string door_binary() {
  const char* other = std::getenv("TINDREL_E2E_BINARY");
  return other != nullptr && *other != '\0' ? other : TINDREL_BINARY;
}

// The paging door's settings, one field per line of tindrel.cfg. No message
// holds a dot, so the break-in dots can be counted on the screen.
struct PageConfig {
  std::string player_path = "./play.sh";
  std::vector<std::string> sound_files = {"chime.wav", "bell.wav", "beep.wav"};
  std::string max_pages = "5";
  std::string too_many_message = "|12You have paged enough for now";
  std::string heading_message = "|14Why would you like to chat";
  std::string paging_message = "|10Paging the sysop";
  std::string label_user_colour = "11";
  std::string user_name_colour = "15";
  std::string label_reason_colour = "11";
  std::string reason_colour = "14";
  std::string not_available_message = "|12The sysop is not at the keyboard";
  std::string press_key_message = "|07Press any key to go back";
  std::string log_switch = "Y";
  std::string hours_switch = "N";
  std::string hours_from = "18";
  std::string hours_until = "8";
  std::string closed_hours_message = "|12Pages are taken from 18 to 8 only";
  std::string chat_command = "door32 chat /N1";

  // The file as a sysop writes it: CR LF after every line.
  std::string bytes() const {
    std::vector<std::string> lines = {player_path, std::to_string(sound_files.size())};
    lines.insert(lines.end(), sound_files.begin(), sound_files.end());
    for (const std::string* l :
         {&max_pages, &too_many_message, &heading_message, &paging_message, &label_user_colour,
          &user_name_colour, &label_reason_colour, &reason_colour, &not_available_message,
          &press_key_message, &log_switch, &hours_switch, &hours_from, &hours_until,
          &closed_hours_message, &chat_command})
      lines.push_back(*l);
    std::string all;
    for (const std::string& l : lines) all += l + "\r\n";
    return all;
  }
};

// counter.dat: one 514-byte record, the count (16 bits, low byte first) and
// two 256-byte slots that each hold a length byte and the name.
inline constexpr std::size_t kCounterRecordSize = 514;
inline constexpr std::size_t kLastNameSlot = 258;

inline std::string counter_record(int count, const std::string& first, const std::string& last) {
  std::string r(kCounterRecordSize, '\0');
  r[0] = static_cast<char>(count & 0xFF);
  r[1] = static_cast<char>((count >> 8) & 0xFF);
  r[2] = static_cast<char>(first.size());
  r.replace(3, first.size(), first);
  r[kLastNameSlot] = static_cast<char>(last.size());
  r.replace(kLastNameSlot + 1, last.size(), last);
  return r;
}

struct CounterRecord {
  int count = 0;
  std::string first;
  std::string last;
  bool operator==(const CounterRecord&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const CounterRecord& r) {
  return os << "{" << r.count << ", \"" << r.first << "\", \"" << r.last << "\"}";
}

// Nothing when the bytes are not exactly one record.
inline std::optional<CounterRecord> parse_counter(const std::optional<std::string>& bytes) {
  if (!bytes || bytes->size() != kCounterRecordSize) return std::nullopt;
  const std::string& b = *bytes;
  auto u8 = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  CounterRecord r;
  r.count = static_cast<std::int16_t>(u8(0) | (u8(1) << 8));
  r.first = b.substr(3, u8(2));
  r.last = b.substr(kLastNameSlot + 1, u8(kLastNameSlot));
  return r;
}

// Sets a variable of the door's environment, replacing one of that name.
inline void set_env(PtyOptions& o, const std::string& name, const std::string& value) {
  for (auto& [k, v] : o.env)
    if (k == name) {
      v = value;
      return;
    }
  o.env.emplace_back(name, value);
}

// The DOOR.SYS of a remote caller, ANNE LEE at 38400 with 30 minutes and
// ANSI, on the port that line 1 names ("COM2:").
inline std::string remote_door_sys(const std::string& port) {
  const std::string lines[20] = {port, "0", "8",        "1",    "38400", "Y",   "Y",
                                 "Y",  "Y", "anne lee", "Oslo", "555",   "555", "pw",
                                 "10", "3", "01/01/99", "1800", "30",    "GR"};
  std::string all;
  for (const auto& l : lines) all += l + "\r\n";
  return all;
}

class DoorDir {
 public:
  DoorDir() {
    char tmpl[] = "/tmp/tindrel-e2e-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    path_ = made != nullptr ? made : "";
  }
  ~DoorDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  DoorDir(const DoorDir&) = delete;
  DoorDir& operator=(const DoorDir&) = delete;

  const std::string& path() const { return path_; }
  std::string path_of(const std::string& name) const { return path_ + "/" + name; }

  // Writes the file, making the directories on its way.
  void write(const std::string& name, const std::string& bytes) const {
    std::filesystem::path p = path_of(name);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  }

  // The file's bytes; nothing when it does not exist.
  std::optional<std::string> read(const std::string& name) const {
    std::ifstream in(path_of(name), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path_of(name)); }

  // ./play.sh appends "argument count:first argument" to played.txt on every
  // start, so a test sees how often and with what the door started it.
  void write_recording_player() const {
    write("play.sh", "#!/bin/sh\necho \"$#:$1\" >> played.txt\n");
    std::filesystem::permissions(path_of("play.sh"), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add);
  }
  std::vector<std::string> played() const {
    std::vector<std::string> lines;
    std::istringstream in(read("played.txt").value_or(""));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  // The door started in this directory on an 80x25 pty with a clean host
  // environment: the given key test wait, every COM port a line that cannot
  // be opened (so a remote caller has no driver behind the port), and the
  // clock set by `faketime` when it is not empty.
  //
  // libfaketime 0.9.10, as preloaded here, in the forms the tests use:
  //   "@2026-03-07 09:05:00"      starts the clock there and lets it tick in
  //                               real time; every new process (the sound
  //                               player too) starts at that moment again.
  //   "@2026-03-07 09:05:00 x10"  ticks ten times as fast and shortens the
  //                               door's pauses ten times as well.
  // A time without "@" freezes the clock, the monotonic clock included.
  PtyOptions options(std::vector<std::string> args = {}, const std::string& faketime = "",
                     const std::string& key_test_us = "50") const {
    PtyOptions o;
    o.argv = {door_binary()};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.cwd = path_;
    o.env = {{"TINDREL_KEY_TEST_US", key_test_us}, {"TERM", "xterm"}, {"TZ", "UTC"}};
    for (char n = '1'; n <= '4'; ++n)
      o.env.emplace_back(std::string("TINDREL_COM") + n, path_of(std::string("no-line-") + n));
    if (!faketime.empty()) {
      if (*TINDREL_FAKETIME_LIB == '\0')
        ADD_FAILURE() << "libfaketime was not found when the tests were configured "
                         "(see CMake's warning): the door's clock is not fixed";
      o.env.emplace_back("LD_PRELOAD", TINDREL_FAKETIME_LIB);
      o.env.emplace_back("FAKETIME", faketime);
    }
    return o;
  }

 private:
  std::string path_;
};
