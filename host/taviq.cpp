// The executable's front end: host options, the choice of front end, and the run.
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/entry.h"
#include "host/display.h"
#include "host/dos_names.h"
#include "host/export.h"
#include "host/key_script.h"
#include "host/options.h"
#include "host/run.h"
#include "host/signals.h"
#include "host/snapshot.h"
#include "host/terminal.h"
#include "platform/boot.h"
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
  catch_ending_signals();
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

  RunSettings settings;
  for (const std::string& text : options.key_scripts)
    if (!parse_key_script(text, settings.script, error)) return refuse(error);

  const std::string cwd = current_directory();
  pc::BootOptions& boot = settings.boot;
  boot.profile = options.machine.empty() ? pc::profiles().front().name : options.machine;
  boot.memory_kb = options.memory_kb;
  pc::set_mono_phosphor(options.mono);
  boot.current_dir = cwd;
  settings.text_lines = options.text_lines;
  settings.snapshot = take_snapshot;
  if (!command_tail(options.viewer_args, cwd, boot.tail, error)) return refuse(error);
  Run run(std::move(settings));
  // Too little memory for the program ends the run as the program's own start does.
  if (!run.boot(&error))
    return error == pc::kNoMemoryMessage ? (std::printf("%s\r\n", error.c_str()), pc::kNoMemoryExit)
                                         : refuse(error);
  if (options.adapters) return print_adapters();

  // The front end: an export, the terminal, a window, or none.
  std::unique_ptr<FrontEnd> front_end;
  if (!options.export_dir.empty()) {
    if (!(front_end = Export::open(options.export_dir, &error))) return refuse(error);
  } else if (options.terminal) {
    if (!(front_end = open_terminal(&error))) return refuse(error);
  } else if (!options.headless) {
    std::string why;
    front_end = open_display({run.settings().boot.profile, options.slide_seconds}, &why);
    if (front_end) run.set_slide_seconds(options.slide_seconds);
    else std::fprintf(stderr, "taviq: %s; running headless\n", why.c_str());
  }
  if (!front_end) front_end = std::make_unique<Headless>();
  return run.execute(*front_end);
}

}  // namespace taviq::host
