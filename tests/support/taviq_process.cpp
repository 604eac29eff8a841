#include "tests/support/taviq_process.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace taviq::test {

namespace {

std::string quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

ProcessResult run_taviq(const std::string& directory, const std::vector<std::string>& arguments) {
  std::string command = "cd " + quoted(directory) + " && " + quoted(TAVIQ_BINARY);
  for (const std::string& a : arguments) command += " " + quoted(a);
  std::string out = directory + "/.taviq-stdout", err = directory + "/.taviq-stderr";
  command += " >" + quoted(out) + " 2>" + quoted(err) + " </dev/null";
  ProcessResult result;
  int status = std::system(command.c_str());
  if (WIFEXITED(status)) result.code = WEXITSTATUS(status);
  result.out = slurp(out);
  result.err = slurp(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return result;
}

}  // namespace taviq::test
