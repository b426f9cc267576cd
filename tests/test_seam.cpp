// The battle seam: what the simulation may include, what its program links, replays of the autopilot and of a
// player's clicks, and a level that rolls the same whether or not the menu was shown before it.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "game/sim/replay.h"
#include "test_ui_support.h"

using namespace pw;
using namespace pwtest;
namespace fs = std::filesystem;

namespace {

struct Proc {
  int code = -1;
  std::string out;
};

// Runs a command line of our own binaries (stdout captured, stderr dropped).
Proc run(const std::string& cmd) {
  Proc r;
  FILE* p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  int st = pclose(p);
  r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

}  // namespace

TEST(Seam, TheSimulationIncludesNoViewInterfaceOrMedia) {
  const std::regex inc("#include \"((engine/(platform|scene|render|ui|kit))|(game/(view|ui|shell)))/");
  std::vector<std::string> bad;
  for (const char* dir : {"src/game/sim", "src/game/data", "src/game/bot"})
    for (auto& e : fs::recursive_directory_iterator(fs::path(PW_SOURCE_DIR) / dir)) {
      std::ifstream f(e.path());
      std::string line;
      int n = 0;
      while (std::getline(f, line)) {
        n++;
        if (std::regex_search(line, inc)) bad.push_back(e.path().filename().string() + ":" + std::to_string(n));
      }
    }
  EXPECT_TRUE(bad.empty()) << "first: " << (bad.empty() ? "" : bad[0]) << " (" << bad.size() << " in all)";
}

TEST(Seam, TheSimulationProgramLinksNoWindowGlOrSound) {
  Proc r = run("ldd " PW_SIM_BIN);
  ASSERT_EQ(r.code, 0);
  for (const char* lib : {"libSDL", "libGL", "libEGL", "libepoxy", "libopenal"})
    EXPECT_EQ(r.out.find(lib), std::string::npos) << lib;
}

TEST(Seam, BothProgramsPlayTheSameCampaignAndItsReplayHolds) {
  TempDir dir("seam");
  const std::string rec = dir.str() + "/r.json";
  Proc sim = run(std::string(PW_SIM_BIN) + " --autotest=150 --seed=3 --save-dir=" + dir.str() + "/a --record=" + rec);
  Proc game = run(std::string(PW_GAME_BIN) + " --headless --autotest=150 --seed=3 --save-dir=" + dir.str() + "/b");
  ASSERT_EQ(sim.code, 0);
  EXPECT_EQ(sim.out, game.out);
  // Both keep a run log beside the save.
  for (const char* side : {"/a/logs", "/b/logs"})
    EXPECT_FALSE(std::filesystem::is_empty(dir.str() + side)) << side;
  EXPECT_NE(sim.out.find("LEVEL 1 "), std::string::npos);

  Proc ok = run(std::string(PW_SIM_BIN) + " --replay=" + rec);
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(ok.out.rfind("REPLAY OK ticks=", 0), 0u) << ok.out;
  Proc ok_game = run(std::string(PW_GAME_BIN) + " --headless --replay=" + rec);
  EXPECT_EQ(ok_game.out, ok.out);

  // One command a little later: the hashes part at the next check.
  std::string text = slurp(rec);
  std::smatch m;
  std::string flipped = text;
  ASSERT_TRUE(std::regex_search(text, m, std::regex("\\{\"tick\":([0-9]+),\"cmd\":\"build\"")));
  long t = std::stol(m[1]);
  flipped.replace(m.position(1), m.length(1), std::to_string(t + 45));
  std::ofstream(dir.str() + "/flip.json") << flipped;
  Proc bad = run(std::string(PW_SIM_BIN) + " --replay=" + dir.str() + "/flip.json");
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.out.rfind("REPLAY MISMATCH tick=", 0), 0u) << bad.out;

  // Cut short or from another version: refused, nothing played.
  std::ofstream(dir.str() + "/cut.json") << text.substr(0, text.size() / 2);
  Proc cut = run(std::string(PW_SIM_BIN) + " --replay=" + dir.str() + "/cut.json");
  EXPECT_EQ(cut.code, 2);
  EXPECT_TRUE(cut.out.empty());
  std::string other = std::regex_replace(text, std::regex("\"version\":\"[^\"]*\""), "\"version\":\"0.0.9\"");
  std::ofstream(dir.str() + "/old.json") << other;
  EXPECT_EQ(run(std::string(PW_SIM_BIN) + " --replay=" + dir.str() + "/old.json").code, 2);
}

using SeamUi = UiFixture;

// Built, upgraded and a wave called with the mouse; the record plays back to the same state.
TEST_F(SeamUi, APlayersClicksReplayToTheSameHash) {
  tap_spot(0);
  ASSERT_TRUE(ui->_ring);
  click(ring_button(0));  // an archer tower
  ASSERT_TRUE(spot(0)->tower);
  settle();
  ASSERT_FALSE(ui->_wave_btns.empty());
  click(ui->_wave_btns[0].b.get());
  seconds(6.0);
  tap_spot(1);
  click(ring_button(1));  // barracks
  seconds(20.0);
  Battle* bt = b();
  ASSERT_GT(bt->command_log.size(), 2u);

  TempDir dir("seam_ui");
  std::string why;
  ASSERT_TRUE(replay::append(dir.str() + "/p.json", *bt, &why)) << why;
  std::vector<ReplayBattle> rb;
  ASSERT_TRUE(replay::read(dir.str() + "/p.json", rb, &why)) << why;
  ReplayResult r = play_replay(rb);
  EXPECT_TRUE(r.ok) << "tick " << r.bad_tick;
  EXPECT_EQ(r.hash, bt->state_hash());
  EXPECT_EQ(r.ticks, bt->tick);
}

// The title backdrop draws nothing from a level's streams: a level played after three visits to the menu is
// the level played straight away.
TEST_F(SeamUi, TheMenuBackdropDoesNotChangeALevel) {
  auto play = [&](int menus) {
    Rng::seed_process(11);
    for (int i = 0; i < menus; i++) {
      main->to_menu();
      seconds(1.0);
    }
    main->start_level(1);
    b()->submit({BattleCommand::Kind::CALL_WAVE});
    seconds(30.0);
    return b()->state_hash();
  };
  uint64_t straight = play(0);
  EXPECT_EQ(play(3), straight);
}
