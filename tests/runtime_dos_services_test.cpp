#include "runtime/dos_services.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "runtime/streams.h"
#include "tests/support/program_fixture.h"
#include "tests/support/temp_dir.h"

namespace taviq {
namespace {

using test::RunOptions;
using test::TempDir;

TEST(DosServices, FindFirstAndNextWalkTheMatches) {
  TempDir dir;
  dir.write("one.gif", "1");
  dir.write("Two Words.gif", "22");
  dir.write("pics/three.gif", "333");
  std::vector<std::string> names;
  std::vector<uint32_t> sizes;
  test::run_program(
      [&] {
        for (FindRecord* f = find_first("*.GIF", 0); f; f = find_next()) {
          // The file names on disk are mixed case and one is too long for DOS, so the search
          // reports them as upper-case 8.3 names: Two Words.gif becomes TWOWOR~1.GIF.
          names.emplace_back(f->name);
          sizes.push_back(f->size);
          EXPECT_EQ(f->attribute, 0x20);
        }
        // DOS error 18 means no more files, the normal end of a search, so it must not be left
        // behind as an I/O error. A missing directory gives 3, path not found.
        EXPECT_EQ(stream_state.last_error, 18);
        EXPECT_EQ(take_io_error(), 0);
        FindRecord* f = find_first("c:pics\\*.*", 0);
        ASSERT_NE(f, nullptr);
        EXPECT_STREQ(f->name, "THREE.GIF");
        EXPECT_EQ(find_first("*.bmp", 0), nullptr);
        EXPECT_EQ(stream_state.last_error, 18);
        EXPECT_EQ(find_first("nope\\*.*", 0), nullptr);
        EXPECT_EQ(stream_state.last_error, 3);
      },
      RunOptions().directory(dir.path()));
  EXPECT_EQ(names, (std::vector<std::string>{"TWOWOR~1.GIF", "ONE.GIF"}));
  EXPECT_EQ(sizes, (std::vector<uint32_t>{2, 1}));
}

TEST(DosServices, BiosWrappersPassTheRegisters) {
  test::run_program([] {
    std::vector<pc::Regs> calls;
    pc::machine().set_interrupt(0x10, [&](pc::Regs& r) {
      // The registers are recorded before the reply is written into them, so calls holds what the
      // wrapper passed in.
      calls.push_back(r);
      if (r.ah() == 0x03) {
        r.dx = 0x1105;  // row 17, column 5
        r.cx = 0x0607;  // start 6, end 7
      }
    });
    // The mode is read from the BIOS data area at 40:49 with the top bit masked off, so 0x83 gives
    // 3. No interrupt is made for it, which is why only four calls are counted below.
    pc::poke8(0x40, 0x49, 0x83);
    EXPECT_EQ(bios_video_mode(), 3);
    BiosCursor c = bios_cursor_read(0);
    EXPECT_EQ(c.column, 5);
    EXPECT_EQ(c.row, 17);
    EXPECT_EQ(c.end_line, 7);
    EXPECT_EQ(c.start_line, 6);
    bios_cursor_shape(6, 7);
    bios_cursor_position(0, 24, 79);
    bios_video_call(0x0013, 1, 2, 3);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].ax, 0x0100);
    EXPECT_EQ(calls[1].cx, 0x0607);
    EXPECT_EQ(calls[2].ax, 0x0200);
    // Row 24 is 0x18 in the high byte and column 79 is 0x4F in the low byte.
    EXPECT_EQ(calls[2].dx, 0x184F);
    EXPECT_EQ(calls[3].bx, 1);
    EXPECT_EQ(calls[3].dx, 3);
  });
}

}  // namespace
}  // namespace taviq
