#pragma once
// Private parts of the emulated DOS shared by its source files.

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos.h"

namespace taviq::pc {

// An entry of DOS's system file table: a device or an open host file.
struct Dos::SystemFile {
  enum class Kind { Console, Null, Disk };
  Kind kind = Kind::Null;
  int fd = -1;
  uint8_t access = 2;  // 0 read, 1 write, 2 both
  uint32_t position = 0;
  int refs = 0;  // job file table entries pointing here
  // A file being written: it is written under a temporary name beside where it goes,
  // and takes its place only when it is closed whole.
  std::string temp_path, final_path;
  bool replaces = false;  // final_path is there already: rename over it, else link beside
  int error = 0;          // errno of the first write that failed; nothing is put in place
  // Bytes read ahead from ahead_at for small reads (read-only handles), valid while no
  // write has happened since ahead_generation.
  std::unique_ptr<uint8_t[]> ahead;
  uint32_t ahead_size = 0;  // bytes held
  uint32_t ahead_at = 0;
  uint32_t ahead_generation = 0;
  bool ahead_filled = false;

  // The temporary file is renamed or removed: no longer DOS's to clean up.
  void forget_temp() {
    temp_file_gone(temp_path.c_str());
    temp_path.clear();
  }
  ~SystemFile() {
    if (fd >= 0) ::close(fd);
    if (!temp_path.empty()) {
      ::unlink(temp_path.c_str());
      forget_temp();
    }
  }
};

// A directory search: the directory as it was listed by function 4Eh, walked on by 4Fh.
struct Dos::Search {
  std::vector<HostEntry> entries;
  std::string pattern;  // 11 characters
  uint8_t attributes = 0;
  uint32_t generation = 0;
};

// Offsets in the program segment prefix.
constexpr uint16_t kPspTopOfMemory = 0x02;
constexpr uint16_t kPspParent = 0x16;
constexpr uint16_t kPspJft = 0x18;
constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint16_t kPspJftSize = 0x32;
constexpr uint16_t kPspJftPointer = 0x34;
constexpr uint16_t kPspTail = 0x80;

// The reserved first part of the disk transfer area, where a search keeps its place.
constexpr uint16_t kDtaDrive = 0x00;
constexpr uint16_t kDtaPattern = 0x01;
constexpr uint16_t kDtaSearchAttr = 0x0C;
constexpr uint16_t kDtaNextEntry = 0x0D;
constexpr uint16_t kDtaSlot = 0x0F;
constexpr uint16_t kDtaGeneration = 0x11;
constexpr uint16_t kDtaAttribute = 0x15;
constexpr uint16_t kDtaTime = 0x16;
constexpr uint16_t kDtaDate = 0x18;
constexpr uint16_t kDtaSize = 0x1A;
constexpr uint16_t kDtaName = 0x1E;

constexpr size_t kSearchSlots = 16;
constexpr size_t kMaxPath = 128;

}  // namespace taviq::pc
