#pragma once
// A fresh emulated PC of a machine profile, a started program (its data segment, near
// heap and far blocks in place) and fresh viewer display state, for each display test.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace taviq::test {

// Plain bytes behind the video window, for layouts whose adapter the machine lacks:
// the test then holds screen memory bytes instead of a scanned-out picture.
class FlatScreen : public pc::MemoryDevice {
 public:
  uint8_t read8(uint32_t address) override { return bytes[address - pc::kVideoWindowStart]; }
  void write8(uint32_t address, uint8_t value) override {
    bytes[address - pc::kVideoWindowStart] = value;
  }
  uint8_t at(uint16_t segment, uint16_t offset) const {
    return bytes[pc::linear(segment, offset) - pc::kVideoWindowStart];
  }
  std::vector<uint8_t> bytes = std::vector<uint8_t>(pc::kVideoWindowEnd - pc::kVideoWindowStart);
};

// Status bits that change on every read, for a status port nothing answers, so that
// every retrace wait there ends at once.
class TogglingStatus : public pc::PortDevice {
 public:
  uint8_t in8(uint16_t) override { return value ^= 0x89; }
  void out8(uint16_t, uint8_t) override {}
  uint8_t value = 0;
};

// Display tests that start the machine of the profile they need themselves.
class ProfileDisplayTest : public ::testing::Test {
 protected:
  void TearDown() override;

  // Boots the profile's machine, starts and ends an empty program there (from the
  // state of a fresh run) and runs the adapter probes.
  void start(const std::string& profile);
  // No adapter flags but the colour side's status port, for tests that set the flags
  // of the hardware they describe themselves.
  static void bare_flags();
  // Maps plain bytes over the whole video window.
  FlatScreen& flat_screen();

 private:
  // Devices the test adds to the machine; the machine goes first, in TearDown.
  std::unique_ptr<FlatScreen> flat_;
  std::vector<std::unique_ptr<TogglingStatus>> statuses_;
};

// Display tests on the default machine, started before each test.
class DisplayTest : public ProfileDisplayTest {
 protected:
  void SetUp() override { start("video7"); }
};

}  // namespace taviq::test
