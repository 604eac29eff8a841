// A PC with a CGA and a Hercules card: the BIOS works on the card the equipment byte
// selects, both cards answer at once without the Hercules card's second page covering
// the CGA unless its switch maps it, and the screen shown is the card last turned on.

#include "platform/dual_bios.h"

#include <gtest/gtest.h>

#include "platform/bios_data.h"
#include "tests/support/video_machine.h"

namespace taviq::pc {
namespace {

using testing::screen;
using testing::use_profile;
using testing::video_bios;

void set_equipment(uint8_t bits) {
  poke8(0x40, bda::kEquipment, uint8_t((peek8(0x40, bda::kEquipment) & ~0x30) | bits));
}

TEST(DualBios, ModeSetsGoToTheCardTheEquipmentByteSelects) {
  struct Case {
    uint8_t equipment;
    uint8_t mode;
    uint8_t bios_mode;  // 40:49h afterwards
    uint16_t crtc_port;
    uint16_t width, height;
  };
  const Case cases[] = {
      {0x30, 0x07, 0x07, 0x3B4, 720, 350},  // the monochrome card
      {0x20, 0x04, 0x04, 0x3D4, 320, 200},  // the CGA
      {0x10, 0x00, 0x00, 0x3D4, 320, 200},  // 40-column colour text: the CGA too
      {0x30, 0x04, 0x03, 0x3D4, 640, 200},  // a colour mode the mono card lacks: nothing
      {0x20, 0x07, 0x03, 0x3D4, 640, 200},  // mode 7 is not the CGA's: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    use_profile("cga-hercules");
    set_equipment(c.equipment);
    video_bios(c.mode);
    EXPECT_EQ(peek8(0x40, bda::kMode), c.bios_mode);
    EXPECT_EQ(peek16(0x40, bda::kCrtcPort), c.crtc_port);
    Frame f = screen();
    EXPECT_EQ(f.width, c.width);
    EXPECT_EQ(f.height, c.height);
  }
}

TEST(DualBios, TheCursorMovesOnTheBiosDisplayOnly) {
  use_profile("cga-hercules");
  set_equipment(0x30);
  video_bios(0x0007);
  video_bios(0x0200, 0, 0, 0x0102);  // row 1, column 2
  auto cursor = [](uint16_t index_port) {
    out8(index_port, 0x0E);
    uint16_t high = in8(uint16_t(index_port + 1));
    out8(index_port, 0x0F);
    return uint16_t((high << 8) | in8(uint16_t(index_port + 1)));
  };
  EXPECT_EQ(cursor(0x3B4), 82);
  EXPECT_EQ(cursor(0x3D4), 0);
}

TEST(DualBios, TheHerculesSecondPageCoversTheCgaOnlyWhenMapped) {
  use_profile("cga-hercules");
  poke8(0xB800, 0, 0x5A);
  EXPECT_EQ(peek8(0xB800, 0x4000), 0x5A);  // the CGA's 16 KB, seen twice
  out8(0x3BF, 0x01);                       // graphics allowed, second page off
  EXPECT_EQ(peek8(0xB800, 0), 0x5A);
  out8(0x3BF, 0x03);  // the second page over the CGA
  EXPECT_EQ(peek8(0xB800, 0), 0x00);
  poke8(0xB800, 0, 0xA5);
  out8(0x3BF, 0x01);  // and the CGA back, as it was
  EXPECT_EQ(peek8(0xB800, 0), 0x5A);
  out8(0x3BF, 0x03);
  EXPECT_EQ(peek8(0xB800, 0), 0xA5);
}

TEST(DualBios, TheScreenShownIsTheCardLastTurnedOn) {
  use_profile("cga-hercules");
  struct Step {
    const char* what;
    void (*act)();
    uint16_t width, height;
  };
  const Step steps[] = {
      {"start", [] {}, 640, 200},
      // The equipment byte is the BIOS's; neither screen changes with it.
      {"equipment mono", [] { set_equipment(0x30); }, 640, 200},
      {"equipment colour", [] { set_equipment(0x20); }, 640, 200},
      // A program that sets up the Hercules card by its registers alone.
      {"Hercules graphics",
       [] {
         out8(0x3BF, 0x01);
         out8(0x3B8, 0x02);
         const uint8_t crtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02,
                                   0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
         for (uint8_t i = 0; i < 12; ++i) out_indexed(0x3B4, i, crtc[i]);
         out8(0x3B8, 0x0A);
       },
       720, 348},
      {"CGA mode select, video off", [] { out8(0x3D8, 0x21); }, 720, 348},
      {"CGA mode select, video on", [] { out8(0x3D8, 0x29); }, 640, 200},
      {"BIOS mode 7",
       [] {
         set_equipment(0x30);
         video_bios(0x0007);
       },
       720, 350},
      {"BIOS mode 6",
       [] {
         set_equipment(0x20);
         video_bios(0x0006);
       },
       640, 200},
  };
  for (const Step& s : steps) {
    s.act();
    Frame f = screen();
    EXPECT_EQ(f.width, s.width) << s.what;
    EXPECT_EQ(f.height, s.height) << s.what;
  }
}

}  // namespace
}  // namespace taviq::pc
