#pragma once
// The way into the viewer for the executable that carries it: with DOS and the program
// loaded on the current PC, the host sets up the start-up screen and starts the run.

#include <string>
#include <vector>

namespace taviq {

// Makes the text screen the program starts on `lines` high: 25, or 43 on an EGA and 50
// on a VGA with the 8x8 font. False when this PC's screen cannot have them.
bool set_start_lines(unsigned lines);

// Runs the program from its entry point to its end; the return code.
int run_viewer();

// Runs only the program's adapter detection; the return code, and in `flags` the names
// of the flags it set.
int run_adapter_detection(std::vector<std::string>* flags);

// Every global of the program back to the state of a fresh run. A run starts with it.
void reset_program_state();

}  // namespace taviq
