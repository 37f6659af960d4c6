/*
 * Writes an eleven-line SFDOORS.DAT from kSfdoors, has read_sfdoors_dat parse it, and checks the
 * results in the fixture's caller_ and pc_. Each case replaces only the lines under test through
 * with(), whose line numbers start at 1.
 */
#include "dropfiles/drop_file_test.h"
#include "dropfiles/drop_readers.h"

namespace {

const DropText kSfdoors{
    {"7", "john van dyke", "Sam Sysop", "", "2400", "1", "45", "", "", "TRUE", "30"}};

class SfdoorsDatTest : public DropReaderTest {
 protected:
  void read(const DropText& text) {
    write_file("SFDOORS.DAT", text.bytes());
    read_ok(read_sfdoors_dat);
  }
};

TEST_F(SfdoorsDatTest, Lines) {
  read(kSfdoors);
  EXPECT_EQ(caller_.first_name, "JOHN");
  // Only the first space parts the names: "van dyke" loses its inner space and becomes VANDYKE.
  EXPECT_EQ(caller_.last_name, "VANDYKE");
  EXPECT_EQ(caller_.baud_rate, 2400);
  EXPECT_EQ(caller_.com_port, 1);
  EXPECT_EQ(caller_.local_mode, 0);
  EXPECT_EQ(caller_.time_limit_minutes, 45);
  EXPECT_EQ(caller_.graphics_level, 3);
  EXPECT_EQ(caller_.access_level, 30);
  EXPECT_EQ(screen_text(pc_.screen), "Opening \"SFDOORS.DAT\".");
}

// Empty speed and port lines count as zero. Port 256, whose low byte is 0, is local too, while
// speed 65536 must stay remote although its low 16 bits are 0.
TEST_F(SfdoorsDatTest, LocalWhenSpeedOrPortIsZero) {
  struct Case {
    const char* speed;
    const char* port;
    int local;
  } cases[] = {{"0", "2", 1}, {"2400", "0", 1},   {"2400", "1", 0},
               {"", "", 1},   {"2400", "256", 1}, {"65536", "1", 0}};  // kept whole, not 0
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.speed) + "|" + c.port);
    read(kSfdoors.with(5, c.speed).with(6, c.port));
    EXPECT_EQ(caller_.local_mode, c.local);
  }
}

TEST_F(SfdoorsDatTest, GraphicsFlagIsUpperCasedFirst) {
  struct Case {
    const char* line10;
    int level;
  } cases[] = {{"TRUE", 3}, {"true", 3}, {"FALSE", 1}, {"", 1}, {"YES", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line10);
    read(kSfdoors.with(10, c.line10));
    EXPECT_EQ(caller_.graphics_level, c.level);
  }
}

TEST_F(SfdoorsDatTest, SpeedPastAWordIsKeptWhole) {
  read(kSfdoors.with(5, "115200"));
  EXPECT_EQ(caller_.baud_rate, 115200u);
  EXPECT_EQ(caller_.local_mode, 0);
}

}  // namespace
