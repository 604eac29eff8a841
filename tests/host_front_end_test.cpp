// The built taviq executable, run as a user runs it.
#include <gtest/gtest.h>

#include "tests/support/run_binary.h"
#include "tests/support/temp_dir.h"

namespace taviq {
namespace {

using test::run_taviq;

std::vector<std::string> words(int n) {
  std::vector<std::string> w;
  for (int i = 0; i < n; ++i) w.push_back("w" + std::to_string(i));
  return w;
}

// The viewer takes 30 words in 126 characters; a longer list goes through it in as
// many command lines as it needs, in order, each missing file said and the next tried.
TEST(Taviq, AnyNumberOfWordsGoThroughTheViewer) {
  for (int n : {30, 31, 70}) {
    SCOPED_TRACE(n);
    auto r = run_taviq(words(n));
    EXPECT_EQ(r.code, 1);
    std::string out = "TAVIQ 1.9 - September 29, 1988\r\n", err;
    for (int i = 0; i < n; ++i) {
      out += "Cannot open inputfile \"w" + std::to_string(i) + ".gif\"\r\n";
      err += "taviq: w" + std::to_string(i) + ": No such file or directory\n";
    }
    EXPECT_EQ(r.out, out);
    EXPECT_TRUE(r.err.ends_with(err)) << r.err;
  }
}

TEST(Taviq, MemoryDecidesWhetherTheProgramStarts) {
  // One message and one code on every machine, whether DOS cannot load the program (the
  // PCjr's screen takes its memory) or the program cannot fit its data.
  for (const char* machine : {"video7", "cga", "pcjr", "tandy"}) {
    for (const char* kb : {"64", "128", "144"}) {
      if (std::string(machine).rfind("pc", 0) != 0 && std::string(machine) != "tandy" &&
          std::string(kb) != "64")
        continue;
      SCOPED_TRACE(std::string(machine) + " " + kb);
      auto r = run_taviq({"--machine", machine, "--memory", kb, "x"});
      EXPECT_EQ(r.code, 255);
      EXPECT_EQ(r.out, "Not enough memory to run program\r\n");
      EXPECT_EQ(r.err.find("too big"), std::string::npos) << r.err;
    }
  }
  auto r = run_taviq({"--memory", "256", "x"});
  EXPECT_EQ(r.out, "TAVIQ 1.9 - September 29, 1988\r\nCannot open inputfile \"x.gif\"\r\n");
  r = run_taviq({"--memory", "700"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("64 to 640"), std::string::npos);
}

TEST(Taviq, MachinesAndMistakes) {
  auto r = run_taviq({"--machines"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out.rfind("video7", 0), 0u);
  r = run_taviq({"--machine", "pdp11", "x"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("video7"), std::string::npos);
  EXPECT_EQ(r.out, "");
  r = run_taviq({"--keys", "up sideways"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("sideways"), std::string::npos);
  r = run_taviq({"--help"});
  EXPECT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("--memory"), std::string::npos);
}

// A name too long for any command line is refused, never cut.
TEST(Taviq, ALongCommandLineIsRefusedNotCut) {
  test::TempDir dir;
  auto r = run_taviq({"/k", std::string(124, 'a')}, dir.path());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("126"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace taviq
