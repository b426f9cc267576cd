// The autopilot run headless: reproducible lines, level order, screenshot names, bad options.
#include <gtest/gtest.h>

#include <regex>

#include "app/app.h"
#include "game/bot/autopilot.h"
#include "test_support.h"

using namespace pw;
using namespace pwtest;

namespace {
// Runs the whole application inside the test process. Each call makes its own save folder, so that
// a second run does not pick up progress saved by the first and the two outputs can be compared.
std::string run_captured(std::vector<std::string> args) {
  TempDir save("ap");
  args.push_back("--save-dir=" + save.str());
  args.push_back("--headless");
  testing::internal::CaptureStdout();
  int rc = run_app(args);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, 0);
  return out;
}
}  // namespace

TEST(Autopilot, SameSeedSameLinesAndTheSummaryCloses) {
  std::string a = run_captured({"--autotest=200", "--seed=11"});
  std::string b = run_captured({"--autotest=200", "--seed=11"});
  EXPECT_EQ(a, b);
  std::regex level(
      R"(^LEVEL \d+ (WIN|LOSE) stars=\d lives=\d+/\d+ wave=\d+/\d+ kills=\d+ towers=\d+ hero=\d+ sec=\d+ .*$)");
  std::istringstream in(a);
  std::string line, last;
  int levels = 0;
  while (std::getline(in, line)) {
    // rfind with position 0 can match at the very start only, so it serves as a "starts with"
    // test.
    if (line.rfind("LEVEL ", 0) == 0) {
      EXPECT_TRUE(std::regex_match(line, level)) << line;
      levels++;
    }
    // Keeps the latest line of any kind: the summary has to be the very last thing printed.
    last = line;
  }
  EXPECT_GE(levels, 1);
  EXPECT_TRUE(std::regex_match(
      last,
      std::regex(R"(^AUTOTEST levels=\d+ wins=\d+ losses=\d+ stars=\d+ best_level=\d+ total_stars=\d+ sim_sec=200$)")))
      << last;
  // The limit cuts the battle in play: its line carries the note.
  EXPECT_NE(a.find(" limit"), std::string::npos);
}

TEST(Autopilot, StartsAtTheGivenLevel) {
  std::string out = run_captured({"--autotest=30", "--level=2"});
  EXPECT_EQ(out.rfind("LEVEL 2 ", 0), 0u) << out;
}

TEST(Autopilot, ScreenshotNamesAndOptionValues) {
  struct Case {
    std::vector<std::string> args;
    std::string expect0;
  } cases[] = {
      {{"--autotest", "--shots=/tmp/s", "--shot-ext=jpg"}, "/tmp/s/shot_00.jpg"},
      {{"--autotest", "--shots=/tmp/s/", "--shot-ext=JPG", "--shot-prefix=a_"}, "/tmp/s/a_00.png"},
      {{"--autotest", "--shots=/tmp/s", "--shot-ext=png=jpg"}, "/tmp/s/shot_00.png"},
  };
  // Just the exact value jpg selects JPEG; "JPG" and "png=jpg" fall back to png. A trailing slash
  // on the folder is not doubled, and a bare --autotest leaves the limit at 600.
  for (auto& c : cases) {
    Autopilot ap;
    ap.configure(c.args);
    EXPECT_EQ(ap.shot_path(0), c.expect0);
    EXPECT_EQ(ap.limit_sec, 600.0);
  }
  Autopilot ap;
  // The bad item is dropped from the list and its neighbours stay.
  ap.configure({"--autotest=abc", "--shot-times=1,x,3"});
  EXPECT_EQ(ap.limit_sec, 600.0);  // a bad value keeps the default
  EXPECT_EQ(ap.shot_times, std::vector<double>({1.0, 3.0}));
  // Configuring the same object again replaces the earlier times and does not append to them.
  ap.configure({"--autotest=45.5", "--shot-times=1,1.01"});
  EXPECT_EQ(ap.limit_sec, 45.5);
  EXPECT_EQ(ap.shot_times, std::vector<double>({1.0, 1.01}));
}

// Folders cannot be created under /proc, even by root, so saving fails whichever user runs the
// tests.
TEST(Autopilot, UnwritableShotFolderStillPlays) {
  std::string out = run_captured({"--autotest=20", "--shots=/proc/pathwarden-shots", "--shot-times=1"});
  EXPECT_NE(out.find("AUTOTEST levels="), std::string::npos);
}
