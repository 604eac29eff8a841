#pragma once
// What every display adapter is to the machine: a memory window (or several) it maps
// into the video area, the I/O ports it attaches, and a display the monitor scans out.
// Its side of the video BIOS is a VideoBiosPart (platform/video_bios.h).

#include <cstdint>

#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/scanout.h"

namespace taviq::pc {

class Adapter : public MemoryDevice, public PortDevice, public Display {
 public:
  // Attaches the adapter's ports and maps its memory windows into the machine.
  virtual void install() = 0;
};

// The status port's retrace bits as a program polling it sees them: every frame of
// kPollsPerFrame reads ends with kRetracePolls reads in the vertical retrace (bits 0
// and 3), and between them bit 0 (display not being drawn) toggles like the
// horizontal retrace. So every wait for either kind of retrace ends within a frame.
class RetraceStatus {
 public:
  static constexpr uint32_t kPollsPerFrame = 32;
  static constexpr uint32_t kRetracePolls = 6;

  // The next read of the status port's retrace bits (08h vertical, 01h either); the
  // host sees the screen at the start of each vertical retrace.
  uint8_t poll(Machine& machine) {
    uint32_t phase = polls_++ % kPollsPerFrame;
    constexpr uint32_t first = kPollsPerFrame - kRetracePolls;
    if (phase == first && machine.on_retrace_poll) machine.on_retrace_poll();
    return phase >= first ? 0x09 : uint8_t(phase & 1);
  }

 private:
  uint32_t polls_ = 0;
};

}  // namespace taviq::pc
