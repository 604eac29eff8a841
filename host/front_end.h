#pragma once
// The executable's front end: host options, the emulated machine, the run.

namespace taviq::host {

// Runs taviq with the process's arguments; returns the process exit status.
int run(int argc, char** argv);

}  // namespace taviq::host
