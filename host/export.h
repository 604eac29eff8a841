#pragma once
// Front ends with no screen of their own. A headless run prints the text the program
// shows whenever it waits for a key; --export DIR is a headless run that writes every
// picture the viewer shows as a PNG file named after the picture's host file, and goes
// on to the next picture by itself.

#include <memory>
#include <string>

#include "host/front_end.h"
#include "host/screen_text.h"

namespace taviq::host {

class Headless : public FrontEnd {
 public:
  bool interactive() const override { return false; }
  void waiting_for_key() override { echo_.show(); }
  // The text it ended on, once more.
  void finished(pc::Machine&) override { echo_.show(); }

 private:
  TextEcho echo_;
};

class Export : public Headless {
 public:
  // Makes the directory (with its parents) and proves it can be written to. Null, with
  // the reason, when it cannot.
  static std::unique_ptr<Export> open(const std::string& dir, std::string* why);

  void picture_shown(pc::Machine& m, const std::string& name) override;
  // A picture refused is named and the others are still written.
  bool picture_refused(const std::string&, const std::string&) override { return true; }
  bool failed() const override { return failed_; }

 private:
  explicit Export(std::string dir) : dir_(std::move(dir)) {}

  std::string dir_;
  bool failed_ = false;
};

}  // namespace taviq::host
