#include "tests/support/screen_trace.h"

#include <algorithm>
#include <cstdio>

namespace taviq::test {

std::string describe(const pc::TraceEvent& e) {
  char text[96];
  using K = pc::TraceEvent::Kind;
  switch (e.kind) {
    case K::Out8:
      std::snprintf(text, sizeof text, "out %03X %02X", e.port, e.value);
      break;
    case K::Out16:
      std::snprintf(text, sizeof text, "outw %03X %04X", e.port, e.value);
      break;
    case K::In8:
      std::snprintf(text, sizeof text, "in %03X", e.port);
      break;
    case K::Interrupt:
      std::snprintf(text, sizeof text, "int %02X ax=%04X bx=%04X cx=%04X dx=%04X", e.vector,
                    e.regs.ax, e.regs.bx, e.regs.cx, e.regs.dx);
      break;
    case K::InterruptsOff:
      return "cli";
    case K::InterruptsOn:
      return "sti";
  }
  return text;
}

std::vector<std::string> trace_lines(const TraceFilter& filter) {
  std::vector<std::string> lines;
  using K = pc::TraceEvent::Kind;
  for (const auto& e : pc::machine().trace()) {
    if (e.kind == K::In8 && !filter.reads) continue;
    if ((e.kind == K::InterruptsOff || e.kind == K::InterruptsOn) && !filter.interrupts) continue;
    lines.push_back(describe(e));
  }
  return lines;
}

void start_trace() {
  pc::machine().clear_trace();
  pc::machine().set_tracing(true);
}

std::vector<int> writes_to(uint16_t port) {
  std::vector<int> values;
  for (const auto& e : pc::machine().trace())
    if (e.kind == pc::TraceEvent::Kind::Out8 && e.port == port) values.push_back(e.value);
  return values;
}

std::vector<std::string> lines_from(const std::vector<std::string>& lines, const std::string& from,
                                    size_t count) {
  auto it = std::find(lines.begin(), lines.end(), from);
  size_t n = std::min<size_t>(count, size_t(lines.end() - it));
  return std::vector<std::string>(it, it + ptrdiff_t(n));
}

}  // namespace taviq::test
