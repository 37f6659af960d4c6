// BIOS video services and the equipment list, emulated over the text screen.
//
// The adapter is chosen once (TINDREL_VIDEO on the host, by the test itself in
// the doubles): vga is EGA-or-better colour with a 16-line font and 50 rows in
// the 8x8 font; ega has a 14-line font and 43 rows; cga is a colour adapter
// without EGA BIOS; mda the monochrome adapter. Only the calls the door makes
// are served; any other call leaves the registers as they were, as an old
// BIOS does for a function it does not know.
#pragma once

#include <cstdint>

#include "platform/pc/pc.h"

enum class Adapter : std::uint8_t { Vga, Ega, Cga, Mda };

// Parses a TINDREL_VIDEO value; anything unknown is vga.
Adapter adapter_from_name(const char* name);

class Bios {
 public:
  Bios(TextScreen& screen, Adapter adapter);

  void int10(Regs& regs);
  std::uint16_t int11() const;  // the equipment list word
  // Text memory at segment:0000, or nullptr where this adapter has none.
  std::uint8_t* memory(std::uint16_t segment);

  Adapter adapter() const { return adapter_; }

 private:
  bool has_ega_bios() const { return adapter_ == Adapter::Vga || adapter_ == Adapter::Ega; }
  int normal_font_height() const;
  void set_mode(std::uint8_t mode);

  TextScreen& screen_;
  Adapter adapter_;
  std::uint8_t mode_;
  int font_height_;
};

// The console's text mode as a word: the BIOS mode number, plus kFont8x8 when
// the 8x8 font (43/50 rows) is loaded.
constexpr std::uint16_t kModeCo80 = 3;
constexpr std::uint16_t kModeMono = 7;
constexpr std::uint16_t kFont8x8 = 0x100;

std::uint16_t console_text_mode();
// Sets the mode (clearing the screen, window the whole screen); with kFont8x8
// on an EGA or VGA the screen gets 43 or 50 rows.
void set_console_text_mode(std::uint16_t mode);
