#pragma once
// Running the built taviq executable as a person would, in a directory of its own.

#include <string>
#include <vector>

namespace taviq::test {

struct ProcessResult {
  int code = -1;    // exit status, -1 when it did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs TAVIQ_BINARY with the arguments in `directory`.
ProcessResult run_taviq(const std::string& directory, const std::vector<std::string>& arguments);

}  // namespace taviq::test
