#pragma once
// Helpers for the display tests: the machine's trace as short text lines, so that a
// test can hold a register or BIOS sequence against the values it must have.

#include <string>
#include <vector>

#include "platform/machine.h"

namespace taviq::test {

// "out 3C4 02", "outw 3C4 0604", "in 3DA", "int 10 ax=0013 bx=0000 cx=0000 dx=0000",
// "cli", "sti".
std::string describe(const pc::TraceEvent& e);

struct TraceFilter {
  bool reads = false;      // keep port reads
  bool interrupts = true;  // keep cli/sti
};

std::vector<std::string> trace_lines(const TraceFilter& filter = {});

// Starts recording afresh.
void start_trace();

// Port writes to one port, in order.
std::vector<int> writes_to(uint16_t port);

// The trace lines from the first one equal to `from`, `count` of them (fewer at the end).
std::vector<std::string> lines_from(const std::vector<std::string>& lines, const std::string& from,
                                    size_t count);

}  // namespace taviq::test
