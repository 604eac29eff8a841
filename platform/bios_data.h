#pragma once
// The ROM BIOS's data area at 0040:0000h and the fixed places of the ROM, as the
// emulated BIOSes keep them.

#include <cstdint>

#include "platform/memory.h"

namespace taviq::pc::bda {

constexpr uint32_t kBase = 0x400;
constexpr uint8_t kEquipment = 0x10;   // bits 4-5: 01 40x25 colour, 10 80x25 colour, 11 mono
constexpr uint8_t kMemorySize = 0x13;  // conventional memory in KB (word)
constexpr uint8_t kMode = 0x49;
constexpr uint8_t kColumns = 0x4A;          // word
constexpr uint8_t kPageSize = 0x4C;         // word
constexpr uint8_t kPageStart = 0x4E;        // word
constexpr uint8_t kCursorPositions = 0x50;  // eight words, column low, row high
constexpr uint8_t kCursorShape = 0x60;      // word: end line low, start line high
constexpr uint8_t kActivePage = 0x62;
constexpr uint8_t kCrtcPort = 0x63;    // word
constexpr uint8_t kModeSelect = 0x65;  // CGA mode select register copy
constexpr uint8_t kPalette = 0x66;     // CGA colour select register copy
constexpr uint8_t kRowsMinus1 = 0x84;
constexpr uint8_t kCharHeight = 0x85;  // word
constexpr uint8_t kEgaInfo =
    0x87;  // bit 7 keep memory, 5-6 memory, 3 inactive, 1 mono, 0 no cursor emulation
constexpr uint8_t kEgaSwitches = 0x88;  // low nibble: switch settings
constexpr uint8_t kVgaFlags = 0x89;
constexpr uint8_t kSavePointer = 0xA8;  // far pointer

inline uint8_t get8(Memory& m, uint8_t off) { return m.read8(kBase + off); }
inline uint16_t get16(Memory& m, uint8_t off) { return m.read16(kBase + off); }
inline void put8(Memory& m, uint8_t off, uint8_t v) { m.write8(kBase + off, v); }
inline void put16(Memory& m, uint8_t off, uint16_t v) { m.write16(kBase + off, v); }

}  // namespace taviq::pc::bda

namespace taviq::pc::rom {

constexpr uint16_t kSystemSegment = 0xF000;
constexpr uint16_t kFontOffset = 0xFA6E;            // 8x8 font, characters 0-127
constexpr uint16_t kParameterTableOffset = 0xF0A4;  // CGA CRTC groups, through vector 1Dh
constexpr uint32_t kMachineId = 0xFFFFE;

constexpr uint16_t kVideoSegment = 0xC000;         // EGA and VGA BIOS ROM
constexpr uint16_t kFunctionalityOffset = 0x0100;  // static functionality table
constexpr uint16_t kSavePointerOffset = 0x0110;
constexpr uint16_t kModeTablesOffset = 0x0200;  // 64-byte records of modes 00h-13h

}  // namespace taviq::pc::rom
