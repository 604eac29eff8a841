#include "tests/support/run_binary.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/temp_dir.h"

namespace taviq::test {

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

BinaryResult run_taviq(const std::vector<std::string>& args, const std::string& directory,
                       size_t file_size_limit) {
  RunSettings settings;
  settings.directory = directory;
  settings.file_size_limit = file_size_limit;
  return run_taviq(args, settings);
}

BinaryResult run_taviq(const std::vector<std::string>& args, const RunSettings& settings) {
  const std::string& directory = settings.directory;
  const size_t file_size_limit = settings.file_size_limit;
  TempDir capture;
  std::string out_path = capture.file("out"), err_path = capture.file("err");
  std::vector<char*> argv;
  std::string binary = TAVIQ_BINARY;
  argv.push_back(binary.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  BinaryResult result;
  pid_t pid = ::fork();
  if (pid == 0) {
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int in = ::open("/dev/null", O_RDONLY);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::dup2(in, 0);
    if (!directory.empty() && ::chdir(directory.c_str()) != 0) ::_exit(126);
    // End-to-end runs are headless whatever display the tests themselves have.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    for (const auto& [name, value] : settings.env) ::setenv(name.c_str(), value.c_str(), 1);
    // The alarm outlives exec: a run that hangs is killed by it.
    if (settings.timeout_seconds) ::alarm(settings.timeout_seconds);
    if (file_size_limit) {
      rlimit limit{file_size_limit, file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execv(binary.c_str(), argv.data());
    ::_exit(127);
  }
  if (pid > 0 && settings.while_running) settings.while_running(pid);
  int status = 0;
  if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.timed_out = result.signal == SIGALRM;
  result.out = slurp(out_path);
  result.err = slurp(err_path);
  return result;
}

}  // namespace taviq::test
