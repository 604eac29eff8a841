#pragma once
// Running the built taviq executable, as a user would, for end-to-end tests.

#include <string>
#include <vector>

namespace taviq::test {

struct BinaryResult {
  int code = -1;  // exit status; -1 if it did not exit normally
  std::string out;
  std::string err;
};

// Runs TAVIQ_BINARY with the arguments in `directory` (empty: the current one), with
// files it writes limited to `file_size_limit` bytes when that is not 0.
BinaryResult run_taviq(const std::vector<std::string>& args, const std::string& directory = "",
                       size_t file_size_limit = 0);

}  // namespace taviq::test
