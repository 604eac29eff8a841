#include "video/adapter_detect.h"

#include <gtest/gtest.h>

#include "platform/machine.h"
#include "runtime/data_segment.h"
#include "tests/support/program_fixture.h"

namespace taviq {
namespace {

using Names = std::vector<std::string>;

// Detection runs in the viewer, inside a started program on the profile's machine.
void run_on(const std::string& profile, std::function<void()> body) {
  EXPECT_EQ(test::run_program(std::move(body), test::RunOptions().profile(profile)), 0) << profile;
}

std::vector<std::string> detect_on(const std::string& profile) {
  run_on(profile, [] { detect_adapters(); });
  return adapter_flag_names();
}

TEST(AdapterDetect, EveryProfileAnswersItsOwnProbes) {
  struct Case {
    const char* profile;
    Names flags;
  };
  const Case cases[] = {
      {"video7",
       {"colour_adapter", "ega_colour", "enhanced_colour", "video7", "svga_512k", "vga_analog",
        "ps2", "cpu_386"}},
      {"video7-256k",
       {"colour_adapter", "ega_colour", "enhanced_colour", "video7", "vga_analog", "ps2",
        "cpu_386"}},
      {"paradise",
       {"colour_adapter", "ega_colour", "enhanced_colour", "paradise", "svga_512k", "vga_analog",
        "ps2", "cpu_386"}},
      {"paradise-256k",
       {"colour_adapter", "ega_colour", "enhanced_colour", "paradise", "vga_analog", "ps2",
        "cpu_386"}},
      {"orchid",
       {"colour_adapter", "ega_colour", "enhanced_colour", "orchid_genoa", "svga_512k",
        "vga_analog", "ps2", "cpu_386"}},
      {"svga-ext",
       {"colour_adapter", "ega_colour", "enhanced_colour", "seq_ext_chip", "vga_analog", "ps2",
        "cpu_386"}},
      {"vga", {"colour_adapter", "ega_colour", "enhanced_colour", "vga_analog", "ps2", "cpu_386"}},
      {"mcga", {"colour_adapter", "vga_analog", "ps2", "cpu_8086"}},
      {"ega", {"colour_adapter", "ega_colour", "enhanced_colour"}},
      {"ega-64k", {"colour_adapter", "ega_colour", "ega_64k", "enhanced_colour"}},
      {"ega-cd", {"colour_adapter", "ega_colour", "cpu_8086"}},
      {"ega-mono", {"mono_active", "mono_adapter", "ega_mono"}},
      // B800:4000h mirrors the first 16 KB of a plain CGA; the 32 KB boards answer there.
      {"cga", {"colour_adapter", "cpu_8086"}},
      {"pcjr", {"colour_adapter", "pcjr", "cpu_8086"}},
      {"tandy", {"colour_adapter", "tandy", "colour_32k", "cpu_8086"}},
      {"plantronics", {"colour_adapter", "colour_32k", "cpu_8086"}},
      {"stb", {"colour_adapter", "colour_32k", "cpu_8086"}},
      {"att6300", {"colour_adapter", "colour_32k", "cpu_8086"}},
      // The memory test is skipped on a Toshiba, whose 80286 sets no processor flag.
      {"toshiba", {"colour_adapter", "toshiba"}},
      // Both cards answer; the Hercules card's second page stays off the CGA's memory,
      // so B800:4000h still mirrors B800:0000h.
      {"cga-hercules", {"colour_adapter", "mono_adapter", "hercules", "cpu_8086"}},
  };
  for (const Case& c : cases) {
    Names got = detect_on(c.profile);
    Names want = c.flags;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << c.profile;
  }
}

// The BIOS calls of the probes, in order, on each kind of card.
TEST(AdapterDetect, BiosProbesComeInTheirOrder) {
  struct Case {
    const char* profile;
    std::vector<uint16_t> calls;  // AX of each interrupt 10h
  };
  const Case cases[] = {
      {"video7", {0x1B00, 0x1A00, 0x6F00, 0x6F07}},
      {"vga", {0x1B00, 0x1A00, 0x6F00}},
      {"paradise", {0x1B00, 0x1A00, 0x6F00, 0x007F}},
      {"ega", {0x1B00}},
  };
  for (const Case& c : cases) {
    run_on(c.profile, [] {
      pc::machine().set_tracing(true);
      detect_adapters();
      pc::machine().set_tracing(false);
    });
    std::vector<uint16_t> calls;
    for (const pc::TraceEvent& e : pc::machine().trace())
      if (e.kind == pc::TraceEvent::Kind::Interrupt && e.vector == 0x10) calls.push_back(e.regs.ax);
    EXPECT_EQ(calls, c.calls) << c.profile;
  }
}

TEST(AdapterDetect, ActiveDisplayFollowsTheEquipmentByte) {
  detect_on("ega-mono");
  EXPECT_EQ(adapter_flags.status_port, 0x3BA);
  EXPECT_EQ(adapter_flags.retrace_mask, 0);  // an EGA's mono side has no Hercules sync bit

  // A Hercules card next to a CGA: the colour side at start, the sync bit once the
  // monochrome side is made active.
  detect_on("cga-hercules");
  EXPECT_EQ(adapter_flags.mono_active, 0);
  EXPECT_EQ(adapter_flags.status_port, 0x3DA);
  use_mono_adapter();
  EXPECT_EQ(adapter_flags.status_port, 0x3BA);
  EXPECT_EQ(adapter_flags.retrace_mask, 0x80);

  detect_on("vga");
  EXPECT_EQ(adapter_flags.status_port, 0x3DA);
  EXPECT_EQ(adapter_flags.retrace_mask, 0x08);
  // A second call probes nothing but re-reads the equipment byte.
  pc::poke8(0x40, 0x10, uint8_t(pc::peek8(0x40, 0x10) | 0x30));
  pc::machine().clear_trace();
  pc::machine().set_tracing(true);
  detect_adapters();
  pc::machine().set_tracing(false);
  EXPECT_TRUE(pc::machine().trace().empty());
  EXPECT_EQ(adapter_flags.mono_active, 1);
  EXPECT_EQ(adapter_flags.status_port, 0x3BA);
  EXPECT_EQ(adapter_flags.colour_adapter, 1);  // flags are never cleared

  use_colour_adapter();
  EXPECT_EQ(adapter_flags.mono_active, 0);
  EXPECT_EQ(pc::peek8(0x40, 0x10) & 0x30, 0x20);
  use_mono_adapter();
  EXPECT_EQ(pc::peek8(0x40, 0x10) & 0x30, 0x30);
  EXPECT_EQ(adapter_flags.retrace_mask, 0);
}

TEST(AdapterDetect, ProbesLeaveMemoryAndRegistersAsTheyWere) {
  run_on("video7", [] {
    pc::poke16(0xB800, 0, 0x4F41);
    pc::out8(0x3D4, 0x0C);
    pc::out8(0x3D5, 0x03);
    uint16_t stack = data_segment_state.stack_pointer;
    detect_adapters();
    EXPECT_EQ(pc::peek16(0xB800, 0), 0x4F41);
    pc::out8(0x3D4, 0x0C);
    EXPECT_EQ(pc::in8(0x3D5), 0x03);
    EXPECT_EQ(data_segment_state.stack_pointer, stack);
  });
}

TEST(AdapterDetect, WaitRetraceReturnsAtTheStartOfARetrace) {
  detect_on("ega");
  int retraces = 0;
  pc::machine().on_retrace_poll = [&] { ++retraces; };
  wait_retrace();
  EXPECT_NE(pc::in8(0x3DA) & 0x08, 0);  // still inside the retrace just begun
  wait_retrace();
  EXPECT_EQ(retraces, 2);
}

}  // namespace
}  // namespace taviq
