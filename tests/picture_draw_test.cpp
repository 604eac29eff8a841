#include "render/picture_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "core/picture.h"
#include "render/raster.h"
#include "tests/support/display_fixture.h"
#include "tests/support/screen_trace.h"
#include "video/adapter_detect.h"
#include "video/display_state.h"
#include "video/mode_catalogue.h"

namespace taviq {
namespace {

using test::DisplayTest;

class PictureDraw : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    bare_flags();
    screen_ = &flat_screen();
  }
  static uint8_t* pixels(Picture* p, uint32_t plane = 0) {
    uint32_t stride = uint32_t(p->paragraphs_per_plane) * 16;
    return pc::host(p->pixel_segment, 0, stride * (p->planes_minus_1 + 1u)) + plane * stride;
  }
  static uint32_t block_bytes(const Picture* p) {
    return uint32_t(p->paragraphs_per_plane) * 16 * (p->planes_minus_1 + 1u);
  }
  uint8_t screen_byte(uint16_t y, uint16_t column) const {
    return screen_->at(display_state.screen_segment, uint16_t(row_entry(y).offset + column));
  }
  Picture* numbered_picture(uint16_t width, uint16_t height) {
    const DisplayState& ds = display_state;
    Picture* p = picture_new(width, height, ds.bits_per_pixel, ds.last_plane);
    EXPECT_NE(p, nullptr);
    uint8_t* bytes = pixels(p);
    for (uint32_t i = 0; i < block_bytes(p); ++i) bytes[i] = uint8_t(i * 7 + 1);
    return p;
  }
  test::FlatScreen* screen_ = nullptr;
};

TEST_F(PictureDraw, WindowWidthInWholeBytes) {
  select_mode('C');
  screen_window.x_min = 270;
  screen_window.x_max = 369;
  Picture* p = numbered_picture(640, 200);
  draw_picture(p);
  const uint8_t* bytes = pixels(p);
  EXPECT_EQ(screen_byte(0, 32), 0);
  EXPECT_EQ(screen_byte(0, 33), bytes[0]);
  EXPECT_EQ(screen_byte(0, 44), bytes[11]);
  EXPECT_EQ(screen_byte(0, 45), 0);
  EXPECT_EQ(screen_byte(1, 33), bytes[80]);
}

TEST_F(PictureDraw, ViewOriginInWholeBytes) {
  select_mode('A');
  Picture* p = numbered_picture(320, 200);
  p->view_x = 9;  // pixel 9 lies in byte 2
  p->view_y = 3;
  screen_window.y_max = 9;
  screen_window.x_max = 300;  // 75 whole bytes
  draw_picture(p);
  EXPECT_EQ(screen_byte(0, 0), pixels(p)[3 * 80 + 2]);
  EXPECT_EQ(screen_byte(6, 74), pixels(p)[9 * 80 + 76]);
  EXPECT_EQ(screen_byte(6, 75), 0);
  EXPECT_EQ(screen_byte(10, 0), 0);
}

TEST_F(PictureDraw, LowPictureFillsOnlyTheBottomRows) {
  select_mode('L');
  screen_window.y_min = 20;
  screen_window.y_max = 29;
  Picture* p = numbered_picture(320, 3);
  draw_picture(p);
  EXPECT_EQ(screen_byte(19, 0), 0);
  EXPECT_EQ(screen_byte(20, 0), pixels(p)[0]);
  EXPECT_EQ(screen_byte(22, 5), pixels(p)[2 * 320 + 5]);
  EXPECT_EQ(screen_byte(23, 0), 0);
}

TEST_F(PictureDraw, CaptureReturnsWhatWasDrawn) {
  for (char letter : {'A', 'B', 'C', 'H', 'K', 'L', '1'}) {
    SCOPED_TRACE(letter);
    select_mode(letter);
    screen_window.x_min = 16;
    screen_window.y_min = 3;
    Picture* p = numbered_picture(uint16_t(screen_window.x_max - 16 + 1), uint16_t(screen_window.y_max - 2));
    draw_picture(p);
    Picture* back = picture_new(p->width, p->height, p->bits, p->planes_minus_1);
    std::memset(pixels(back), 0, block_bytes(back));
    capture_picture(back);
    uint32_t used = uint32_t((p->width * p->bits + 7) / 8) * p->height;
    EXPECT_EQ(0, std::memcmp(pixels(p), pixels(back), used));
  }
}

