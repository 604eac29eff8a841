// The window module's entry point: the window behind the front end's Display.
#include "host/display.h"
#include "host/window.h"

namespace taviq::host {
namespace {

class WindowDisplay : public Display {
 public:
  explicit WindowDisplay(std::unique_ptr<Window> window) : window_(std::move(window)) {}
  void attach(pc::Machine& m, KeyFeeder* feeder) override { window_->attach(m, feeder); }
  void showing(const std::string& name) override { window_->showing(name); }
  void listing() override { window_->set_title(""); }

 private:
  std::unique_ptr<Window> window_;
};

}  // namespace
}  // namespace taviq::host

extern "C" [[gnu::visibility("default")]] taviq::host::Display* taviq_open_display(
    const taviq::host::DisplaySettings& settings, std::string* why) {
  std::unique_ptr<taviq::host::Window> window = taviq::host::Window::open(settings, why);
  return window ? new taviq::host::WindowDisplay(std::move(window)) : nullptr;
}
