#include "formats/reader_io.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/machine.h"

namespace taviq::rio {
namespace {

constexpr uint16_t kDataSegment = 0x0800;
constexpr uint16_t kHeapStart = 0x1000, kHeapEnd = 0x5000;
constexpr uint16_t kFarStart = 0x1000, kFarEnd = 0xA000;

std::map<uint16_t, uint16_t> near_blocks;  // data offset -> size
std::map<uint16_t, uint16_t> far_blocks;   // segment -> paragraphs
std::map<Stream, FILE*> files;
int last_error = 0;

template <class Map>
uint32_t first_fit(const Map& blocks, uint32_t start, uint32_t end, uint32_t n) {
  uint32_t at = start;
  for (auto [b, size] : blocks) {
    if (b >= at + n) break;
    at = b + size;
  }
  return at + n <= end ? at : 0;
}

}  // namespace

uint16_t near_alloc(uint16_t n) {
  n = uint16_t((n + 1) & ~1);
  uint32_t at = first_fit(near_blocks, kHeapStart, kHeapEnd, n);
  if (!at) return 0;
  near_blocks[uint16_t(at)] = n;
  return uint16_t(at);
}
uint16_t near_alloc_or_die(uint16_t n) {
  uint16_t p = near_alloc(n);
  if (!p) throw pc::ProgramExit{1};
  std::memset(near_bytes(p, n), 0, n);
  return p;
}
void near_free(uint16_t p) { near_blocks.erase(p); }
uint16_t near_resize(uint16_t p, uint16_t n) {
  uint16_t old = near_blocks[p];
  near_free(p);
  uint16_t q = near_alloc(n ? n : old);
  if (q && q != p) std::memmove(near_bytes(q, n), near_bytes(p, n), n);
  return q;
}
void near_release(uint16_t* var) {
  if (*var && *var != 0xFFFF) near_free(*var);
  *var = 0;
}
uint8_t* near_bytes(uint16_t p, uint16_t n) { return pc::host(kDataSegment, p, n); }
uint16_t near_offset(const void* host) {
  return uint16_t(static_cast<const uint8_t*>(host) - pc::host(kDataSegment, 0));
}

uint16_t far_alloc(uint16_t paragraphs) {
  uint32_t at = first_fit(far_blocks, kFarStart, kFarEnd, paragraphs + 1u);
  if (!at) return 0;
  far_blocks[uint16_t(at)] = uint16_t(paragraphs + 1);
  return uint16_t(at);
}
uint16_t far_alloc_or_die(uint16_t paragraphs) {
  uint16_t s = far_alloc(paragraphs);
  if (!s) throw pc::ProgramExit{1};
  return s;
}
uint16_t far_alloc_bytes(uint16_t bytes) { return far_alloc(uint16_t((bytes + 15) / 16)); }
uint16_t far_alloc_bytes_or_die(uint16_t bytes) {
  uint16_t s = far_alloc_bytes(bytes);
  if (!s) throw pc::ProgramExit{1};
  return s;
}
void far_free(uint16_t segment) { far_blocks.erase(segment); }
void far_release(uint16_t* var) {
  if (*var && *var != 0xFFFF) far_free(*var);
  *var = 0;
}
uint16_t far_resize_or_die(uint16_t segment, uint16_t paragraphs) {
  uint16_t old = uint16_t(far_blocks[segment] - 1);
  far_free(segment);
  uint16_t s = far_alloc(paragraphs);
  if (!s) throw pc::ProgramExit{1};
  uint32_t n = uint32_t(std::min(old, paragraphs)) * 16;
  if (s != segment && n) std::memmove(far_bytes(s, 0, n), far_bytes(segment, 0, n), n);
  return s;
}
uint16_t paragraphs_for(uint32_t bytes) { return uint16_t((bytes + 15) / 16); }
uint8_t* far_bytes(uint16_t segment, uint32_t offset, uint32_t n) {
  return pc::machine().memory().host((uint32_t(segment) << 4) + offset, n ? n : 1);
}

int read_exact(Stream s, void* dst, uint16_t n) {
  auto it = files.find(s);
  if (it == files.end()) return 1;
  return std::fread(dst, 1, n, it->second) == n ? 0 : 1;
}
int read_far(Stream s, uint16_t segment, uint16_t offset, uint16_t n) {
  return read_exact(s, far_bytes(segment, offset, n), n);
}
int read_far_count(Stream s, uint16_t segment, uint16_t offset, uint16_t n) {
  auto it = files.find(s);
  if (it == files.end()) return -1;
  return int(std::fread(far_bytes(segment, offset, n), 1, n, it->second));
}
int32_t seek(Stream s, int32_t offset, int origin) {
  auto it = files.find(s);
  if (it == files.end()) return -1;
  int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  if (std::fseek(it->second, offset, whence) != 0) return -1;
  return int32_t(std::ftell(it->second));
}
int take_io_error() {
  int e = last_error != 0 && last_error != 18;
  last_error = 0;
  return e;
}

std::string memory_state() {
  std::string s;
  for (auto [p, n] : near_blocks) s += "n" + std::to_string(p) + ":" + std::to_string(n) + " ";
  for (auto [p, n] : far_blocks) s += "f" + std::to_string(p) + ":" + std::to_string(n) + " ";
  return s;
}

Stream open_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  Stream s = 5;
  while (files.count(s)) ++s;
  files[s] = f;
  return s;
}
void close_file(Stream s) {
  auto it = files.find(s);
  if (it == files.end()) return;
  std::fclose(it->second);
  files.erase(it);
}
void reset() {
  near_blocks.clear();
  far_blocks.clear();
  for (auto& [s, f] : files) std::fclose(f);
  files.clear();
}

}  // namespace taviq::rio
