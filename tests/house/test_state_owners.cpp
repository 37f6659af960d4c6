// Each piece of state has one owner (HACKING.md's habits): the call record,
// door, is written only by door/'s units and by start-up, which puts in the
// records the readers return; everything else calls door/'s operations.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kSrc = fs::path(TINDREL_SOURCE_DIR) / "src";

// An assignment, a step or a changing call on a field of door (or on a
// field of one of its fields).
const std::regex kDoorWrite(
    R"((\+\+|--)\s*door\.\w+|\bdoor\.\w+(\.\w+)?\s*(=[^=]|\+=|-=|\+\+|--)|\bdoor\.\w+\.(assign|clear|push_back)\(|\bdoor\s*=[^=])");

bool may_write_door(const std::string& path) {
  return path.rfind("door/", 0) == 0 || path == "start/door_start.cpp";
}

TEST(StateOwners, OnlyDoorsUnitsAndStartUpWriteTheCallRecord) {
  for (const auto& e : fs::recursive_directory_iterator(kSrc)) {
    if (!e.is_regular_file()) continue;
    const std::string path = fs::relative(e.path(), kSrc).generic_string();
    if (may_write_door(path)) continue;
    std::ifstream in(e.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
      EXPECT_FALSE(std::regex_search(line, kDoorWrite))
          << "src/" << path << ":" << n << " writes door: " << line;
  }
}

// The check sees the writes it is for, and no read.
TEST(StateOwners, TheCheckKnowsAWriteFromARead) {
  for (const char* write :
       {"door.node_number = 1;", "door.bbs_name = s.bbs_name;", "++door.lines_since_input;",
        "door.time_adjust_minutes += 2;", "door.stacked_input.clear();", "door = DoorContext{};"})
    EXPECT_TRUE(std::regex_search(std::string(write), kDoorWrite)) << write;
  for (const char* read : {"if (door.node_number == 0) return;", "int n = door.node_number;",
                           "show(door.bbs_name);", "door.local_mode != 0"})
    EXPECT_FALSE(std::regex_search(std::string(read), kDoorWrite)) << read;
}

}  // namespace
