#pragma once
// Thin wrappers around the DOS and BIOS calls the program makes elsewhere.

#include <cstdint>

#include "platform/pc.h"

namespace taviq {

// What a directory search finds, at offset 15h of the search area.
struct [[gnu::packed]] FindRecord {
  uint8_t attribute;
  uint16_t time;
  uint16_t date;
  uint32_t size;
  char name[13];  // upper case, NUL-terminated
};
static_assert(sizeof(FindRecord) == 22);

// The FindRecord of the next match, or null with last_error set (18: no more files).
FindRecord* find_first(const char* pattern, uint16_t attributes);
FindRecord* find_next();

// Interrupt 21h with AH = function, DX = value in the data segment; returns AX.
uint16_t dos_call(uint8_t function, uint16_t dx);

uint8_t bios_video_mode();  // 40h:49h without bit 7
pc::Regs bios_video_call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);

struct BiosCursor {
  uint8_t column;
  uint8_t row;
  uint8_t end_line;
  uint8_t start_line;
};
BiosCursor bios_cursor_read(uint8_t page);
void bios_cursor_shape(uint8_t start_line, uint8_t end_line);
void bios_cursor_position(uint8_t page, uint8_t row, uint8_t column);

}  // namespace taviq
