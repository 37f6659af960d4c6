/*
 * Writes the entry through one TextWriter, with the caller's name from door and the reason from
 * chat_reason, so read_chat_reason must have run before it.
 */
#include "page/page_log.h"

#include "door/door_context.h"
#include "page/page_screen.h"
#include "page/page_settings.h"
#include "platform/pc/dos_file.h"

void append_page_log(const DateTime& when) {
  // Only a capital 'N' turns the log off: an empty switch line is held as a carriage return, and
  // the page is still logged.
  if (page_settings.log_switch == 'N') return;

  // Whole or not at all, and never mixed with another node's entry.
  TextWriter log;
  log.append_whole("tindrel.log");
  log.write_line("");
  // 3/7/2000 at 9:5: no leading zeros anywhere.
  log.write(int_text(static_cast<unsigned long>(when.month)));
  log.write("/");
  log.write(int_text(static_cast<unsigned long>(when.day)));
  log.write("/");
  log.write(int_text(static_cast<unsigned long>(when.year)));
  log.write(" at ");
  log.write(int_text(static_cast<unsigned long>(when.hour)));
  log.write(":");
  log.write_line(int_text(static_cast<unsigned long>(when.minute)));
  log.write("User Online was - ");
  log.write(door.user_first_name);
  log.write(" ");
  log.write_line(door.user_last_name);
  log.write("Chat Reason was - ");
  log.write_line(chat_reason);
  log.write_line("---");
  log.write_line(" ");
  log.close();
}
