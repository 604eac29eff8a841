#include "host/front_end.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "core/entry.h"
#include "host/display.h"
#include "host/dos_names.h"
#include "host/export.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/screen_text.h"
#include "host/snapshot.h"
#include "host/terminal.h"
#include "platform/boot.h"
#include "platform/dos.h"
#include "platform/keyboard_bios.h"
#include "platform/profiles.h"

namespace taviq::host {

namespace {

int refuse(const std::string& message) {
  std::fprintf(stderr, "taviq: %s\n", message.c_str());
  return 1;
}

// --adapters: the viewer's detection run on the emulated machine, each set flag
// printed on a line of its own.
int print_adapters() {
  std::vector<std::string> flags;
  int code = run_adapter_detection(&flags);
  for (const std::string& name : flags) std::printf("%s\n", name.c_str());
  std::fflush(stdout);
  return code;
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
  // The tests run every taviq they start with the emulated memory checked.
  if (const char* check = std::getenv("TAVIQ_CHECK_MEMORY"); check && *check == '1')
    pc::set_memory_checking(true);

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
  boot.monitor = options.monitor;
  boot.border = options.border;
  boot.phosphor = options.mono;
  boot.current_dir = cwd;
  // The terminal shows the screen; what the program prints comes after it is given back.
  std::string printed;
  if (options.terminal) boot.output = [&printed](std::string_view text) { printed += text; };
  if (!command_tail(options.viewer_args, cwd, boot.tail, error)) return refuse(error);
  if (!pc::boot_machine(boot, &error)) return refuse(error);
  if (!set_start_lines(options.text_lines))
    return refuse("the text screen of this machine cannot have " +
                  std::to_string(options.text_lines) + " lines");
  if (options.adapters) return print_adapters();

  std::unique_ptr<Export> exporter;
  if (!options.export_dir.empty()) {
    exporter = Export::open(options.export_dir, &error);
    if (!exporter) return refuse(error);
    exporter->attach(pc::machine());
  }

  std::unique_ptr<TerminalScreen> terminal;
  if (options.terminal && !(terminal = open_terminal(&error))) return refuse(error);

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
  std::unique_ptr<Display> window;
  if (!options.headless && !exporter && !terminal) {
    std::string why;
    window = open_display({boot.profile, options.slide_seconds}, &why);
    if (!window) std::fprintf(stderr, "taviq: %s; running headless\n", why.c_str());
  }
  if (window) {
    viewer_hooks.picture_shown = [&window](const char* dos_name) {
      window->showing(picture_file_name(dos_name));
    };
    viewer_hooks.list_shown = [&window] { window->listing(); };
  }
  KeyFeeder* feeder = attach_key_feeder(pc::machine(), std::move(script), !window && !terminal);
  if (window) window->attach(pc::machine(), feeder);
  if (terminal) terminal->attach(pc::machine(), feeder);
  // Headless, the text the program shows is printed whenever it waits for a key and
  // once more at its end.
  const bool headless = !window && !terminal;
  TextEcho echo;
  if (headless) {
    std::function<void()> feed = pc::machine().on_key_poll;
    pc::machine().on_key_poll = [feed, &echo] {
      if (pc::key_read_waiting()) echo.show();
      feed();
    };
    pc::current_dos()->set_output([&echo](std::string_view text) {
      echo.show();  // what the program put on the screen itself comes first
      std::fwrite(text.data(), 1, text.size(), stdout);
      std::fflush(stdout);
    });
    pc::machine().on_console_shown = [&echo] { echo.seen(); };
  }

  int code = run_viewer();
  if (headless) echo.show();
  std::fflush(stdout);
  feeder->finish();
  // The window and the echo go before the machine does.
  if (window) {
    viewer_hooks.picture_shown = nullptr;
    viewer_hooks.list_shown = nullptr;
  }
  pc::machine().on_key_poll = nullptr;
  pc::machine().on_retrace_poll = nullptr;
  pc::machine().on_console_shown = nullptr;
  if (headless) pc::current_dos()->set_output(nullptr);
  if (terminal) {
    terminal->detach(pc::machine());
    terminal.reset();
    std::fputs(printed.c_str(), stdout);
  }
  snapshot_hook = nullptr;
  pc::current_dos()->set_write_failed(nullptr);
  if (exporter) code = exporter->result(code);
  return lost_a_write && code == 0 ? 1 : code;
}

}  // namespace taviq::host
