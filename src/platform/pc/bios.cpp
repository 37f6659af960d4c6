/*
 * Answers video calls by reading and changing the text screen, with arguments and results passed
 * in a register block. The adapter fixed at construction decides the mode, the font height, the
 * row count and the segment where text memory appears. The console mode functions at the end go
 * through the same int10 entry on the machine that pc() gives, so they obey the same adapter
 * rules.
 */
#include "platform/pc/bios.h"

#include <cstring>

#include "platform/pc/text_screen.h"

Adapter adapter_from_name(const char* name) {
  if (name == nullptr) return Adapter::Vga;
  if (std::strcmp(name, "ega") == 0) return Adapter::Ega;
  if (std::strcmp(name, "cga") == 0) return Adapter::Cga;
  if (std::strcmp(name, "mda") == 0) return Adapter::Mda;
  return Adapter::Vga;
}

// normal_font_height() reads adapter_, so adapter_ must stay declared before font_height_ in the
// class.
Bios::Bios(TextScreen& screen, Adapter adapter)
    : screen_(screen), adapter_(adapter), mode_(adapter == Adapter::Mda ? 7 : 3),
      font_height_(normal_font_height()) {
  int h = font_height_;
  screen_.set_cursor_shape(static_cast<std::uint8_t>(h - 2), static_cast<std::uint8_t>(h - 1));
}

int Bios::normal_font_height() const {
  switch (adapter_) {
    case Adapter::Vga: return 16;
    case Adapter::Ega: return 14;
    case Adapter::Cga: return 8;
    case Adapter::Mda: return 14;
  }
  return 16;
}

void Bios::set_mode(std::uint8_t mode) {
  // A monochrome adapter only knows mode 7, a colour one only the colour modes.
  if (adapter_ == Adapter::Mda) mode = 7;
  if (adapter_ != Adapter::Mda && mode == 7) mode = 3;
  mode_ = mode;
  font_height_ = normal_font_height();
  // Back to 25 rows, which also undoes a 43 or 50 row screen left by the 8x8 font.
  screen_.reset(25);
  screen_.set_attr(0x07);
  screen_.set_cursor_shape(static_cast<std::uint8_t>(font_height_ - 2),
                           static_cast<std::uint8_t>(font_height_ - 1));
}

void Bios::int10(Regs& r) {
  switch (r.ah()) {
    case 0x00: set_mode(r.al() & 0x7F); break;
    case 0x01: screen_.set_cursor_shape(r.ch(), r.cl()); break;
    case 0x03:
      r.cx = static_cast<std::uint16_t>((screen_.cursor_start() << 8) | screen_.cursor_end());
      // The screen counts rows and columns from 1, the BIOS from 0: row 25, column 80 gives DX
      // 0x184F.
      r.dx = static_cast<std::uint16_t>(((screen_.cursor_row() - 1) << 8) |
                                        (screen_.cursor_col() - 1));
      break;
    case 0x0F:
      r.ax = static_cast<std::uint16_t>((80 << 8) | mode_);
      r.set_bh(0);
      break;
    case 0x11:
      if (!has_ega_bios()) break;
      if (r.al() == 0x12 || r.al() == 0x02) {  // load the 8x8 font: 43 or 50 rows
        font_height_ = 8;
        screen_.reset(adapter_ == Adapter::Vga ? 50 : 43);
        screen_.set_cursor_shape(6, 7);
      } else if (r.al() == 0x30) {  // font information
        r.cx = static_cast<std::uint16_t>(font_height_);
        // DL is the last row's number, not the count: 49 for 50 rows. DH is kept.
        r.dx = static_cast<std::uint16_t>((r.dx & 0xFF00) | (screen_.rows() - 1));
      }
      break;
    case 0x12:
      // On other adapters BL stays 0x10, which tells the caller that no EGA BIOS answered.
      if (r.bl() == 0x10 && has_ega_bios()) {
        r.set_bh(0);    // colour display
        r.set_bl(3);    // 256 KB
        r.cx = 0x0009;  // feature bits and switch settings of a colour EGA
      }
      break;
    default: break;
  }
}

std::uint16_t Bios::int11() const {
  // Bits 4-5: initial video mode, 2 for 80x25 colour, 3 for monochrome; one
  // diskette drive, a maths coprocessor absent.
  std::uint16_t video = adapter_ == Adapter::Mda ? 3 : 2;
  // Colour gives 0x21, monochrome 0x31.
  return static_cast<std::uint16_t>((video << 4) | 0x0001);
}

std::uint8_t* Bios::memory(std::uint16_t segment) {
  bool mono = adapter_ == Adapter::Mda;
  if ((segment == 0xB000 && mono) || (segment == 0xB800 && !mono)) return screen_.memory();
  return nullptr;
}

std::uint16_t console_text_mode() {
  Regs r;
  r.ax = 0x0F00;
  pc().bios->int10(r);
  std::uint16_t mode = r.al();
  // Loading the 8x8 font leaves mode_ alone, so only the row count shows it.
  if (pc().screen->rows() > 25) mode |= kFont8x8;
  return mode;
}

void set_console_text_mode(std::uint16_t mode) {
  Regs r;
  r.ax = static_cast<std::uint16_t>(mode & 0xFF);
  pc().bios->int10(r);
  // The font load must follow the mode set, which would put back 25 rows. 0x103 on a VGA thus ends
  // as mode 3 with 50 rows.
  if (mode & kFont8x8) {
    Regs f;
    f.ax = 0x1112;
    pc().bios->int10(f);
  }
}
