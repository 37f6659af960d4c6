/*
 * Asks the BIOS for the display adapter, derives the text segment and cursor lines from the
 * answer, and copies text memory out and back. There is one buffer and one cursor position, so a
 * second save replaces the first. Until the start-up call has made the buffer, save and restore
 * move only the cursor position.
 */
#include "screen/screen_support.h"

#include <cstring>
#include <new>

#include "platform/pc/bios.h"
#include "platform/pc/pc.h"
#include "platform/pc/runtime.h"
#include "platform/pc/text_screen.h"

namespace {

constexpr std::size_t kSaveBytes = 4000;  // 80 x 25 cells of page 0
std::uint8_t* screen_save_buffer = nullptr;
int saved_column = 1, saved_row = 1;

Regs video(Regs r) {
  pc().bios->int10(r);
  return r;
}

}  // namespace

void screen_support_startup() {
  if (screen_save_buffer == nullptr) {
    screen_save_buffer = new (std::nothrow) std::uint8_t[kSaveBytes];
    if (screen_save_buffer == nullptr) runtime_error(kHeapOverflow, "screen save buffer");
  }
  // Runs on every call, so calling again keeps the buffer but wipes a saved picture.
  std::memset(screen_save_buffer, 0, kSaveBytes);
}

bool has_ega_or_better() {
  Regs r;
  r.set_ah(0x12);
  r.bx = 0x0010;
  // A BIOS without this function leaves BX as it was, so an unchanged 0x0010 means no EGA.
  return video(r).bx != 0x0010;
}

VideoAdapter probe_video_adapter() {
  if (has_ega_or_better()) {
    Regs r;
    r.set_ah(0x12);
    r.bx = 0x0010;
    return video(r).bh() == 0 ? VideoAdapter::EgaColour : VideoAdapter::EgaMono;
  }
  // Bits 4 and 5 of the equipment word: 0x30 gives 3, monochrome.
  int initial_mode = (pc().bios->int11() >> 4) & 3;
  return initial_mode == 3 ? VideoAdapter::Mono : VideoAdapter::Colour;
}

std::uint16_t text_screen_segment() {
  VideoAdapter a = probe_video_adapter();
  return (a == VideoAdapter::Mono || a == VideoAdapter::EgaMono) ? 0xB000 : 0xB800;
}

std::uint8_t char_cell_height() {
  switch (probe_video_adapter()) {
    case VideoAdapter::Colour: return 8;
    case VideoAdapter::Mono: return 14;
    default: break;
  }
  Regs r;
  r.ax = 0x1130;
  r.set_bh(0);
  return static_cast<std::uint8_t>(video(r).cx);
}

void hide_cursor() {
  Regs r;
  r.set_ah(0x01);
  // Bit 5 of CH turns the cursor off.
  r.cx = 0x2000;
  video(r);
}

void show_cursor() {
  std::uint8_t h = char_cell_height();
  Regs r;
  r.set_ah(0x01);
  // The cell's last two lines: height 16 gives 14 and 15, CX 0x0E0F.
  r.cx = static_cast<std::uint16_t>(((h - 2) << 8) | (h - 1));
  video(r);
}

void save_screen() {
  std::uint8_t* mem = pc().bios->memory(text_screen_segment());
  if (mem != nullptr && screen_save_buffer != nullptr)
    std::memcpy(screen_save_buffer, mem, kSaveBytes);
  saved_column = pc().screen->where_x();
  saved_row = pc().screen->where_y();
}

void restore_screen() {
  std::uint8_t* mem = pc().bios->memory(text_screen_segment());
  if (mem != nullptr && screen_save_buffer != nullptr)
    std::memcpy(mem, screen_save_buffer, kSaveBytes);
  pc().screen->goto_xy(saved_column, saved_row);
}
