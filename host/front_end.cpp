#include "host/front_end.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "core/startup.h"
#include "host/dos_names.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/screen_text.h"
#include "host/snapshot.h"
#include "host/window.h"
#include "platform/boot.h"
#include "platform/dos.h"
#include "platform/keyboard_bios.h"
#include "platform/profiles.h"
#include "video/adapter_detect.h"

namespace taviq::host {

namespace {

int refuse(const std::string& message) {
  std::fprintf(stderr, "taviq: %s\n", message.c_str());
  return 1;
}

// --adapters: the viewer's detection run on the emulated machine, each set flag
// printed on a line of its own.
int print_adapters() {
  main_routine = [](int, uint16_t*) {
    detect_adapters();
    return 0;
  };
  int code = 0;
  try {
    program_start();
  } catch (const pc::ProgramExit& exit) {
    code = exit.code;
  }
  for (const std::string& name : adapter_flag_names()) std::printf("%s\n", name.c_str());
  std::fflush(stdout);
  return code;
}

// The 8x8 font gives an EGA's 350 lines 43 text rows and a VGA's 400 lines 50.
bool use_text_lines(unsigned lines, std::string& error) {
  if (lines == 25) return true;
  pc::Regs r;
  r.ax = 0x1112;
  pc::int86(0x10, r);
  if (pc::peek8(0x40, 0x84) + 1u == lines) return true;
  error = "the text screen of this machine cannot have " + std::to_string(lines) + " lines";
  return false;
}

std::string current_directory() {
  char buf[PATH_MAX];
  return ::getcwd(buf, sizeof buf) ? buf : "/";
}

}  // namespace

int run(int argc, char** argv) {
  // Past a file size limit a write then comes back short, as on a full disk,
  // instead of the signal ending the process.
  ::signal(SIGXFSZ, SIG_IGN);

  HostOptions options;
  std::string error;
  if (!parse_options(argc, argv, options, error)) return refuse(error);
  if (options.help) {
    std::fputs(usage_text().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::fputs(version_text().c_str(), stdout);
    return 0;
  }
  if (options.list_machines) {
    std::fputs(machines_text().c_str(), stdout);
    return 0;
  }

  std::vector<KeyToken> script;
  for (const std::string& text : options.key_scripts)
    if (!parse_key_script(text, script, error)) return refuse(error);

  std::string cwd = current_directory();
  pc::BootOptions boot;
  boot.profile = options.machine.empty() ? pc::profiles().front().name : options.machine;
  boot.memory_kb = options.memory_kb;
  boot.current_dir = cwd;
  if (!command_tail(options.viewer_args, cwd, boot.tail, error)) return refuse(error);
  if (!pc::boot_machine(boot, &error)) return refuse(error);
  if (!use_text_lines(options.text_lines, error)) return refuse(error);
  if (options.adapters) return print_adapters();

  // A file the run could not write leaves what was there; the run says so and ends
  // with code 1.
  bool lost_a_write = false;
  snapshot_hook = [&lost_a_write](const std::string& file) {
    if (!take_snapshot(pc::machine(), file)) lost_a_write = true;
  };
  pc::current_dos()->set_write_failed(
      [&lost_a_write](const std::string& path, const std::string& why) {
        std::fprintf(stderr, "taviq: cannot write %s: %s; the file is left as it was\n",
                     path.c_str(), why.c_str());
        lost_a_write = true;
      });
  std::unique_ptr<Window> window;
  if (!options.headless) {
    std::string why;
    window = Window::open(&why);
    if (!window) std::fprintf(stderr, "taviq: %s; running headless\n", why.c_str());
  }
  KeyFeeder* feeder = attach_key_feeder(pc::machine(), std::move(script), window == nullptr);
  if (window) window->attach(pc::machine(), feeder);
  // Headless, the text the program shows is printed whenever it waits for a key and
  // once more at its end.
  TextEcho echo;
  if (!window) {
    std::function<void()> feed = pc::machine().on_key_poll;
    pc::machine().on_key_poll = [feed, &echo] {
      if (pc::key_read_waiting()) echo.show();
      feed();
    };
  }

  int code = 0;
  try {
    program_start();
  } catch (const pc::ProgramExit& exit) {
    code = exit.code;
  }
  if (!window) echo.show();
  std::fflush(stdout);
  feeder->finish();
  pc::machine().on_key_poll = nullptr;  // the window and the echo go before the machine does
  pc::machine().on_retrace_poll = nullptr;
  snapshot_hook = nullptr;
  pc::current_dos()->set_write_failed(nullptr);
  return lost_a_write && code == 0 ? 1 : code;
}

}  // namespace taviq::host
