#include "tests/support/display_fixture.h"

#include "render/console.h"
#include "render/picture_draw.h"
#include "render/raster.h"
#include "tests/support/program_fixture.h"
#include "video/adapter_detect.h"
#include "video/display_state.h"
#include "video/palette.h"

namespace taviq::test {

void ProfileDisplayTest::start(const std::string& profile) {
  flat_.reset();
  // A program that has started and ended leaves its data segment, near heap and far
  // blocks in place: the display code then runs as it would inside it.
  test::run_program([] {}, test::RunOptions().profile(profile));
  for (uint16_t port : {0x3BA, 0x3DA}) {
    if (pc::in8(port) == 0xFF && pc::in8(port) == 0xFF) {
      auto status = std::make_shared<TogglingStatus>();
      pc::machine().own(status);
      pc::machine().attach(port, port, status.get());
    }
  }
  detect_adapters();
}

void ProfileDisplayTest::bare_flags() { adapter_flags = AdapterFlags{}; }

void ProfileDisplayTest::TearDown() {
  pc::machine().set_tracing(false);
  pc::install_machine(nullptr);
}

FlatScreen& ProfileDisplayTest::flat_screen() {
  if (!flat_) {
    flat_ = std::make_shared<FlatScreen>();
    pc::machine().own(flat_);
    pc::machine().memory().map_device(pc::kVideoWindowStart, pc::kVideoWindowEnd, flat_.get());
  }
  return *flat_;
}

}  // namespace taviq::test
