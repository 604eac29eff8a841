#pragma once
// Benchmark pictures made afresh by ImageMagick in a folder of the host's temporary directory.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

struct BenchFile {
  const char* name;
  const char* command;  // ImageMagick arguments before the output name
};

// Writes every file into the folder and returns its path.
inline std::string make_bench_files(const char* folder, std::span<const BenchFile> files) {
  auto d = std::filesystem::temp_directory_path() / folder;
  std::filesystem::create_directories(d);
  for (const auto& f : files) {
    std::string cmd = std::string("convert ") + f.command + " " + (d / f.name).string();
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
  }
  return d.string();
}
