#include "platform/cga_bios.h"

namespace taviq::pc {

ModeRecord CgaModeRow::record() const {
  ModeRecord r;
  r.number = number;
  r.columns = columns;
  r.page_size = page_size;
  r.mode_select = mode_select;
  r.colour_select = colour_select;
  return r;
}

void CgaFamilyBios::load_crtc(const CgaModeRow& row, const uint8_t (&own)[16]) {
  if (row.group < 3) crtc_.load_parameter_group(mem_, row.group);
  else crtc_.load(own);
}

namespace {

constexpr CgaModeRow kModes[] = {
    {0x00, 0, 0x2C, 0x30, 40, 0x0800}, {0x01, 0, 0x28, 0x30, 40, 0x0800},
    {0x02, 1, 0x2D, 0x30, 80, 0x1000}, {0x03, 1, 0x29, 0x30, 80, 0x1000},
    {0x04, 2, 0x2A, 0x30, 40, 0x4000}, {0x05, 2, 0x2E, 0x30, 40, 0x4000},
    {0x06, 2, 0x1E, 0x3F, 80, 0x4000},
};
// The 640x400 screen: 100 rows of four scan lines, each reaching one 8 KB bank.
constexpr CgaModeRow k400Lines = {0x40, 3, 0x1E, 0x3F, 80, 0x8000};
constexpr uint8_t k400LineCrtc[16] = {0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70,
                                      0x02, 0x03, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};

}  // namespace

CgaBios::CgaBios(Machine& machine, CgaAdapter& cga)
    : CgaFamilyBios(machine, cga.crtc()), cga_(cga) {}

std::optional<ModeRecord> CgaBios::set_mode(uint8_t number, bool clear) {
  const CgaModeRow* m = find_mode(kModes, number);
  const CgaBoard board = cga_.board();
  if ((number == 0x40 && board == CgaBoard::att6300) ||
      (number == 0x74 && board == CgaBoard::toshiba))
    m = &k400Lines;
  if (!m) return std::nullopt;

  cga_.set_mode_select(uint8_t(m->mode_select & ~CgaAdapter::kEnable));  // video off meanwhile
  load_crtc(*m, k400LineCrtc);
  const bool own_rom = cga_.four_hundred_lines();
  if (clear) cga_.fill(m->text() ? 0x0720 : 0x0000, own_rom ? cga_.memory_size() : 0x4000);
  cga_.set_mode_select(m->mode_select);
  cga_.set_colour_select(m->colour_select);

  ModeRecord r = m->record();
  r.number = number;
  return r;
}

}  // namespace taviq::pc
