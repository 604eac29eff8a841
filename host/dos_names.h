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

// The file the emulated DOS opens under a DOS name, as the host knows it; empty when
// there is none.
std::string host_file_for(const std::string& dos_name);

// The name a person knows a picture by: its host file's name without the directory, or
// the last part of the DOS name for a file the host cannot name.
std::string picture_file_name(const std::string& dos_name);

}  // namespace taviq::host
