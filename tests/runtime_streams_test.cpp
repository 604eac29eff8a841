/*
 * Runs the stream routines in an emulated program that works in a temporary directory, then checks
 * the files left there and the text sent to DOS. A Stream is a handle that indexes
 * stream_state.handle_mode, which tells closed, text and binary apart. A failed open gives 0, and
 * a bad handle gives -1 from close, read, write and seek. The exact and far transfers give 0 when
 * complete and 1 when short. File contents are compared after the run has returned.
 */
#include "runtime/streams.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "platform/machine.h"
#include "runtime/data_segment.h"
#include "runtime/far_blocks.h"
#include "tests/support/program_fixture.h"
#include "tests/support/temp_dir.h"

namespace taviq {
namespace {

using test::dos_output;
using test::run_program;
using test::RunOptions;
using test::TempDir;

class Streams : public ::testing::Test {
 protected:
  // The program works in dir, so a bare name in a body and dir.read after the run mean the same
  // file.
  int run(std::function<void()> body) {
    return run_program(std::move(body), RunOptions().directory(dir.path()));
  }
  TempDir dir;
};

TEST_F(Streams, OpenModes) {
  dir.write("old.bin", "0123456789");
  run([] {
    EXPECT_EQ(stream_open("missing.bin", "rb"), 0);
    // DOS error 2 is file not found.
    EXPECT_EQ(stream_state.last_error, 2);
    EXPECT_EQ(stream_open("old.bin", "r+"), 0);  // '+' is not a mode letter
    EXPECT_EQ(stream_open("old.bin", "b"), 0);   // no kind
    EXPECT_EQ(stream_open("old.bin", ""), 0);

    // Neither the case of the name nor that of the mode letters matters.
    Stream r = stream_open("OLD.BIN", "RB");
    ASSERT_NE(r, 0);
    EXPECT_EQ(stream_state.handle_mode[r], handle_binary);
    EXPECT_EQ(stream_state.last_error, 0);
    EXPECT_EQ(stream_close(r), 0);
    EXPECT_EQ(stream_state.handle_mode[r], handle_closed);
    // The first close marked the handle closed, so a second one is refused, as for handles that
    // were never opened.
    EXPECT_EQ(stream_close(r), -1);
    EXPECT_EQ(stream_close(12), -1);
    EXPECT_EQ(stream_close(40), -1);

    Stream t = stream_open("old.bin", "r");
    EXPECT_EQ(stream_state.handle_mode[t], handle_text);
    stream_close(t);
  });
}

TEST_F(Streams, WriteTruncatesAndAppendAddsAtTheEnd) {
  dir.write("old.bin", "0123456789");
  run([] {
    Stream w = stream_open("old.bin", "wb");
    ASSERT_NE(w, 0);
    EXPECT_EQ(stream_write(w, "ab", 2), 2);
    stream_close(w);
    Stream a = stream_open("old.bin", "ab");
    EXPECT_EQ(stream_write(a, "cd", 2), 2);
    stream_close(a);
    Stream n = stream_open("new.bin", "ab");  // missing: created
    ASSERT_NE(n, 0);
    EXPECT_EQ(stream_write(n, "x", 1), 1);
    stream_close(n);
  });
  EXPECT_EQ(dir.read("old.bin"), "abcd");
  EXPECT_EQ(dir.read("new.bin"), "x");
}

TEST_F(Streams, TextModeTranslatesLineEndsAndStopsAtCtrlZ) {
  dir.write("in.txt", std::string("a\r\nb\r\r\nc\x1A"
                                  "d",
                                  9));
  run([] {
    Stream w = stream_open("out.txt", "w");
    // The count is that of the caller's bytes, 3, although the file gets 4 because the line end
    // grows to CR LF.
    EXPECT_EQ(stream_write(w, "a\nb", 3), 3);
    stream_close(w);
    Stream r = stream_open("in.txt", "r");
    char buf[16] = {};
    // Both CRs before the second line end are dropped and Ctrl-Z ends the text, so the 9 bytes of
    // the file give 5.
    EXPECT_EQ(stream_read(r, buf, 16), 5);
    EXPECT_EQ(std::string(buf, 5), "a\nb\nc");
    stream_close(r);
  });
  EXPECT_EQ(dir.read("out.txt"), "a\r\nb");
}

TEST_F(Streams, ExactTransfersAndSeeking) {
  dir.write("two.bin", "xy");
  run([] {
    Stream s = stream_open("two.bin", "rb");
    StackBuffer buf(4);
    // A short read still moves the position, here to the end, so the test must seek back before it
    // reads again.
    EXPECT_EQ(stream_read_exact(s, buf.data(), 3), 1);
    EXPECT_EQ(stream_seek(s, 0, 0, 0), 0);
    EXPECT_EQ(stream_read_exact(s, buf.data(), 2), 0);
    EXPECT_EQ(stream_read(s, buf.data(), 2), 0);      // at the end
    // The two words form the 32-bit offset -1, and origin 2 is the end of the file: 2 - 1 = 1,
    // which is returned as the new position.
    EXPECT_EQ(stream_seek(s, 0xFFFF, 0xFFFF, 2), 1);  // one back from the end
    // Fewer bytes than asked for is no error here; the count tells.
    EXPECT_EQ(stream_read(s, buf.data(), 4), 1);
    EXPECT_EQ(buf.data()[0], 'y');
    // Only origins 0, 1 and 2 exist in DOS, so 7 gives error 1, invalid function; the unknown
    // handle below gives 6, invalid handle.
    EXPECT_EQ(stream_seek(s, 0, 0, 7), -1);
    EXPECT_EQ(stream_state.last_error, 1);
    EXPECT_EQ(stream_seek(99, 0, 0, 0), -1);
    EXPECT_EQ(stream_state.last_error, 6);
    stream_close(s);
    EXPECT_EQ(stream_read(s, buf.data(), 1), -1);
    EXPECT_EQ(stream_read(40, buf.data(), 1), -1);
    EXPECT_EQ(stream_write(40, "a", 1), -1);
  });
}

TEST_F(Streams, TakeIoErrorIgnoresNoMoreFiles) {
  run([] {
    // DOS reports 18 when a file search runs out of names, which is a normal end and not a
    // failure. Either way the call clears the code.
    stream_state.last_error = 18;
    EXPECT_EQ(take_io_error(), 0);
    EXPECT_EQ(stream_state.last_error, 0);
    stream_state.last_error = 5;
    EXPECT_EQ(take_io_error(), 1);
    EXPECT_EQ(stream_state.last_error, 0);
  });
}

TEST_F(Streams, FarTransfersGoThroughTheStackForScreenMemory) {
  std::string bytes(2500, 0);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 13);
  dir.write("big.bin", bytes);
  run([&] {
    Stream s = stream_open("big.bin", "rb");
    // Tracing covers this one read, so the interrupts counted below belong to it alone.
    pc::machine().set_tracing(true);
    EXPECT_EQ(stream_read_far(s, 0xA000, 0, 2500), 0);
    pc::machine().set_tracing(false);
    std::vector<uint16_t> counts;
    // AH 0x3F is the DOS read call and CX its byte count, so counts lists the pieces: 1024 + 1024
    // + 452 = 2500.
    for (auto& e : pc::machine().trace())
      if (e.kind == pc::TraceEvent::Kind::Interrupt && e.regs.ah() == 0x3F)
        counts.push_back(e.regs.cx);
    EXPECT_EQ(counts, (std::vector<uint16_t>{1024, 1024, 452}));

    uint16_t seg = far_alloc_bytes(2500);
    stream_seek(s, 0, 0, 0);
    EXPECT_EQ(stream_read_far(s, seg, 0, 2500), 0);
    // 2499 * 13 = 32487, whose low byte is 231.
    EXPECT_EQ(pc::peek8(seg, 2499), uint8_t(2499 * 13));
    EXPECT_EQ(stream_read_far(s, seg, 0, 1), 1);  // at the end
    stream_seek(s, 0, 0, 0);
    // This variant returns how many bytes came, so the file's length shows even when more was
    // asked for.
    EXPECT_EQ(stream_read_far_count(s, seg, 0, 4000), 2500);
    stream_close(s);

    Stream w = stream_open("copy.bin", "wb");
    EXPECT_EQ(stream_write_far(w, seg, 0, 2500), 0);
    stream_close(w);
  });
  EXPECT_EQ(dir.read("copy.bin"), bytes);
}

TEST_F(Streams, StandardOutputAndTheWriteRoutine) {
  run([] {
    // Counts the text alone, without the line end that print_line adds.
    EXPECT_EQ(print_line("one\ttwo"), 7);
    EXPECT_EQ(console_put_char('!'), '!');
    // In binary mode the line feed below goes out as it is.
    stream_state.handle_mode[1] = handle_binary;
    print_text("raw\n");
  });
  // Handle 1 starts in text mode, so the line end of print_line gains a second CR
  // (the main program makes it binary first thing).
  EXPECT_EQ(dos_output(), "one\ttwo\r\r\n!raw\n");

  // Static, so the write routine can reach it without a capture.
  static std::string seen;
  seen.clear();
  run([] {
    // Takes the place of the DOS write, so nothing reaches dos_output, and its result is what the
    // callers return. Each call replaces seen, which is why only the last byte is left in it.
    stream_state.write_routine = [](Stream s, const void* b, uint16_t n) {
      seen.assign(static_cast<const char*>(b), n);
      return s == 1 ? int(n) : -1;
    };
    EXPECT_EQ(print_text("drawn"), 5);
    EXPECT_EQ(stream_put_byte('x', 2), -1);
  });
  EXPECT_EQ(seen, "x");
  EXPECT_EQ(dos_output(), "");
}

TEST_F(Streams, AFullDiskIsAShortWrite) {
  // A file size limit stands in for a full disk; the host then answers EFBIG.
  struct sigaction ignore = {}, old = {};
  // Writing past the limit raises SIGXFSZ, which would end the test process by default. When it is
  // ignored, the write fails with EFBIG instead.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limit = saved;
  // Only the soft limit is lowered, so the saved value can be set again later.
  limit.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &limit);

