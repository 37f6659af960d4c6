// The two fixtures tests/data/pcboard_sys_v12_128_bytes.sys and
// pcboard_sys_v14_144_bytes.sys are binary; they are written by
// tests/data/make_pcboard_sys.py (python3, no arguments), which also says what
// each field holds. The other records here are built byte by byte.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "dropfiles/drop_file_test.h"
#include "dropfiles/drop_readers.h"
#include "dropfiles/mbf.h"

namespace {

// IEEE single to Microsoft Binary Format: same 23-bit mantissa, exponent
// biased by 129 instead of 127, the sign in the top bit of byte 2.
std::string mbf(float value) {
  // Zero needs its own path: the general one would store 0 + 2 in the exponent byte, and only an
  // exponent of 0 means zero in this format.
  if (value == 0.0f) return std::string(4, '\0');
  std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  // Neither format stores the mantissa's leading 1, so the 23 bits can be copied as they are. They
  // go out low byte first.
  std::uint32_t mantissa = bits & 0x7FFFFF;
  std::string out(4, '\0');
  out[0] = static_cast<char>(mantissa & 0xFF);
  out[1] = static_cast<char>((mantissa >> 8) & 0xFF);
  // The sign lands in bit 7 and the top seven mantissa bits fill the rest. For 60.0 the mantissa
  // is 0x700000, which makes this byte 0x70.
  out[2] = static_cast<char>(((bits >> 31) << 7) | (mantissa >> 16));
  // For 1.0 this is 127 + 2 = 0x81. The sum must fit a byte, so values have to stay below 2 to the
  // 127th; 1.0e38, the largest used here, just fits with 0xFF.
  out[3] = static_cast<char>(((bits >> 23) & 0xFF) + 2);
  return out;
}

// A blank record of 128 bytes, the least either reader accepts. put() overwrites in place, so the
// size holds as long as the data ends within the record. It returns the record itself, which lets
// calls be chained on a temporary inside one read_v12 or read_v14 call.
struct Record {
  std::string bytes = std::string(128, ' ');
  Record& put(std::size_t offset, const std::string& data) {
    bytes.replace(offset, data.size(), data);
    return *this;
  }
  // The text must not be longer than the width, as the unsigned subtraction would wrap to a huge
  // count of blanks.
  Record& put_padded(std::size_t offset, const std::string& text, std::size_t width) {
    return put(offset, text + std::string(width - text.size(), ' '));
  }
};

// Offsets count from 0: speed at 10, name at 14, graphics flag at 57, and three times in seconds
// at 72, 76 and 80. The times give 3600 + 0 - 0 seconds, an hour left.
Record v12_record() {
  Record r;
  r.put(10, "2400").put_padded(14, "JOHN DOE", 25).put(57, "1");
  r.put(72, mbf(3600)).put(76, mbf(0)).put(80, mbf(0));
  return r;
}

// This layout has a first name at 25 beside the full name at 84, and whole minutes at 109 as a
// 16-bit number, low byte first: 3C 00 is 60. The length 2 is given because a plain C string would
// end at the NUL.
Record v14_record() {
  Record r;
  r.put(11, "Y").put_padded(13, "2400", 5).put_padded(25, "JOHN", 15);
  r.put_padded(84, "JOHN DOE", 25).put(109, std::string("\x3C\x00", 2)).put(125, "1");
  return r;
}

// Both layouts go to disk under the same name, so the choice of reader decides how the bytes are
// understood. A record must be paired with the reader of its own version.
class PcboardSysTest : public DropReaderTest {
 protected:
  void read_v12(const Record& r) {
    write_file("PCBOARD.SYS", r.bytes);
    read_ok(read_pcboard_sys_v12);
  }
  void read_v14(const Record& r) {
    write_file("PCBOARD.SYS", r.bytes);
    read_ok(read_pcboard_sys_v14);
  }
};

// 60.0 is stored with exponent 0x86, or 134 - 129 = 5, and a mantissa of 0xF0 / 0x80 = 1.875 once
// the leading 1 is put back: 32 * 1.875 = 60. A double holds any such 24-bit value exactly, so the
// comparison needs no tolerance.
TEST(MbfSingle, DecodesTheStoredForm) {
  struct Case {
    std::uint8_t bytes[4];
    double value;
  } cases[] = {
      {{0x00, 0x00, 0x70, 0x86}, 60.0},
      {{0x00, 0x00, 0x00, 0x81}, 1.0},
      {{0x00, 0x00, 0x80, 0x81}, -1.0},
      {{0x00, 0x00, 0x00, 0x80}, 0.5},
      {{0x00, 0x00, 0x61, 0x8C}, 3600.0},
      {{0xFF, 0xFF, 0xFF, 0x00}, 0.0},  // exponent 0 is zero whatever the mantissa
      {{0xFF, 0xFF, 0x7F, 0xFF}, 1.7014117331926443e38},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(mbf_single_to_double(c.bytes), c.value);
  }
}

// "1920" is known by its "19" and becomes 19200. "14" is not a known pair, so "1440" falls back to
// 300 and the caller stays remote; "Loca" gives 300 too but makes the caller local. The port is 0
// in both situations, so it does not tell local from remote here.
TEST_F(PcboardSysTest, V12SpeedFromTheFirstTwoCharacters) {
  struct Case {
    const char* speed;
    int baud;
    int local;
  } cases[] = {
      {"1200", 1200, 0},  {"2400", 2400, 0}, {"4800", 4800, 0}, {"9600", 9600, 0},
      {"1920", 19200, 0}, {"300 ", 300, 0},  {"1440", 300, 0},  {"Loca", 300, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    read_v12(v12_record().put(10, c.speed));
    EXPECT_EQ(caller_.baud_rate, c.baud);
    EXPECT_EQ(caller_.local_mode, c.local);
    EXPECT_EQ(caller_.com_port, 0);
  }
}

// The first blank or NUL ends the first name, and later ones are dropped, joining the words after
// it. A leading blank therefore leaves the first name empty, and a field with no blank leaves the
// last name empty.
TEST_F(PcboardSysTest, V12NameRunsLaterWordsTogether) {
  struct Case {
    std::string field;
    const char* first;
    const char* last;
  } cases[] = {
      {"JOHN DOE", "JOHN", "DOE"},
      {"JOHN Q DOE", "JOHN", "QDOE"},
      {" JOHN DOE", "", "JOHNDOE"},
      {"john doe", "JOHN", "DOE"},
      {std::string("JOHN\0DOE\0\0\0", 11), "JOHN", "DOE"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRSTUVWXY", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    read_v12(v12_record().put_padded(14, c.field, 25));
    EXPECT_EQ(caller_.first_name, c.first);
    EXPECT_EQ(caller_.last_name, c.last);
  }
}

// Any flag but "0" turns graphics on, the reverse of the V14 rule, where any flag but "Y" leaves
// them off.
TEST_F(PcboardSysTest, V12GraphicsFlag) {
  struct Case {
    const char* flag;
    int level;
  } cases[] = {{"0", 1}, {"1", 3}, {"Y", 3}, {" ", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    read_v12(v12_record().put(57, c.flag));
    EXPECT_EQ(caller_.graphics_level, c.level);
  }
}

// The result is (a + b - c) / 60, rounded and held within 0 to 255. The first case is 36000 + 3600
// - 37800 = 1800 seconds, or 30 minutes. Fractions are cut toward zero: -0.5 becomes 0, so 90
// seconds still round to 2 minutes, where rounding down to -1 would leave 89 seconds and give 1.
TEST_F(PcboardSysTest, V12MinutesLeftFromThreeStoredTimes) {
  struct Case {
    float a, b, c;
    int minutes;
  } cases[] = {
      {36000, 3600, 37800, 30},
      {90, 0, 0, 2},        // 1.5 rounds away from zero
      {30, 0, 0, 1},        // 0.5 too
      {1000.9f, 0, 0, 17},  // 1000 seconds: the fraction goes first
      {89.9f, 0.9f, 0, 1},  // 89 s, not 90.8 s
      {90, 0, 0.5f, 2},     // each time loses its fraction on its own
      {90, -0.5f, 0, 2},
      {-0.5f, 90, 0, 2},
      {20000, 0, 0, 255},  // 333 minutes: the field holds no more
      {0, 0, 600, 0},      // -10 minutes
      {-600, 0, 0, 0},
      {0, 0, 0, 0},
      {1.0e38f, 1.0e38f, 0, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " + " << c.b << " - " << c.c);
    read_v12(v12_record().put(72, mbf(c.a)).put(76, mbf(c.b)).put(80, mbf(c.c)));
    EXPECT_EQ(caller_.time_limit_minutes, c.minutes);
  }
}

TEST_F(PcboardSysTest, V12ClearsAccessAndLocal) {
  write_file("PCBOARD.SYS", v12_record().bytes);
  read_ok(read_pcboard_sys_v12);
  EXPECT_EQ(caller_.access_level, 0);
  EXPECT_EQ(caller_.local_mode, 0);
}

// The last name is what the full name holds after the first name, without the blanks around it but
// with those inside: "ANN SMITH" keeps its space, unlike in V12. A part with nothing in it becomes
// a single space, not an empty string, so "CHER" alone has the last name " ".
TEST_F(PcboardSysTest, V14Names) {
  struct Case {
    std::string first_field;
    std::string full_field;
    const char* first;
    const char* last;
  } cases[] = {
      {.first_field = "MARY", .full_field = "MARY ANN SMITH", .first = "MARY", .last = "ANN SMITH"},
      {.first_field = "mary", .full_field = "mary smith", .first = "MARY", .last = "SMITH"},
      {.first_field = "  MARY", .full_field = "MARY  SMITH", .first = "MARY", .last = "SMITH"},
      {.first_field = "",
       .full_field = "ABCDEFGHIJKLMNOPQRSTUVWXY",
       .first = " ",
       .last = "ABCDEFGHIJKLMNOPQRSTUVWXY"},  // only spaces: one kept
      {.first_field = "CHER", .full_field = "CHER", .first = "CHER", .last = " "},
      {.first_field = std::string("MARY\0\0\0", 7),
       .full_field = std::string("MARY SMITH\0\0", 12),
       .first = "MARY",
       .last = "SMITH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full_field);
    read_v14(v14_record().put_padded(25, c.first_field, 15).put_padded(84, c.full_field, 25));
    EXPECT_EQ(caller_.first_name, c.first);
    EXPECT_EQ(caller_.last_name, c.last);
  }
}

// A speed or port that comes to zero makes the caller local, and the port is then reported as 0
// even if the record names one: blank speed with port "2" gives 0. Blanks around the speed are
// accepted, but one inside, as in "24 00", makes it zero.
TEST_F(PcboardSysTest, V14SpeedAndPortDecideLocalMode) {
  struct Case {
    const char* speed;
    const char* port;
    std::uint32_t baud;
    int com;
    int local;
  } cases[] = {
      {.speed = "65536", .port = "1", .baud = 65536, .com = 1, .local = 0},
      {.speed = "76800", .port = "2", .baud = 76800, .com = 2, .local = 0},  // kept whole, not 0
      {.speed = "2400 ", .port = "2", .baud = 2400, .com = 2, .local = 0},
      {.speed = "38400", .port = "1", .baud = 38400, .com = 1, .local = 0},
      {.speed = "     ", .port = "2", .baud = 0, .com = 0, .local = 1},
      {.speed = "9600 ", .port = "X", .baud = 9600, .com = 0, .local = 1},
      {.speed = "9600 ", .port = "0", .baud = 9600, .com = 0, .local = 1},
      {.speed = "24 00", .port = "1", .baud = 0, .com = 0, .local = 1},
      {.speed = " 2400", .port = "3", .baud = 2400, .com = 3, .local = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.speed) + "|" + c.port);
    read_v14(v14_record().put(13, c.speed).put(125, c.port));
    EXPECT_EQ(caller_.baud_rate, c.baud);
    EXPECT_EQ(caller_.com_port, c.com);
    EXPECT_EQ(caller_.local_mode, c.local);
    EXPECT_EQ(caller_.access_level, 50);
  }
}

TEST_F(PcboardSysTest, V14GraphicsAndMinutes) {
  struct Graphics {
    const char* flag;
    int level;
  } graphics[] = {{"Y", 3}, {"N", 1}, {"7", 1}, {"y", 1}, {"\x01", 1}};
  for (const Graphics& g : graphics) {
    SCOPED_TRACE(g.flag);
    read_v14(v14_record().put(11, g.flag));
    EXPECT_EQ(caller_.graphics_level, g.level);
  }
  // The minutes are signed: FF FF is -1, and negative values are passed on, where V12 stops at 0.
  struct Minutes {
    const char* bytes;
    int minutes;
  } minutes[] = {{"\x2C\x01", 300}, {"\xFF\xFF", -1}, {"\x00\x00", 0}, {"\x00\x80", -32768}};
  for (const Minutes& m : minutes) {
    SCOPED_TRACE(m.minutes);
    // The explicit length keeps both bytes; "\x00\x80" taken as a C string would be empty and
    // leave blanks in the field.
    read_v14(v14_record().put(109, std::string(m.bytes, 2)));
    EXPECT_EQ(caller_.time_limit_minutes, m.minutes);
  }
}

// A record cut short is the runtime's disk read error, never a read past
// the end of the file.
TEST_F(PcboardSysTest, ShortFileIsADiskReadError) {
  // 127 is one byte short of a record. The same V14 bytes serve both readers, since the length
  // alone decides the result.
  for (DropReader reader : {read_pcboard_sys_v12, read_pcboard_sys_v14}) {
    for (std::size_t size : {0u, 1u, 127u}) {
      SCOPED_TRACE(size);
      write_file("PCBOARD.SYS", v14_record().bytes.substr(0, size));
      EXPECT_EQ(run(reader), 100);
    }
  }
}

// The V14 fixture is longer than 128 bytes and is still read. The names show the two rules side by
// side: "QPUBLIC" is joined, "ANN SMITH" is not. The file is in lower case here and in capitals in
// the other tests, and the readers find both.
TEST_F(PcboardSysTest, FixturesAsThePackagesWriteThem) {
  copy_fixture("pcboard_sys_v12_128_bytes.sys", "pcboard.sys");
  read_ok(read_pcboard_sys_v12);
  EXPECT_EQ(caller_.first_name, "JOHN");
  EXPECT_EQ(caller_.last_name, "QPUBLIC");
  EXPECT_EQ(caller_.baud_rate, 2400);
  EXPECT_EQ(caller_.local_mode, 0);
  EXPECT_EQ(caller_.graphics_level, 3);
  EXPECT_EQ(caller_.time_limit_minutes, 40);
  copy_fixture("pcboard_sys_v14_144_bytes.sys", "pcboard.sys");
  read_ok(read_pcboard_sys_v14);
  EXPECT_EQ(caller_.first_name, "MARY");
  EXPECT_EQ(caller_.last_name, "ANN SMITH");
  EXPECT_EQ(caller_.baud_rate, 9600);
  EXPECT_EQ(caller_.com_port, 2);
  EXPECT_EQ(caller_.local_mode, 0);
  EXPECT_EQ(caller_.graphics_level, 3);
  EXPECT_EQ(caller_.time_limit_minutes, 90);
  EXPECT_EQ(caller_.access_level, 50);
}

}  // namespace
