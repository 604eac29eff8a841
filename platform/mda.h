#pragma once
// The IBM Monochrome Display Adapter: 4 KB of text memory at B000h (repeated up to
// B7FFFh), a 6845 CRT controller at 3B4h/3B5h, the mode control register at 3B8h and
// the status port at 3BAh, whose bit 7 never changes. Its text is 80x25 cells of 9x14
// dots on the monochrome display. The Hercules cards build on it (platform/hercules.h).

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/adapter.h"
#include "platform/crtc6845.h"
#include "platform/text_screen.h"
#include "platform/video_bios.h"

namespace taviq::pc {

class MdaAdapter : public Adapter {
 public:
  // Mode control register (3B8h) bits.
  static constexpr uint8_t kHighResolution = 0x01;
  static constexpr uint8_t kGraphics = 0x02;  // Hercules, when the configuration allows
  static constexpr uint8_t kVideoOn = 0x08;
  static constexpr uint8_t kBlink = 0x20;
  static constexpr uint8_t kPage1 = 0x80;  // Hercules, when the configuration allows

  explicit MdaAdapter(Machine& machine, uint32_t memory_bytes = 0x1000);

  void install() override;
  uint8_t read8(uint32_t address) override;
  void write8(uint32_t address, uint8_t value) override;
  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  void scan_out(Frame& frame) override;

  uint8_t crtc(uint8_t i) const { return crtc_.reg(i); }
  void set_crtc(uint8_t i, uint8_t v) { crtc_.set(i, v); }
  uint8_t mode_control() const { return mode_control_; }
  // With video on, the monochrome monitor becomes the one shown.
  virtual void set_mode_control(uint8_t v);
  virtual bool graphics() const { return false; }
  // Fills the 4 KB text page with blanks in the normal attribute.
  void clear_text();

 protected:
  // The byte of video memory an address reaches, or null where nothing answers.
  virtual uint8_t* at(uint32_t address);
  // Bits 4-7 of the status port beside the retrace bits.
  virtual uint8_t status();
  // The status port's bit 0 (either retrace) and bit 3 (the dots being drawn), from
  // the retrace bits of this poll.
  uint8_t video_bits(uint8_t retrace) const;
  static constexpr uint8_t kDots = 0x08;
  // Registers past the 6845's own: true when the card has the register.
  virtual bool write_extra(uint8_t, uint8_t) { return false; }
  virtual bool read_extra(uint8_t, uint8_t&) { return false; }
  virtual void scan_graphics(Frame&) {}
  // How attributes show: the monochrome display's, or a colour card's palette.
  virtual AttributeLooks text_looks() const;
  // Byte offset of the shown page in video memory.
  virtual uint32_t page_base() const { return 0; }

  Machine& machine_;
  std::vector<uint8_t> memory_;
  Crtc6845 crtc_;
  uint8_t mode_control_ = 0;
  RetraceStatus retrace_;
};

// The monochrome display's way with attributes: 00h, 08h, 80h and 88h show nothing,
// 70h is reverse video, bit 3 brightens, foreground 1 on background 0 underlines.
AttributeLooks mono_attributes(Phosphor phosphor, bool blink);

// The BIOS's side for the monochrome adapters: mode 7 only.
class MonoBios : public Crtc6845BiosPart {
 public:
  MonoBios(Machine& machine, MdaAdapter& mda);
  void install() override;
  std::optional<ModeRecord> set_mode(uint8_t number, bool clear) override;
  bool text_mode() const override { return !mda_.graphics(); }
  void show_colour_select(uint8_t) override {}

 private:
  void write_crtc(uint8_t index, uint8_t value) override { mda_.set_crtc(index, value); }

  Machine& machine_;
  MdaAdapter& mda_;
};

}  // namespace taviq::pc
