#pragma once

namespace taviq {

// Gives the user back the screen of the start and sends output to DOS again; run
// before every message that ends the program. Safe to call more than once.
void restore_video_state();

}  // namespace taviq
