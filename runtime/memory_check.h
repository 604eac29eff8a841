#pragma once
// Checked memory for the running program: which bytes of conventional memory it may
// write (its static data, its stack, its live near-heap blocks and far blocks, its PSP
// and code, and DOS's and the BIOS's memory below it), and checks that the near heap and
// the memory-control-block chain hold together.

#include <cstddef>
#include <cstdint>
#include <string>

namespace taviq {

// Hands the checker to the emulated PC; program_start calls it. It stays inert until the
// program's data segment and near heap are set up.
void install_memory_check();

// The check itself: a write of n bytes at a linear address. One the program may not make
// stops the run with a report naming the address and the nearest live block.
void check_program_write(uint32_t address, size_t n);

// Every block of the near heap from the static data to the break, each header sound and
// the free list in order; false with the reason otherwise.
bool near_heap_intact(std::string* why);
// The memory-control-block chain from the program's own block to the last one, each
// block of type 'M' or 'Z' and the last one ending at the top of memory.
bool mcb_chain_intact(std::string* why);

// The near heap's break and free list and the whole memory-control-block chain from the
// first block the program found, as text: equal texts, equal layouts.
std::string memory_layout();

}  // namespace taviq
