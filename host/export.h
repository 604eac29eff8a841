#pragma once
// --export DIR: a headless run that writes every picture the viewer shows as a PNG file
// named after the picture's host file, and goes on to the next picture by itself.

#include <memory>
#include <string>

#include "platform/machine.h"
#include "platform/scanout.h"

namespace taviq::host {

class Export {
 public:
  // Makes the directory (with its parents) and proves it can be written to. Null, with
  // the reason, when it cannot.
  static std::unique_ptr<Export> open(const std::string& dir, std::string* why);
  ~Export();
  Export(const Export&) = delete;
  Export& operator=(const Export&) = delete;

  // Takes the viewer's pictures as it shows and refuses them on the machine.
  void attach(pc::Machine& m);

  // The return code of the run: 1 when a picture was refused or could not be written.
  int result(int program_code) const;

 private:
  explicit Export(std::string dir) : dir_(std::move(dir)) {}
  void shown(pc::Machine& m, const char* dos_name);
  bool refused(const char* name, const char* reason);

  std::string dir_;
  bool failed_ = false;
};

// The file the emulated DOS opens under a DOS name, as the host knows it; empty when
// there is none.
std::string host_file_for(const std::string& dos_name);

// The name a person knows a picture by: its host file's name without the directory, or
// the last part of the DOS name for a file the host cannot name.
std::string picture_file_name(const std::string& dos_name);

}  // namespace taviq::host
