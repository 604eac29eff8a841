#include "host/options.h"

#include <gtest/gtest.h>

namespace taviq::host {
namespace {

bool parse(std::vector<std::string> args, HostOptions& out, std::string& error) {
  args.insert(args.begin(), "taviq");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  return parse_options(int(argv.size()), argv.data(), out, error);
}

TEST(HostOptions, HostOptionsComeFirstAndTheRestIsTheViewers) {
  HostOptions o;
  std::string error;
  ASSERT_TRUE(parse({"--memory", "256", "--keys=esc", "--headless", "--machine", "Video7", "--",
                     "/k", "--memory", "x"},
                    o, error));
  EXPECT_EQ(o.memory_kb, 256u);
  EXPECT_EQ(o.key_scripts, std::vector<std::string>{"esc"});
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.machine, "video7");
  EXPECT_EQ(o.text_lines, 25u);
  EXPECT_EQ(o.viewer_args, (std::vector<std::string>{"/k", "--memory", "x"}));

  HostOptions d;
  ASSERT_TRUE(parse({"--", "--memory"}, d, error));
  EXPECT_EQ(d.viewer_args, std::vector<std::string>{"--memory"});

  // Written after a viewer word, a host option is refused rather than passed on.
  HostOptions late;
  EXPECT_FALSE(parse({"--headless", "pic.gif", "--keys", "esc"}, late, error));
  EXPECT_NE(error.find("host options come first"), std::string::npos) << error;
  ASSERT_TRUE(parse({"pic.gif", "--", "--keys"}, late, error)) << error;
  EXPECT_EQ(late.viewer_args, (std::vector<std::string>{"pic.gif", "--", "--keys"}));
  EXPECT_EQ(d.memory_kb, 640u);
  HostOptions m;
  ASSERT_TRUE(parse({"--machines", "--lines=50"}, m, error));
  EXPECT_TRUE(m.list_machines);
  EXPECT_EQ(m.text_lines, 50u);
  EXPECT_EQ(m.mono, pc::Phosphor::green);
  HostOptions p;
  ASSERT_TRUE(parse({"--mono", "amber"}, p, error));
  EXPECT_EQ(p.mono, pc::Phosphor::amber);
  ASSERT_TRUE(parse({"--mono=white"}, p, error));
  EXPECT_EQ(p.mono, pc::Phosphor::white);
  EXPECT_EQ(p.slide_seconds, 3.0);
  for (const auto& [text, seconds] :
       {std::pair{"0", 0.0}, {"0.5", 0.5}, {"12", 12.0}, {".25", 0.25}}) {
    HostOptions s;
    ASSERT_TRUE(parse({"--slide", text}, s, error)) << error;
    EXPECT_EQ(s.slide_seconds, seconds) << text;
  }
}

TEST(HostOptions, MistakesAreExplained) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  for (const auto& c :
       {Case{{"--memory", "63"}, "64 to 640"}, Case{{"--memory", "641"}, "64 to 640"},
        Case{{"--memory", "12k"}, "64 to 640"}, Case{{"--memory"}, "needs a value"},
        Case{{"--machine", "pdp11"}, "video7"}, Case{{"--colour"}, "unknown option --colour"},
        Case{{"--headless=yes"}, "takes no value"}, Case{{"--lines", "30"}, "25, 43 or 50"},
        Case{{"--mono", "blue"}, "green, amber or white"}, Case{{"--export="}, "needs a directory"},
        Case{{"--slide", "-1"}, "number of seconds"},
        Case{{"--slide", "soon"}, "number of seconds"}, Case{{"--slide=1e3"}, "number of seconds"},
        Case{{"--slide", "."}, "number of seconds"},
        Case{{"--slide", "1.2.3"}, "number of seconds"}, Case{{"--slide"}, "needs a value"}}) {
    HostOptions o;
    std::string error;
    EXPECT_FALSE(parse(c.args, o, error)) << c.args[0];
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

TEST(HostOptions, MachinesAreListedOnePerLine) {
  std::string text = machines_text();
  EXPECT_EQ(text.rfind("video7 ", 0), 0u);
  EXPECT_EQ(text.back(), '\n');
}

}  // namespace
}  // namespace taviq::host
