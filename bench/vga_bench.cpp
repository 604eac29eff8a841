// Full-screen redraws through the adapter's memory window, row by row as the viewer
// writes them, and the scan-out of a frame: both must keep pace with a held arrow key.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/machine.h"
#include "platform/profiles.h"
#include "platform/scanout.h"

namespace {

using namespace taviq::pc;

void boot(const char* profile, uint16_t ax, uint16_t bx = 0) {
  auto m = std::make_unique<Machine>(640, profile_cpu(profile));
  install_profile(*m, profile);
  install_machine(std::move(m));
  Regs r;
  r.ax = ax;
  r.bx = bx;
  int86(0x10, r);
}

void video7_bank(uint8_t v) {
  out16(0x3C4, 0xEA06);
  out16(0x3C4, uint16_t(0xF9 | ((v & 1) << 8)));
  out8(0x3C4, 0xF6);
  uint8_t f6 = in8(0x3C5);
  out8(0x3C5, uint8_t((f6 & 0xF0) | (v & 0x0C) | ((v & 0x0C) >> 2)));
  out8(0x3C2, uint8_t((in8(0x3CC) & ~0x20) | ((v & 2) << 4)));
}

// 640x480 in 16 colours: four planes of 480 rows of 80 bytes, one map mask per plane.
void BM_Redraw640x480x16(benchmark::State& state) {
  boot("vga", 0x0012);
  std::vector<uint8_t> row(80, 0x5A);
  for (auto _ : state) {
    for (int plane = 0; plane < 4; ++plane) {
      out16(0x3C4, uint16_t(0x02 | (1 << (8 + plane))));
      for (uint16_t y = 0; y < 480; ++y)
        write_block(0xA000, uint16_t(y * 80), row.data(), row.size());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 4 * 480 * 80);
}
BENCHMARK(BM_Redraw640x480x16)->Unit(benchmark::kMillisecond);

// The same with set/reset doing the colours (the per-byte logic path).
void BM_SetResetFill640x480(benchmark::State& state) {
  boot("vga", 0x0012);
  out16(0x3CE, 0x0F01);
  out16(0x3CE, 0x0900);
  std::vector<uint8_t> row(80, 0xFF);
  for (auto _ : state)
    for (uint16_t y = 0; y < 480; ++y)
      write_block(0xA000, uint16_t(y * 80), row.data(), row.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * 480 * 80);
}
BENCHMARK(BM_SetResetFill640x480)->Unit(benchmark::kMillisecond);

// 640x480 in 256 colours on the Video 7: 300 KB through 64 KB banks.
void BM_Redraw640x480x256Banked(benchmark::State& state) {
  boot("video7", 0x6F05, 0x0067);
  std::vector<uint8_t> row(640, 0x21);
  for (auto _ : state) {
    uint8_t bank = 0xFF;
    for (uint32_t y = 0; y < 480; ++y) {
      uint32_t at = y * 640;
      uint32_t done = 0;
      while (done < 640) {
        uint8_t b = uint8_t((at + done) >> 16);
        uint32_t off = (at + done) & 0xFFFF;
        uint32_t part = std::min<uint32_t>(640 - done, 0x10000 - off);
        if (b != bank) video7_bank(bank = b);
        write_block(0xA000, uint16_t(off), row.data() + done, part);
        done += part;
      }
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 640 * 480);
}
BENCHMARK(BM_Redraw640x480x256Banked)->Unit(benchmark::kMillisecond);

void BM_ScanOut(benchmark::State& state, const char* profile, uint16_t ax, uint16_t bx) {
  boot(profile, ax, bx);
  Frame f;
  for (auto _ : state) {
    scan_out(machine(), f);
    benchmark::DoNotOptimize(f.rgb.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * f.width * f.height);
}
BENCHMARK_CAPTURE(BM_ScanOut, text80x25, "vga", 0x0003, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanOut, vga320x200x256, "vga", 0x0013, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanOut, vga640x480x16, "vga", 0x0012, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanOut, video7_800x600x256, "video7", 0x6F05, 0x69)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScanOut, video7_1024x768x16, "video7", 0x6F05, 0x65)
    ->Unit(benchmark::kMillisecond);

// The CGA's 640x200 mode on the composite monitor, burst on: each line decoded as a signal.
void BM_ScanOutComposite(benchmark::State& state) {
  boot("cga", 0x0006);
  out8(0x3D8, 0x1A);
  for (uint16_t i = 0; i < 0x4000; ++i) poke8(0xB800, i, uint8_t(i * 37));
  machine().screens().monitor = ColourMonitor::composite;
  Frame f;
  for (auto _ : state) {
    scan_out(machine(), f);
    benchmark::DoNotOptimize(f.rgb.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * f.width * f.height);
}
BENCHMARK(BM_ScanOutComposite)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