TEST_F(PictureDraw, UnchainedPassesStartAtTheWindowsPlane) {
  select_mode('W');
  screen_window.x_min = 5;
  screen_window.y_max = 0;
  Picture* p = numbered_picture(16, 1);
  test::start_trace();
  draw_picture(p);
  std::vector<int> masks = test::writes_to(0x3C5);
  // select_first_plane, then one pass per plane from plane 1 on.
  EXPECT_EQ(masks, (std::vector<int>{1, 2, 4, 8, 1}));
}

TEST_F(PictureDraw, OddStripAtTheTop) {
  select_mode('L');
  build_row_table(320, 5);
  std::fill(screen_->bytes.begin(), screen_->bytes.end(), 0x33);
  test::start_trace();
  clear_by_strips();
  for (uint16_t y = 0; y < 5; ++y) EXPECT_EQ(screen_byte(y, 319), 0) << y;
  EXPECT_EQ(screen_->at(0xA000, 5 * 320), 0x33);
  EXPECT_EQ(screen_window.y_max, 4);  // the window is back
}

TEST_F(PictureDraw, WindowSlotHoldsOneRectangle) {
  select_mode('L');
  screen_window = ScreenWindow{100, 90, 10, 20, 319, 199, 0, 0};
  save_window();
  EXPECT_EQ(screen_window.x_max, 319);
  EXPECT_EQ(screen_window.y_min, 0);
  screen_window.x_min = 44;
  restore_window();
  EXPECT_EQ(screen_window.x_max, 100);
  EXPECT_EQ(screen_window.y_max, 90);
  EXPECT_EQ(screen_window.x_min, 10);
  EXPECT_EQ(screen_window.y_min, 20);
}

TEST_F(PictureDraw, FillPicturePerPlane) {
  adapter_flags.ega_colour = 1;
  select_mode('G');
  Picture* p = picture_new(16, 2, 1, 3);
  fill_picture(p, 5);
  EXPECT_EQ(pixels(p, 0)[0], 0xFF);
  EXPECT_EQ(pixels(p, 1)[3], 0x00);
  EXPECT_EQ(pixels(p, 2)[15], 0xFF);
  EXPECT_EQ(pixels(p, 3)[0], 0x00);
  select_mode('A');
  p = picture_new(8, 2, 2, 0);
  fill_picture(p, 2);
  EXPECT_EQ(pixels(p)[0], 0xAA);
  EXPECT_EQ(pixels(p)[15], 0xAA);
  Picture* blank = picture_new_for_screen(8, 1);
  ASSERT_NE(blank, nullptr);
  EXPECT_EQ(blank->bits, 2);
  EXPECT_EQ(pixels(blank)[0], 0);
}

TEST_F(PictureDraw, GetImageOrdersAndClipsTheCorners) {
  select_mode('L');
  for (uint32_t i = 0; i < 64000; ++i) screen_->bytes[i] = uint8_t(i);
  set_drawing_origin(10, 10);
  Picture* a = get_image(5, 20);
  set_drawing_origin(5, 10);
  Picture* b = get_image(10, 20);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->width, 6);
  EXPECT_EQ(a->height, 11);
  EXPECT_EQ(0, std::memcmp(pixels(a), pixels(b), 66));
  EXPECT_EQ(pixels(a)[0], screen_byte(10, 5));

  screen_window.x_min = 7;
  Picture* c = get_image(10, 20);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->view_x, 2);
  EXPECT_EQ(c->width, 4);
  EXPECT_EQ(pixels(c)[0], screen_byte(10, 7));

  set_drawing_origin(0, 0);
  EXPECT_EQ(get_image(3, 3), nullptr);  // wholly left of the window
}

