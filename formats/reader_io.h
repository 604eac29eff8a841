#pragma once
// What the picture code asks of the run-time: near heap, far blocks and file streams,
// with the run-time's results (0 or null for failed allocations, 0/1 for exact
// transfers). Near pointers are offsets in the data segment; records there are reached
// through host pointers into emulated memory.

#include <cstdint>
#include <string>

namespace taviq {

using Stream = uint16_t;

namespace rio {

uint16_t near_alloc(uint16_t n);
uint16_t near_alloc_or_die(uint16_t n);
void near_free(uint16_t p);
uint16_t near_resize(uint16_t p, uint16_t n);
void near_release(uint16_t* var);
uint8_t* near_bytes(uint16_t p, uint16_t n = 1);
uint16_t near_offset(const void* host);

uint16_t far_alloc(uint16_t paragraphs);
uint16_t far_alloc_or_die(uint16_t paragraphs);
uint16_t far_alloc_bytes(uint16_t bytes);
uint16_t far_alloc_bytes_or_die(uint16_t bytes);
void far_free(uint16_t segment);
void far_release(uint16_t* var);
uint16_t far_resize_or_die(uint16_t segment, uint16_t paragraphs);
uint16_t paragraphs_for(uint32_t bytes);
// Host pointer to n bytes of conventional memory from segment:0 + offset.
uint8_t* far_bytes(uint16_t segment, uint32_t offset, uint32_t n);

int read_exact(Stream s, void* dst, uint16_t n);                         // 0 / 1
int read_far(Stream s, uint16_t segment, uint16_t offset, uint16_t n);   // 0 / 1
int read_far_count(Stream s, uint16_t segment, uint16_t offset, uint16_t n);  // n or -1
int32_t seek(Stream s, int32_t offset, int origin);                      // -1 on failure
int take_io_error();

// Everything the two allocators hold, for comparing before and after a load.
std::string memory_state();

}  // namespace rio
}  // namespace taviq

namespace taviq::rio {
// Opening and closing files, and a clean slate, for tests and tools.
Stream open_file(const std::string& path);
void close_file(Stream s);
void reset();
}  // namespace taviq::rio
