#include "dropfiles/drop_lines.h"

#include "door/door_context.h"
#include "door/exit_status.h"
#include "platform/pc/console.h"

Text DropLines::line(int n) {
  while (number_ < n) {
    file_.read_line(text_);
    ++number_;
  }
  return text_;
}

void open_drop_file(DropLines& file, std::string_view announcement, std::string_view file_name,
                    std::string_view error) {
  if (!announcement.empty()) con_write_line(announcement);
  Text name = door.drop_path;
  name += file_name;
  if (!file.open(name)) halt_with_error(error, kExitNoDropFile);
}

std::uint8_t fourth_character_number(std::string_view line) {
  if (line.size() < 4) return 0;
  return number_byte(line.substr(3, 1));
}

void split_first_word(std::string_view line, CountedText<30>& first, CountedText<30>& last) {
  std::size_t space = line.find(' ');
  if (space == std::string_view::npos) {
    first = line;
    last.clear();
    return;
  }
  first = line.substr(0, space);
  last = line.substr(space + 1);
}

void split_run_together(std::string_view line, CountedText<30>& first, CountedText<30>& last,
                        bool nul_separates) {
  first.clear();
  last.clear();
  bool in_last = false;
  for (char c : line) {
    if (c == ' ' || (nul_separates && c == '\0')) {
      in_last = true;
      continue;
    }
    (in_last ? last : first).push_back(c);
  }
}
