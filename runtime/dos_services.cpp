#include "runtime/dos_services.h"

#include "runtime/data_segment.h"
#include "runtime/streams.h"

namespace taviq {

namespace {

FindRecord* search(uint8_t function, const char* pattern, uint16_t attributes) {
  pc::Regs dta;
  dta.ax = 0x1A00;
  dta.ds = data_segment_state.data_segment;
  dta.dx = search_area();
  pc::int86(0x21, dta);

  std::optional<NearText> text;
  pc::Regs r;
  r.ax = uint16_t(function << 8);
  r.ds = data_segment_state.data_segment;
  if (pattern) {
    text.emplace(pattern);
    r.dx = text->offset();
  }
  r.cx = attributes;
  pc::int86(0x21, r);
  if (r.carry) {
    stream_state.last_error = r.ax;
    return nullptr;
  }
  return near_ptr<FindRecord>(uint16_t(search_area() + 0x15));
}

}  // namespace

FindRecord* find_first(const char* pattern, uint16_t attributes) {
  return search(0x4E, pattern, attributes);
}
FindRecord* find_next() { return search(0x4F, nullptr, 0); }

uint16_t dos_call(uint8_t function, uint16_t dx) {
  pc::Regs r;
  r.ax = uint16_t(function << 8);
  r.ds = data_segment_state.data_segment;
  r.dx = dx;
  pc::int86(0x21, r);
  return r.ax;
}

uint8_t bios_video_mode() { return pc::peek8(0x40, 0x49) & 0x7F; }

pc::Regs bios_video_call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
  pc::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  pc::int86(0x10, r);
  return r;
}

BiosCursor bios_cursor_read(uint8_t page) {
  pc::Regs r = bios_video_call(0x0300, uint16_t(page << 8), 0, 0);
  return {r.dl(), r.dh(), r.cl(), r.ch()};
}

void bios_cursor_shape(uint8_t start_line, uint8_t end_line) {
  bios_video_call(0x0100, 0, uint16_t((start_line << 8) | end_line), 0);
}

void bios_cursor_position(uint8_t page, uint8_t row, uint8_t column) {
  bios_video_call(0x0200, uint16_t(page << 8), 0, uint16_t((row << 8) | column));
}

}  // namespace taviq