TEST_F(PictureDraw, GetImageAssemblesBytesLeftOfAByteEdge) {
  select_mode('C');
  screen_->bytes[0x18000] = 0xF0;  // B800:0000, the top row
  screen_->bytes[0x18001] = 0x0F;
  screen_->bytes[0x18002] = 0xA5;
  set_drawing_origin(3, 199);
  Picture* p = get_image(18, 199);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->width, 16);
  EXPECT_EQ(pixels(p)[0], 0x80);  // pixels 3-10
  EXPECT_EQ(pixels(p)[1], 0x7D);  // pixels 11-18
}

TEST_F(PictureDraw, TextScreenComesBack) {
  select_mode('1');
  for (uint32_t i = 0; i < 4000; ++i) screen_->bytes[0x18000 + i] = uint8_t(i * 3);
  save_text_screen();
  ASSERT_NE(saved_text_screen, nullptr);
  EXPECT_EQ(saved_text_screen->width, 160);
  EXPECT_EQ(saved_text_screen->height, 25);
  clear_screen(0);
  put_back_text_screen();
  EXPECT_EQ(saved_text_screen, nullptr);
  for (uint32_t i = 0; i < 4000; ++i) ASSERT_EQ(screen_->bytes[0x18000 + i], uint8_t(i * 3)) << i;
}

TEST_F(PictureDraw, ForcedModeTransfersStayInsideThePicturesBlock) {
  select_mode('L');
  // A 1-bit picture in a 256-colour mode: the mode wants eight times its bytes.
  Picture* p = picture_new(320, 200, 1, 0);
  uint32_t size = block_bytes(p);
  uint8_t* bytes = pixels(p);
  std::memset(bytes, 0x11, size);
  std::memset(bytes + size, 0xEE, 16);  // what lies beyond the block
  draw_picture(p);
  EXPECT_EQ(screen_byte(0, 0), 0x11);
  EXPECT_EQ(screen_byte(199, 319), 0);
  EXPECT_EQ(std::count(screen_->bytes.begin(), screen_->bytes.end(), 0xEE), 0);

  std::fill(screen_->bytes.begin(), screen_->bytes.end(), 0x22);
  capture_picture(p);
  EXPECT_EQ(bytes[size - 1], 0x22);
  EXPECT_EQ(bytes[size], 0xEE);
  fill_picture(p, 3);
  EXPECT_EQ(bytes[size], 0xEE);

  select_mode('G');  // four planes of a one-plane picture
  capture_picture(p);
  EXPECT_EQ(bytes[size], 0xEE);
}

TEST_F(PictureDraw, WindowOutsideTheScreenStaysInsideScreenMemory) {
  select_mode('L');
  screen_window = ScreenWindow{1000, 60000, 300, 150, 319, 199, 0, 0};
  Picture* p = numbered_picture(2000, 100);
  draw_picture(p);
  EXPECT_EQ(screen_byte(150, 300), pixels(p)[0]);
  EXPECT_EQ(screen_byte(150, 319), pixels(p)[19]);
  EXPECT_EQ(screen_->at(0xA000, 64000), 0);
  EXPECT_EQ(screen_byte(149, 0), 0);  // the row after 150's end in memory
  screen_window = ScreenWindow{5, 5, 400, 300, 319, 199, 0, 0};
  draw_picture(p);  // an empty window
  set_drawing_origin(2000, 3000);
  put_image(p);
  EXPECT_EQ(screen_->at(0xA000, 64000), 0);
}

TEST_F(PictureDraw, PictureWithoutPixelsDrawsNothing) {
  select_mode('L');
  Picture* p = picture_new(10, 10, 8, 0);
  p->pixel_segment = 0;
  test::start_trace();
  draw_picture(p);
  capture_picture(p);
  draw_picture(nullptr);
  EXPECT_TRUE(pc::machine().trace().empty());
}

}  // namespace
}  // namespace taviq
