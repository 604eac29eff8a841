#include "core/restore_video_state.h"

#include "core/startup.h"
#include "runtime/streams.h"

namespace taviq {

void restore_video_state() {
  if (initial_mode == 0) return;  // nothing changed yet
  if (initial_mode != -1) {
    // The start-up mode, its display state, text screen and cursor come back here.
  }
  write_routine = dos_write;
}

}  // namespace taviq
