#include "host/modules.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace taviq::host {

namespace {

std::string executable_dir() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, size_t(n));
  return path.substr(0, path.find_last_of('/'));
}

}  // namespace

void* module_entry(const char* file, const char* symbol, const char* what, std::string* why) {
  const std::string dir = executable_dir();
  std::string errors;
  void* module = nullptr;
  for (const std::string& path : {dir + "/" + file, dir + "/../lib/taviq/" + file}) {
    module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module) break;
    if (const char* e = ::dlerror()) errors += std::string(errors.empty() ? "" : "; ") + e;
  }
  if (!module) {
    if (why) *why = "cannot load " + std::string(what) + ": " + errors;
    return nullptr;
  }
  void* entry = ::dlsym(module, symbol);
  if (!entry && why) *why = std::string(what) + " has no entry point";
  return entry;
}

}  // namespace taviq::host
