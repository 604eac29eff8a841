#pragma once
// Back to the state of a fresh run: every group of the viewer's globals.

namespace taviq {

void reset_program_state();

}  // namespace taviq
