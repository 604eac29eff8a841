#pragma once
// Viewer arguments as the emulated DOS can take them.

#include <string>
#include <vector>

namespace taviq::host {

constexpr size_t kMaxTail = 126;  // DOS's command tail, after the length byte

// An argument DOS can take as it stands (an option, a relative 8.3 name or pattern,
// a name that does not exist) comes back as given. One that names an existing host
// file, or a pattern in an existing host directory, that DOS could not take as it is
// written (long, mixed case beyond 8.3, absolute, with blanks) comes back as the DOS
// path of that file or directory. A name without a '.' that names no host file but
// does with the ".pic" or ".gif" the viewer adds comes back as that file's DOS path;
// an absolute host path of a missing file comes back as a path on C:.
std::string dos_argument(const std::string& arg, const std::string& current_dir);

// The command tail for the arguments (" arg arg ..."). False with a message when it
// would not fit DOS's 126 characters; it is never cut.
bool command_tail(const std::vector<std::string>& args, const std::string& current_dir,
                  std::string& tail, std::string& error);

}  // namespace taviq::host