  int exact = -1, far = -1, count = -1;
  uint16_t error = 0;
  run([&] {
    Stream w = stream_open("full.bin", "wb");
    StackBuffer buf(600);
    // 600 of the 1000 bytes are used here, the exact write gets the other 400, and the far write
    // finds no room.
    count = stream_write(w, buf.data(), 600);
    exact = stream_write_exact(w, buf.data(), 600);
    uint16_t seg = far_alloc(64);
    far = stream_write_far(w, seg, 0, 100);
    stream_write(w, buf.data(), 1);
    error = stream_state.last_error;
    stream_close(w);
  });
  // The limit holds for the whole process, so it is lifted before other tests write files.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);

  EXPECT_EQ(count, 600);
  EXPECT_EQ(exact, 1);  // 400 of 600
  EXPECT_EQ(far, 1);    // nothing more fits
  EXPECT_EQ(error, 0);  // a short count is not a DOS error
  // A file that could not be written whole is not put in place, and nothing is left behind.
  EXPECT_EQ(dir.names(), std::vector<std::string>{});
}

TEST_F(Streams, CloseAllClosesOnlyTheProgramsFiles) {
  dir.write("a", "a");
  run([] {
    // Opening the same file twice gives two handles, and both must be closed.
    Stream a = stream_open("a", "rb"), b = stream_open("a", "rb");
    close_all_streams();
    EXPECT_EQ(stream_state.handle_mode[a], handle_closed);
    EXPECT_EQ(stream_state.handle_mode[b], handle_closed);
    EXPECT_EQ(stream_state.handle_mode[1], handle_text);
    EXPECT_EQ(print_text("still"), 5);
  });
  EXPECT_EQ(dos_output(), "still\r\n");  // the shell ends the line after the program
}

}  // namespace
}  // namespace taviq
