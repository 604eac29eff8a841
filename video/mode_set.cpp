#include "video/mode_set.h"
#include "runtime/dos_services.h"

#include <cstring>

#include "platform/pc.h"
#include "video/adapter_detect.h"
#include "video/display_state.h"
#include "video/mode_catalogue.h"
#include "video/palette.h"

namespace taviq {

namespace {

const AdapterFlags& flags() { return adapter_flags; }

void video_bios(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  bios_video_call(ax, bx, cx, dx);
}

void bios_mode(uint8_t mode) { video_bios(mode); }

void set_bios_mode_byte(uint8_t mode) { pc::poke8(0x40, 0x49, mode); }

void clear_ega_info_bit0() { pc::poke8(0x40, 0x87, uint8_t(pc::peek8(0x40, 0x87) & ~1)); }

void mode_0() {
  use_colour_adapter();
  clear_ega_info_bit0();
  bios_mode(0x01);
  set_blink(0);
}

void mode_1() {
  use_colour_adapter();
  clear_ega_info_bit0();
  bios_mode(0x03);
  set_blink(0);
}

void mode_2() {
  use_mono_adapter();
  bios_mode(0x07);
  // An EGA on a monochrome display shows only bits 3 and 4 of a palette register: the
  // colour reset would blank ordinary text, so the BIOS's own palette stays.
  if (!flags().ega_mono) reset_palette_registers();
}

void mode_3() {
  use_colour_adapter();
  bios_mode(0x03);
  if (flags().enhanced_colour) {
    video_bios(0x1112, 0);  // 8x8 characters: 43 or 50 rows
    pc::poke8(0x40, 0x87, uint8_t(pc::peek8(0x40, 0x87) | 1));
    video_bios(0x0100, 0, 0x0607);
    uint16_t crtc = pc::peek16(0x40, 0x63);
    pc::out_indexed(crtc, 0x14, 0x07);  // underline location
    video_bios(0x1200, 0x20);           // alternate print-screen routine
  }
  set_blink(0);
}

void mode_A() {
  use_colour_adapter();
  bios_mode(0x04);
  palette_state.palette_shadow.overscan = 0;
  select_cga_palette(2);
  set_background(0);
}

void mode_B() {
  use_colour_adapter();
  if (flags().tandy || flags().pcjr) {
    bios_mode(0x09);
  } else {
    stb_setup();
  }
  reset_palette_registers();
}

void mode_C() {
  use_colour_adapter();
  bios_mode(0x06);
  set_background(7);
}

void mode_D() {
  use_colour_adapter();
  bios_mode(0x0E);
  reset_palette_registers();
}

void mode_E() {
  if (flags().ega_mono) {
    use_mono_adapter();
    bios_mode(0x0F);
    return;
  }
  use_colour_adapter();
  bios_mode(0x10);
  reset_palette_registers();
  set_palette_register(1, 0x07);
}

void mode_F() {
  use_colour_adapter();
  bios_mode(0x10);
  select_cga_palette(5);
  set_background(0);
}

void mode_G() {
  use_colour_adapter();
  bios_mode(0x10);
  reset_palette_registers();
}

void mode_H() { hercules_setup(); }

void mode_I() {
  use_colour_adapter();
  bios_mode(0x04);
  pc::out8(0x3DD, 0x10);
}

void mode_J() {
  use_colour_adapter();
  bios_mode(0x0D);
  reset_palette_registers();
}

void mode_K() {
  use_colour_adapter();
  bios_mode(flags().toshiba ? 0x74 : 0x40);
}

void mode_L() {
  use_colour_adapter();
  bios_mode(0x13);
}

void mode_M() {
  use_colour_adapter();
  if (flags().ps2) {
    bios_mode(0x12);
    reset_palette_registers();
    load_default_palette();
  } else {
    ega_480_setup();
    set_bios_mode_byte(0x12);
    reset_palette_registers();
  }
}

void mode_O() {
  if (flags().ps2) {
    bios_mode(0x11);
  } else {
    ega_480_setup();
    set_bios_mode_byte(0x11);
    reset_palette_registers();
    set_palette_register(1, 0x07);
  }
}

void mode_Q() {
  use_colour_adapter();
  if (flags().seq_ext_chip) bios_mode(0x64);
  else if (flags().video7) video_bios(0x6F05, 0x62);
  else if (flags().paradise) bios_mode(0x58);
  else bios_mode(0x29);
  reset_palette_registers();
  if (flags().ps2) load_default_palette();
}

void mode_P() {
  mode_Q();
  set_palette_register(1, 0x07);
}

// The 256-colour SuperVGA modes: the Video 7 BIOS takes its mode number in BL, the
// other cards a plain mode call.
void svga_mode(uint8_t video7_mode, uint8_t paradise_mode, uint8_t other_mode) {
  use_colour_adapter();
  if (flags().video7) video_bios(0x6F05, video7_mode);
  else if (paradise_mode != 0 && flags().paradise) bios_mode(paradise_mode);
  else bios_mode(other_mode);
}

void mode_R() { svga_mode(0x66, 0x5E, 0x2D); }
void mode_S() { svga_mode(0x67, 0x5F, 0x2E); }
void mode_T() { svga_mode(0x69, 0, 0x30); }

void mode_U() {
  svga_mode(0x63, 0, 0x37);
  set_palette_register(1, 0x07);
}

void mode_V() {
  svga_mode(0x65, 0, 0x37);
  reset_palette_registers();
  load_default_palette();
}

void mode_W() {
  use_colour_adapter();
  vga_360x480_setup();
}

using ModeRoutine = void (*)();

// Indexed like the catalogue: 'A' to 'W', then '0' to '3'.
const ModeRoutine mode_routines[kModeCount] = {
    mode_A, mode_B, mode_C, mode_D, mode_E, mode_F, mode_G, mode_H, mode_I,
    mode_J, mode_K, mode_L, mode_M, mode_H, mode_O, mode_P, mode_Q, mode_R,
    mode_S, mode_T, mode_U, mode_V, mode_W, mode_0, mode_1, mode_2, mode_3,
};

}  // namespace

void set_video_mode(int letter) {
  if (!set_plane_access_for(letter)) return;
  ModeRoutine routine = mode_routines[mode_index(letter)];
  wait_retrace();
  routine();
  display_state.current_bank = 0;
  select_first_plane();
}

void set_blink(uint8_t) {
  if (flags().ega_colour) {
    video_bios(0x1003, 0);
    display_state.current_bank = 0;
    return;
  }
  uint8_t mode_select = uint8_t(pc::peek8(0x40, 0x65) & ~0x20);
  pc::out8(0x3D8, mode_select);
  pc::poke8(0x40, 0x65, mode_select);
}

void stb_setup() {
  bios_mode(0x04);
  set_bios_mode_byte(0x09);
  pc::out8(0x3D8, 0x2B);
  pc::poke8(0x40, 0x65, 0x2B);
  // The board's CRT values are the BIOS's 80-column ones, stretched for 16 colours.
  uint16_t table_offset = pc::peek16(0, 0x74);
  uint16_t table_segment = pc::peek16(0, 0x76);
  for (uint8_t reg = 0; reg < 16; ++reg) {
    uint8_t v = pc::peek8(table_segment, uint16_t(table_offset + 32 + reg));
    switch (reg) {
      case 0:
        v = uint8_t(2 * v + 1);
        break;
      case 1:
        v = uint8_t(2 * v);
        break;
      case 2:
        v = uint8_t(2 * v - 1);
        break;
      case 3:
        v = uint8_t(v + 2);
        break;
      case 4:
        v = uint8_t(v / 2 + 1);
        break;
      case 6:
        v = uint8_t(v / 2);
        break;
      case 7:
        v = uint8_t(v / 2);
        break;
      case 9:
        v = uint8_t(v + 2);
        break;
      default:
        break;
    }
    pc::out_indexed(0x3D4, reg, v);
  }
}

void hercules_setup() {
  static const uint8_t crtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02,
                                   0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
  use_mono_adapter();
  pc::out8(0x3BF, 0x01);
  pc::out8(0x3B8, 0x02);
  for (uint8_t reg = 0; reg < 12; ++reg) pc::out_indexed(0x3B4, reg, crtc[reg]);
  pc::out_indexed(0x3B4, 0x18, 0x0F);
  static const uint8_t zeros[0x8000] = {};
  pc::write_block(0xB000, 0, zeros, sizeof zeros);
  pc::out8(0x3B8, 0x0A);
  set_bios_mode_byte(0x06);
  reset_palette_registers();
}

void ega_480_setup() {
  static const uint8_t low[8] = {0x64, 0x4F, 0x53, 0x21, 0x53, 0x00, 0xF0, 0x1F};
  static const uint8_t high[9] = {0xE0, 0x2C, 0xDF, 0x28, 0x0F, 0xE1, 0x0C, 0xE3, 0xFF};
  bios_mode(0x10);
  pc::cli();
  pc::out8(0x3C2, 0xAB);
  for (uint8_t i = 0; i < 8; ++i) pc::out_indexed(0x3D4, i, low[i]);
  for (uint8_t i = 0; i < 9; ++i) pc::out_indexed(0x3D4, uint8_t(0x10 + i), high[i]);
  pc::sti();
  pc::poke8(0x40, 0x84, 0x21);  // 34 rows of 14 lines
}

void vga_360x480_setup() {
  static const uint16_t crtc[17] = {0x6B00, 0x5901, 0x5A02, 0x8E03, 0x5E04, 0x8A05,
                                    0x0D06, 0x3E07, 0x4009, 0xEA10, 0xAC11, 0xDF12,
                                    0x2D13, 0x0014, 0xE715, 0x0616, 0xE317};
  bios_mode(0x12);
  bios_mode(0x13);
  pc::out16(0x3C4, 0x0604);  // chain-4 off: the unchained layout
  pc::out16(0x3C4, 0x0100);  // synchronous reset while the clock changes
  pc::out8(0x3C2, 0xE7);
  pc::out16(0x3C4, 0x0300);
  pc::out8(0x3D4, 0x11);
  uint8_t v = pc::in8(0x3D5);
  pc::out8(0x3D5, uint8_t(v & 0x7F));  // unprotect CRT registers 0-7
  for (uint16_t w : crtc) pc::out16(0x3D4, w);
}

}  // namespace taviq
