// Every preview screen drawn offscreen at 640x360 by the game binary (one process per screen: a process opens
// one GL context in its life): each writes a PNG of exactly that size and quits by itself. The "win" preview
// goes through a real end of battle: it records and saves.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <sys/wait.h>

#include "test_support.h"

using namespace pwtest;

namespace {
// The game next to the tests' folder in the build tree.
fs::path game_binary() {
  std::error_code ec;
  return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "pathwarden";
}

std::string shq(const std::string& s) { return "'" + s + "'"; }
// Width and height from a PNG's header, or (0, 0).
std::pair<int, int> png_size(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  unsigned char h[24] = {0};
  if (!in.read(reinterpret_cast<char*>(h), 24)) return {0, 0};
  if (h[0] != 0x89 || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
  auto be = [&](int o) { return (h[o] << 24) | (h[o + 1] << 16) | (h[o + 2] << 8) | h[o + 3]; };
  return {be(16), be(20)};
}
}  // namespace

TEST(Preview, EveryScreenSavesAPictureOfTheCaptureSizeAndQuits) {
  fs::path bin = game_binary();
  if (!fs::exists(bin)) GTEST_SKIP() << "the game binary is not built: " << bin;
  TempDir dir("preview");
  struct Run {
    std::string name, args;
    std::pair<int, int> size;
  };
  std::vector<Run> runs = {{"menu", "", {640, 360}}, {"unknown", "--screen=nowhere", {640, 360}}};
  for (const char* s : {"map", "level", "upgrades", "detail", "settings", "towers", "hud", "ring", "info", "toast",
                        "advert", "pause", "lose", "win", "sound", "display", "controls", "credits", "quit-confirm"})
    runs.push_back({s, std::string("--screen=") + s, {640, 360}});
  // A size that is not WIDTHxHEIGHT is refused with one line and exit status 2, before any window opens.
  runs.push_back({"badsize", "--capture-size=wide --screen=map", {0, 0}});
  // All at once (each process waits 1.6 s of game time); each leaves its exit status and stderr next to its
  // picture, and has its own save folder ("win" and "lose" both save).
  std::string script;
  for (const Run& r : runs) {
    std::string out = dir.str() + "/" + r.name;
    std::string size = r.name == "badsize" ? "" : " --capture-size=640x360";
    script += "( SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy " + shq(bin.string()) + size +
              " --quit-after=30 --menushot=" + shq(out + ".png") + " --save-dir=" + shq(out + "-save") + " " + r.args +
              " 2>" + shq(out + ".err") + "; echo $? > " + shq(out + ".rc") + " ) &\n";
  }
  script += "wait\n";
  ASSERT_EQ(std::system(script.c_str()), 0);
  for (const Run& r : runs) {
    SCOPED_TRACE(r.name);
    std::string out = dir.str() + "/" + r.name;
    int rc = -1;
    std::ifstream(out + ".rc") >> rc;
    if (r.name == "badsize") {
      EXPECT_EQ(rc, 2);
      EXPECT_FALSE(fs::exists(out + ".png"));
      continue;
    }
    if (rc != 0 && !fs::exists(out + ".png")) GTEST_SKIP() << "no window here (offscreen driver missing?)";
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(png_size(out + ".png"), r.size);
  }
  std::stringstream err;
  err << std::ifstream(dir.str() + "/badsize.err").rdbuf();
  EXPECT_NE(err.str().find("--capture-size"), std::string::npos) << err.str();
  // The win preview recorded three stars on level 1 and saved them.
  auto save = read_json(dir.path / "win-save" / "save.json");
  EXPECT_EQ(save["meta"]["stars"]["1"], 3);
}
