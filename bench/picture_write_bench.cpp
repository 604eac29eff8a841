// Writing speed of the three writers: a picture made by ImageMagick is loaded once, then
// written again and again as GIF, PIC and PCX through the run-time's streams. Reports
// pixels per second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/bench_files.h"
#include "core/picture.h"
#include "core/startup.h"
#include "formats/picture_reader.h"
#include "formats/picture_writer.h"
#include "platform/boot.h"
#include "platform/machine.h"
#include "runtime/streams.h"

namespace {

using namespace taviq;

const BenchFile kFiles[] = {
    {"plas640.gif", "-size 640x480 -seed 7 plasma:fractal -colors 256"},
    {"noise320.gif", "-size 320x200 -seed 3 xc: +noise Random -colors 256"},
};

std::string bench_dir() {
  static const std::string dir = make_bench_files("taviq-write-bench", kFiles);
  return dir;
}

void BM_Write(benchmark::State& state, const BenchFile* f, Writer writer) {
  Stream in = stream_open(f->name, "rb");
  Picture* p = in ? read_picture(in) : nullptr;
  if (in) stream_close(in);
  if (!p) {
    state.SkipWithError("cannot load the picture");
    return;
  }
  long pixels = 0;
  for (auto _ : state) {
    Stream out = stream_open("out.tmp", "wb");
    if (writer(out, p) != write_ok) state.SkipWithError("write failed");
    stream_close(out);
    pixels += long(p->width) * p->height;
  }
  state.counters["pixels/s"] = benchmark::Counter(double(pixels), benchmark::Counter::kIsRate);
  picture_free(&p);
}

int g_argc;
char** g_argv;

int run_benchmarks(int, uint16_t*) {
  picture_alloc_fatal = false;
  benchmark::Initialize(&g_argc, g_argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  g_argc = argc;
  g_argv = argv;
  const struct {
    const char* name;
    taviq::Writer writer;
  } writers[] = {{"gif", write_gif}, {"pic", write_pic}, {"pcx", write_pcx}};
  for (const auto& f : kFiles)
    for (const auto& w : writers)
      benchmark::RegisterBenchmark((std::string(w.name) + "/" + f.name).c_str(), BM_Write, &f,
                                   w.writer);
  pc::BootOptions options;
  options.current_dir = bench_dir();
  std::string error;
  if (!pc::boot_machine(options, &error)) {
    std::fprintf(stderr, "cannot boot the emulated PC: %s\n", error.c_str());
    return 1;
  }
  return run_program(run_benchmarks);
}
