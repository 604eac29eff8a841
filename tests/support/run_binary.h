#pragma once
// Running the built taviq executable, as a user would, for end-to-end tests.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace taviq::test {

struct BinaryResult {
  int code = -1;  // exit status; -1 if it did not exit normally
  std::string out;
  std::string err;
  bool timed_out = false;
  int signal = 0;  // the signal that ended it, if one did
};

// How a run is set up beyond its arguments.
struct RunSettings {
  std::string directory;       // empty: the current one
  size_t file_size_limit = 0;  // bytes the run may write to a file; 0: no limit
  // Environment variables set for the run (end-to-end runs otherwise have no display).
  std::vector<std::pair<std::string, std::string>> env;
  unsigned timeout_seconds = 0;  // the run is killed after that long; 0: never
  // Called with the run's process id while it runs, before it is waited for.
  std::function<void(int pid)> while_running;
};

BinaryResult run_taviq(const std::vector<std::string>& args, const RunSettings& settings);

// Runs TAVIQ_BINARY with the arguments in `directory` (empty: the current one), with
// files it writes limited to `file_size_limit` bytes when that is not 0.
BinaryResult run_taviq(const std::vector<std::string>& args, const std::string& directory = "",
                       size_t file_size_limit = 0);

}  // namespace taviq::test
