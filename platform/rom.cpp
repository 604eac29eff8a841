#include "platform/rom.h"

#include "platform/bios_data.h"
#include "platform/fonts.h"

namespace taviq::pc {

namespace {

// The CRT controller values of the colour adapter's modes (40 and 80 column text,
// graphics) and of the monochrome adapter, then the page sizes, columns and mode
// select values by mode: the table programs find through vector 1Dh.
constexpr uint8_t kParameterTable[] = {
    0x38, 0x28, 0x2D, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07, 0x00, 0x00, 0x00,
    0x00, 0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07, 0x00, 0x00,
    0x00, 0x00, 0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70, 0x02, 0x01, 0x06, 0x07, 0x00,
    0x00, 0x00, 0x00, 0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x10, 0x00, 0x40, 0x00, 0x40, 0x28, 0x28, 0x50,
    0x50, 0x28, 0x28, 0x50, 0x50, 0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29,
};

void set_vector(Memory& m, uint8_t vector, uint16_t segment, uint16_t offset) {
  m.write16(uint32_t(vector) * 4, offset);
  m.write16(uint32_t(vector) * 4 + 2, segment);
}

}  // namespace

void write_system_rom(Machine& machine, uint8_t machine_id) {
  Memory& m = machine.memory();
  // The first half of the 8-line character set; the rest is left to vector 1Fh.
  m.rom_write(linear(rom::kSystemSegment, rom::kFontOffset), cp437_glyph(8, 0), 128 * 8);
  m.rom_write(linear(rom::kSystemSegment, rom::kParameterTableOffset), kParameterTable,
              sizeof kParameterTable);
  m.rom_write8(rom::kMachineId, machine_id);
  set_vector(m, 0x1D, rom::kSystemSegment, rom::kParameterTableOffset);
  set_vector(m, 0x1F, 0, 0);  // no upper half of the graphics character set
  set_vector(m, 0x43, rom::kSystemSegment, rom::kFontOffset);
}

}  // namespace taviq::pc
