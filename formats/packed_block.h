#pragma once
// The run-length code of PIC packed blocks (also in packed BSAVE-style dumps) and of
// packed clip pictures, and the PCX scan-line code.

#include <cstdint>

namespace taviq {

// Packed block header: packed length (header included), unpacked length, run marker.
constexpr uint16_t packed_block_header = 5;

// Expands a packed block held in `held` bytes (tokens end at its packed length field or
// at the end of what is held, whichever comes first) into dst, storing at most `room`
// bytes and dropping the rest. Returns the block's unpacked length field.
uint16_t expand_block(const uint8_t* block, uint32_t held, uint8_t* dst, uint32_t room);

// Expands packed clip data (run marker first, then tokens) into `planes` planes of
// `plane_size` bytes each, `plane_stride` bytes apart; a run that fills a plane goes on
// in the next. Stops at the end of the data or of the last plane.
void expand_clip(const uint8_t* data, uint32_t size, uint8_t* plane0, uint32_t plane_size,
                 uint32_t plane_stride, uint16_t planes);

struct PcxLine {
  uint32_t used;       // input bytes taken
  uint32_t overshoot;  // bytes stored behind line_len by the last run
};

// Decodes PCX run-length code into `line`, which already holds `have` bytes, until it
// holds at least `line_len` bytes or the input is used up (then the rest of the line
// keeps what it held and the overshoot is 0). A run is never cut at the line end; its
// surplus (at most 62 bytes) lands behind line_len.
PcxLine pcx_decode_line(const uint8_t* in, uint32_t in_len, uint8_t* line, uint32_t have,
                        uint32_t line_len);

// Copies a decoded line's `planes` plane lines (`plane_line` bytes apart in `line`) into
// the picture's planes at `dst` (`plane_stride` bytes apart), `row_bytes` bytes each.
void pcx_store_line(const uint8_t* line, uint32_t plane_line, uint8_t* dst,
                    uint32_t plane_stride, uint32_t planes, uint32_t row_bytes);

}  // namespace taviq
