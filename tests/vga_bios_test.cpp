/*
 * Checks the emulated video BIOS and system ROM through what a DOS program can observe: returned
 * registers, the BIOS data area, I/O ports and memory. A test first builds a machine with
 * use_profile, which replaces the current one, so state carries over between calls until the next
 * profile. Most calls go through video_bios; those that need ES or DI fill a Regs and use int86.
 * Tables of cases hold the differences between adapters.
 */
#include "platform/vga_bios.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/bios_data.h"
#include "tests/support/video_machine.h"

namespace taviq::pc {
namespace {

using testing::use_profile;
using testing::video_bios;

uint8_t bda8(uint8_t off) { return peek8(0x40, off); }
uint16_t bda16(uint8_t off) { return peek16(0x40, off); }

TEST(VideoBios, ModeSetsFillTheDataArea) {
  struct Case {
    const char* profile;
    uint16_t ax, bx;  // the call
    uint8_t mode;
    uint16_t columns, page_size;
    uint8_t rows_minus_1, char_height;
    uint16_t crtc_port;
    uint8_t equipment_bits;
  };
  // Rows and page size follow from the resolution: 800x600 with 8-line characters gives 600 / 8 -
  // 1 = 74, and one plane takes 800 * 600 / 8 = 60000 bytes. Frames too large for the 16-bit
  // field, such as 640 * 480 = 307200 bytes, are expected as FFFFh.
  const Case cases[] = {
      {"vga", 0x0003, 0, 0x03, 80, 0x1000, 24, 16, 0x3D4, 0x20},
      {"vga", 0x0013, 0, 0x13, 40, 0x2000, 24, 8, 0x3D4, 0x20},
      {"vga", 0x0012, 0, 0x12, 80, 0xA000, 29, 16, 0x3D4, 0x20},
      {"vga", 0x0007, 0, 0x07, 80, 0x1000, 24, 16, 0x3B4, 0x30},
      {"ega", 0x0003, 0, 0x03, 80, 0x1000, 24, 14, 0x3D4, 0x20},
      {"ega", 0x0010, 0, 0x10, 80, 0x8000, 24, 14, 0x3D4, 0x20},
      {"ega-cd", 0x0001, 0, 0x01, 40, 0x0800, 24, 8, 0x3D4, 0x20},
      {"ega-mono", 0x000F, 0, 0x0F, 80, 0x8000, 24, 14, 0x3B4, 0x30},
      {"video7", 0x6F05, 0x0067, 0x67, 80, 0xFFFF, 29, 16, 0x3D4, 0x20},
      {"video7", 0x6F05, 0x0062, 0x62, 100, 60000, 74, 8, 0x3D4, 0x20},
      {"paradise", 0x005E, 0, 0x5E, 80, 0xFFFF, 24, 16, 0x3D4, 0x20},
      {"orchid", 0x002D, 0, 0x2D, 80, 0xFFFF, 24, 14, 0x3D4, 0x20},
      {"orchid", 0x0037, 0, 0x37, 128, 0xFFFF, 47, 16, 0x3D4, 0x20},
      {"svga-ext", 0x0064, 0, 0x64, 100, 60000, 74, 8, 0x3D4, 0x20},
      {"mcga", 0x0013, 0, 0x13, 40, 0x0000, 24, 8, 0x3D4, 0x20},
  };
  for (const Case& c : cases) {
    use_profile(c.profile);
    // Offset 50h holds the cursor position of page 0. A nonzero value planted here makes the zero
    // check below prove that the mode set cleared it.
    poke16(0x40, 0x50, 0x1234);
    video_bios(c.ax, c.bx);
    EXPECT_EQ(bda8(bda::kMode), c.mode) << c.profile << " " << std::hex << c.ax;
    EXPECT_EQ(bda16(bda::kColumns), c.columns) << c.profile << " " << std::hex << int(c.mode);
    EXPECT_EQ(bda16(bda::kPageSize), c.page_size) << c.profile << " " << std::hex << int(c.mode);
    EXPECT_EQ(bda8(bda::kRowsMinus1), c.rows_minus_1)
        << c.profile << " " << std::hex << int(c.mode);
    EXPECT_EQ(bda16(bda::kCharHeight), c.char_height)
        << c.profile << " " << std::hex << int(c.mode);
    EXPECT_EQ(bda16(bda::kCrtcPort), c.crtc_port) << c.profile << " " << std::hex << int(c.mode);
    // Bits 4 and 5 give the initial display: 20h is 80-column colour, 30h is monochrome.
    EXPECT_EQ(bda8(bda::kEquipment) & 0x30, c.equipment_bits)
        << c.profile << " " << std::hex << int(c.mode);
    EXPECT_EQ(bda16(bda::kCursorPositions), 0);
    // What the viewer asks of every mode set: write mode 0, replace, full bit mask.
    if (std::string(c.profile) != "mcga") {
      out8(0x3CE, 5);
      // The prefix match takes in all EGA profiles. Their graphics controller registers are
      // write-only on the real card, so the read-back is limited to the VGA kinds.
      if (std::string(c.profile).rfind("ega", 0) != 0) {
        EXPECT_EQ(in8(0x3CF) & 0x03, 0);
        out8(0x3CE, 8);
        EXPECT_EQ(in8(0x3CF), 0xFF);
      }
    }
  }
}

TEST(VideoBios, ModesACardLacksChangeNothing) {
  struct Case {
    const char* profile;
    uint16_t ax, bx;
  };
  const Case cases[] = {
      {"ega-cd", 0x0010, 0},            // no 350 lines on a Color Display
      {"ega-mono", 0x0003, 0},          // no colour on a monochrome display
      {"ega", 0x0007, 0},               // nor monochrome on a colour one
      {"ega", 0x0013, 0},               // no 256 colours on an EGA
      {"vga", 0x0008, 0},               // PCjr modes
      {"vga", 0x0062, 0},               // no extended modes without a chip
      {"video7", 0x0067, 0},            // the Video 7 sets its modes through 6F05h only
      {"video7-256k", 0x6F05, 0x0067},  // 640x480x256 needs 512 KB
      {"paradise-256k", 0x005F, 0},
      {"orchid", 0x0062, 0},
      {"mcga", 0x0012, 0},
      {"vga", 0x007F, 0x0200},  // the Paradise query is mode 7Fh elsewhere
  };
  for (const Case& c : cases) {
    use_profile(c.profile);
    // The starting mode decides which text segment is visible; a monochrome profile has its text
    // at B000h. The marker must go where a wrongly accepted mode set would clear it.
    uint16_t seg = bda8(bda::kMode) == 7 ? 0xB000 : 0xB800;
    poke16(seg, 0, 0x1F41);
    uint8_t mode = bda8(bda::kMode);
    Regs r = video_bios(c.ax, c.bx);
    EXPECT_EQ(bda8(bda::kMode), mode) << c.profile << " " << std::hex << c.ax << " " << c.bx;
    EXPECT_EQ(peek16(seg, 0), 0x1F41) << c.profile << " " << std::hex << c.ax;
    // A refused call must also hand BX back unchanged, so a program probing for a card sees no
    // answer.
    EXPECT_EQ(r.bx, c.bx) << c.profile;
  }
}

// A mode set clears the whole of video memory however it was written, and a text mode's
// clear reaches every cell the text window shows.
TEST(VideoBios, ModeSetsClearWhatWasWrittenAnywhere) {
  use_profile("video7");
  video_bios(0x0012);
  // Opens all four planes for writing, so the single byte poked next lands in each of them.
  out_indexed(0x3C4, 2, 0x0F);
  poke8(0xA000, 0xFFFF, 0x5A);  // the last byte of the window in all planes
  video_bios(0x0003);
  // A cleared text cell is a blank (20h) with attribute 07h. 7FFEh is the last cell of the 32 KB
  // window, far behind the 4000 bytes of one 80x25 page.
  for (uint16_t at : {uint16_t(0), uint16_t(0x7FFE)}) EXPECT_EQ(peek16(0xB800, at), 0x0720) << at;
  video_bios(0x0012);
  out_indexed(0x3CE, 4, 3);  // read plane 3
  EXPECT_EQ(peek8(0xA000, 0xFFFF), 0);
  // Back to plane 0, which holds the character codes in text modes; a leftover 20h would show
  // here.
  out_indexed(0x3CE, 4, 0);
  EXPECT_EQ(peek8(0xA000, 0), 0);  // the text clear is gone too
}

TEST(VideoBios, KeepMemoryBitAndCharacterSets) {
  use_profile("vga");
  poke16(0xB800, 0, 0x1F41);
  // Bit 7 of the mode number asks the BIOS not to clear memory. The mode byte is stored without
  // it, the EGA information byte records it, and function 0Fh adds it back to the mode it returns.
  video_bios(0x0083);
  EXPECT_EQ(peek16(0xB800, 0), 0x1F41);
  EXPECT_EQ(bda8(bda::kMode), 0x03);
  EXPECT_EQ(bda8(bda::kEgaInfo) & 0x80, 0x80);
  EXPECT_EQ(video_bios(0x0F00).al(), 0x83);
  video_bios(0x0003);
  EXPECT_EQ(peek16(0xB800, 0), 0x0720);
  EXPECT_EQ(bda8(bda::kEgaInfo) & 0x80, 0);

  struct Case {
    const char* profile;
    uint8_t rows_minus_1;
  };
  // Loading the 8x8 font refits the rows to the scan lines: 400 / 8 = 50 on the VGA, 350 / 8 = 43
  // with the remainder dropped on the EGA, and 200 / 8 = 25 on the Color Display.
  for (const Case& c : {Case{"vga", 49}, Case{"ega", 42}, Case{"ega-cd", 24}}) {
    use_profile(c.profile);
    video_bios(0x1112, 0);
    EXPECT_EQ(bda8(bda::kRowsMinus1), c.rows_minus_1) << c.profile;
    EXPECT_EQ(bda16(bda::kCharHeight), 8) << c.profile;
  }
  // Runs on the last machine of the loop, ega-cd. BH = 3 asks for the 8x8 font, whose address is
  // returned in ES:BP and its bytes per character in CX.
  Regs r = video_bios(0x1130, 0x0300);
  EXPECT_EQ(r.es, 0xF000);
  EXPECT_EQ(r.bp, 0xFA6E);
  EXPECT_EQ(r.cx, 8);
}

TEST(VideoBios, InformationServicesByCard) {
  struct Case {
    const char* profile;
    uint8_t dcc_al, dcc_bl;    // after 1A00h
    uint8_t info_bl, info_cl;  // after 12h BL=10h (memory, switches)
    bool functionality;
  };
  // AL = 1Ah is how function 1Ah reports that it exists, so the EGA rows expect 0. For the memory
  // size, 3 means 256 KB and 0 means 64 KB. The MCGA row expects BL = 10h and CL = 0, exactly what
  // was passed in, because that adapter does not answer the EGA query.
  const Case cases[] = {
      {"vga", 0x1A, 0x08, 3, 9, true},     {"mcga", 0x1A, 0x0C, 0x10, 0, true},
      {"ega", 0x00, 0x00, 3, 9, false},    {"ega-64k", 0x00, 0x00, 0, 9, false},
      {"ega-cd", 0x00, 0x00, 3, 7, false}, {"ega-mono", 0x00, 0x00, 3, 0x0B, false},
  };
  for (const Case& c : cases) {
    use_profile(c.profile);
    Regs r = video_bios(0x1A00);
    EXPECT_EQ(r.al(), c.dcc_al) << c.profile;
    EXPECT_EQ(r.bl(), c.dcc_bl) << c.profile;
    r = video_bios(0x1200, 0x0010);
    EXPECT_EQ(r.bl(), c.info_bl) << c.profile;
    EXPECT_EQ(r.cl(), c.info_cl) << c.profile;
    if (std::string(c.profile) == "ega-mono") {
      EXPECT_EQ(r.bh(), 1);
    }

    // Function 1Bh writes its table to ES:DI, which video_bios cannot pass.
    Regs f;
    f.ax = 0x1B00;
    f.es = 0x2000;
    f.di = 0x0010;
    int86(0x10, f);
    EXPECT_EQ(f.al() == 0x1B, c.functionality) << c.profile;
    if (!c.functionality) continue;
    // The buffer starts with a far pointer to a static table with one bit per supported mode. Mode
    // 0Eh is bit 6 of byte 1, since 0Eh = 8 + 6; modes 10h and 13h are bits 0 and 3 of byte 2.
    uint16_t off = peek16(0x2000, 0x10), seg = peek16(0x2000, 0x12);
    bool mode_0e = peek8(seg, uint16_t(off + 1)) & 0x40;
    bool mode_10 = peek8(seg, uint16_t(off + 2)) & 0x01;
    bool mode_13 = peek8(seg, uint16_t(off + 2)) & 0x08;
    bool vga = std::string(c.profile) == "vga";
    EXPECT_EQ(mode_0e, vga) << c.profile;
    EXPECT_EQ(mode_10, vga) << c.profile;
    EXPECT_TRUE(mode_13) << c.profile;
    EXPECT_EQ(peek8(0x2000, 0x10 + 4), 0x03) << c.profile;  // the current mode
  }
}

TEST(VideoBios, SuperVgaIdentification) {
  use_profile("video7");
  EXPECT_EQ(video_bios(0x6F00).bx, 0x5637);
  // The low seven bits count 256 KB units, so 2 is 512 KB and the smaller profile below gives 1.
  EXPECT_EQ(video_bios(0x6F07).ah() & 0x7F, 2);
  use_profile("video7-256k");
  EXPECT_EQ(video_bios(0x6F07).ah() & 0x7F, 1);
  use_profile("paradise");
  // With BH = 2 this is a query although AX looks like a mode set; the mode check after it proves
  // that no mode was changed.
  EXPECT_EQ(video_bios(0x007F, 0x0200).bx, 0x7F00);
  EXPECT_EQ(bda8(bda::kMode), 0x03);
  use_profile("orchid");
  EXPECT_EQ(video_bios(0x6F00).bx, 0);
}

TEST(VideoBios, PaletteServicesAndTheSaveArea) {
  use_profile("vga");
  // Sixteen palette registers followed by the border colour. The values at both ends of the
  // registers and in the border differ, so a shifted copy would be noticed.
  const uint8_t palette[17] = {0x3F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x15, 0x2A};
  write_block(0x2000, 0, palette, sizeof palette);
  Regs r;
  r.ax = 0x1002;
  r.es = 0x2000;
  r.dx = 0;
  int86(0x10, r);
  EXPECT_EQ(video_bios(0x1007, 0x000F).bh(), 0x15);
  EXPECT_EQ(video_bios(0x1008).bh(), 0x2A);
  // Bit 5 of the attribute address must be set again after loading, or the screen stays blank.
  EXPECT_EQ(in8(0x3C0) & 0x20, 0x20);  // the palette is shown again

  // A program points the save-pointer table at RAM with a palette save area.
  uint8_t table[28] = {};
  // The second far pointer of the table, bytes 4 to 7, is the palette save area: offset first,
  // then segment.
  table[4] = 0x00;
  table[5] = 0x01;
  table[6] = 0x00;
  table[7] = 0x30;  // 3000:0100h
  write_block(0x3000, 0, table, sizeof table);
  poke16(0x40, bda::kSavePointer, 0x0000);
  poke16(0x40, bda::kSavePointer + 2, 0x3000);
  // Repeats the 1002h call with the same register block, so it relies on AX, DX and ES surviving
  // the first call. Now the BIOS must also copy the 17 bytes to the save area.
  int86(0x10, r);
  uint8_t saved[17];
  read_block(0x3000, 0x100, saved, 17);
  EXPECT_EQ(std::vector<uint8_t>(saved, saved + 17), std::vector<uint8_t>(palette, palette + 17));

  video_bios(0x1003, 0x0000);
  EXPECT_EQ(video_bios(0x1007, 0x0010).bh() & 0x08, 0);  // intensity, not blink
  EXPECT_EQ(bda8(bda::kModeSelect) & 0x20, 0);

  // DH, CH and CL carry red, green and blue for DAC register 20h. Three different levels reveal
  // swapped components.
  video_bios(0x1010, 0x0020, 0x0102, 0x3F00);
  Regs d = video_bios(0x1015, 0x0020);
  EXPECT_EQ(d.dh(), 0x3F);
  EXPECT_EQ(d.ch(), 0x01);
  EXPECT_EQ(d.cl(), 0x02);

  video_bios(0x0004);
  video_bios(0x0B00, 0x0100);  // palette 0: green, red, brown, intense as the BIOS left it
  // Green is 2 and brown is 6; the extra 10h is the intensity bit that the mode set left on.
  EXPECT_EQ(video_bios(0x1007, 0x0001).bh(), 0x12);
  EXPECT_EQ(video_bios(0x1007, 0x0003).bh(), 0x16);
  video_bios(0x0B00, 0x0001);  // background blue
  EXPECT_EQ(video_bios(0x1007, 0x0000).bh(), 0x01);
}

TEST(VideoBios, CursorServices) {
  use_profile("vga");
  video_bios(0x0200, 0x0000, 0, 0x0510);  // row 5, column 16
  Regs r = video_bios(0x0300);
  EXPECT_EQ(r.dx, 0x0510);
  EXPECT_EQ(r.cx, 0x0607);
  out8(0x3D4, 0x0F);
  // The cursor address counts cells: 5 * 80 + 16 = 416 = 1A0h, so the low register holds A0h and
  // the high one 01h.
  EXPECT_EQ(in8(0x3D5), uint8_t(5 * 80 + 16));
  out8(0x3D4, 0x0E);
  EXPECT_EQ(in8(0x3D5), uint8_t((5 * 80 + 16) >> 8));
  bda::put8(machine().memory(), bda::kEgaInfo, uint8_t(bda8(bda::kEgaInfo) | 1));
  video_bios(0x0100, 0, 0x0607);
  out8(0x3D4, 0x0A);
  EXPECT_EQ(in8(0x3D5), 0x06);  // no emulation: the lines as given
}

TEST(SystemRom, IdentificationFontAndParameterTable) {
  struct Case {
    const char* profile;
    uint8_t machine_id;
    bool video_rom;
  };
  for (const Case& c : {Case{"vga", 0xF8, true}, Case{"mcga", 0xFA, false}, Case{"ega", 0xFC, true},
                        Case{"ega-cd", 0xFE, true}, Case{"video7", 0xFC, true}}) {
    use_profile(c.profile);
    EXPECT_EQ(peek8(0xF000, 0xFFFE), c.machine_id) << c.profile;
    EXPECT_EQ(peek16(0xC000, 0x1E) == 0x4249, c.video_rom) << c.profile;
    EXPECT_EQ(peek16(0x40, 0xA8) != 0, c.video_rom) << c.profile;
    poke8(0xF000, 0xFFFE, 0x00);  // ROM
    EXPECT_EQ(peek8(0xF000, 0xFFFE), c.machine_id);
  }
  // Interrupt vector 1Dh points to the CRTC parameter table and is not code. Its 16-byte sets are
  // 40-column text, 80-column text, graphics and monochrome, so graphics starts at offset 32.
  uint16_t off = peek16(0, 0x1D * 4), seg = peek16(0, 0x1D * 4 + 2);
  const uint8_t graphics[16] = {0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70,
                                0x02, 0x01, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(peek8(seg, uint16_t(off + 32 + i)), graphics[i]) << i;

  // Every printable character has a glyph of its own, lit within the cell.
  std::set<std::vector<uint8_t>> glyphs;
  for (int ch = 0x21; ch < 0x7F; ++ch) {
    std::vector<uint8_t> g(8);
    // Glyphs lie eight bytes apart in code order: 41h is at FA6Eh + 208h = FC76h.
    read_block(0xF000, uint16_t(0xFA6E + ch * 8), g.data(), 8);
    EXPECT_NE(g, std::vector<uint8_t>(8, 0)) << ch;
    glyphs.insert(g);
  }
  // The set drops duplicates, so reaching 94 entries proves that no two characters share a shape.
  EXPECT_EQ(glyphs.size(), size_t(0x7F - 0x21));
  std::vector<uint8_t> space(8);
  read_block(0xF000, uint16_t(0xFA6E + 0x20 * 8), space.data(), 8);
  EXPECT_EQ(space, std::vector<uint8_t>(8, 0));
}

}  // namespace
}  // namespace taviq::pc
