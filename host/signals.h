#pragma once
// Every way out that can still run code leaves things as they were: a signal whose
// default action ends the process first runs the registered cleanups (temporary files
// removed, the terminal given back), then ends the process as that signal would.
// SIGXFSZ stays ignored (a write past a size limit then fails as on a full disk), and
// SIGTSTP/SIGCONT are left to whoever stops and resumes.

#include <string>

namespace taviq::host {

// Catches every ending signal; harmless to call again. The emulated DOS's temporary
// files are tracked from then on.
void catch_ending_signals();

// A cleanup for a signal that ends the process: async-signal-safe, harmless when run
// twice. At most a few are held; adding one that is there changes nothing.
using SignalCleanup = void (*)();
void add_signal_cleanup(SignalCleanup cleanup);
void remove_signal_cleanup(SignalCleanup cleanup);

// A temporary file to remove when a signal ends the process, until it is renamed into
// place or removed. With TAVIQ_TEST_HOLD_WRITES=SECONDS in the environment (for the
// tests), the run then waits that long, holding the file half written.
void track_temp_file(const char* path);
void untrack_temp_file(const char* path);

}  // namespace taviq::host
