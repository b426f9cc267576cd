// Music: the committed tracks decode at their lengths, the stream feeds OpenAL a little at a time and loops
// without a gap, cross-fades, ducks and pauses, stays silent (and opens nothing) without a device; the director
// picks the track from the shell's state.
#include <AL/al.h>
#include <AL/alc.h>
#include <vorbis/vorbisfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/app.h"
#include "engine/core/save_store.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/adverts.h"
#include "engine/kit/kit.h"
#include "engine/kit/language.h"
#include "engine/kit/music_stream.h"
#include "engine/kit/remote_config.h"
#include "engine/kit/sound_openal.h"
#include "engine/platform/viewport.h"
#include "engine/ui/control.h"
#include "game/data/meta.h"
#include "game/shell/main.h"
#include "game/shell/music_director.h"
#include "game/shell/settings.h"
#include "game/sim/battle.h"
#include "game/sim/enemy.h"
#include "test_support.h"

using namespace pw;
using namespace pwtest;

namespace {

std::string music(const std::string& name) { return std::string(PW_SOURCE_DIR) + "/assets/music/" + name + ".ogg"; }

// Samples per channel and rate of a file, read from the stream's own index.
bool info(const std::string& path, long long& frames, long& rate, int& channels) {
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return false;
  frames = ov_pcm_total(&vf, -1);
  rate = ov_info(&vf, -1)->rate;
  channels = ov_info(&vf, -1)->channels;
  ov_clear(&vf);
  return true;
}

// Runs the stream for `s` seconds of silent time, in frame-sized steps.
void run(MusicStream& m, double s) {
  for (int i = 0; i < int(s * 60.0 + 0.5); i++) m.update(1.0 / 60.0);
}

TEST(Music, TheTracksAreThereAndLoopsAreOneToTwoAndAHalfMinutes) {
  struct Track {
    const char* name;
    bool loop;
  };
  const Track tracks[] = {{"title", true}, {"battle_grass", true},   {"battle_snow", true},  {"battle_ash", true},
                          {"boss", true},  {"sting_victory", false}, {"sting_defeat", false}};
  for (const Track& t : tracks) {
    SCOPED_TRACE(t.name);
    long long frames = 0;
    long rate = 0;
    int ch = 0;
    ASSERT_TRUE(info(music(t.name), frames, rate, ch));
    double secs = double(frames) / double(rate);
    EXPECT_EQ(ch, 2);
    if (t.loop) {
      EXPECT_GE(secs, 60.0);
      EXPECT_LE(secs, 150.0);
    } else {
      EXPECT_LT(secs, 10.0);
    }
  }
}

// Without an OpenAL context the stream keeps its whole state, silently: what plays, fades, ducking, pause.
TEST(Music, SilentStreamCrossFadesDucksAndPauses) {
  ASSERT_EQ(alcGetCurrentContext(), nullptr);
  MusicStream m;
  m.set_volume(1.0);
  EXPECT_TRUE(m.play(music("title"), 1.0));
  EXPECT_FALSE(m.audible());
  EXPECT_EQ(m.current(), music("title"));
  run(m, 0.5);
  EXPECT_GT(m.current_gain(), 0.3);
  EXPECT_LT(m.current_gain(), 0.95);
  run(m, 0.6);
  EXPECT_NEAR(m.current_gain(), 1.0, 1e-9);
  // Asking again for what plays changes nothing.
  EXPECT_TRUE(m.play(music("title"), 1.0));
  EXPECT_NEAR(m.current_gain(), 1.0, 1e-9);

  EXPECT_TRUE(m.play(music("battle_snow"), 2.0));
  EXPECT_EQ(m.current(), music("battle_snow"));
  EXPECT_NEAR(m.current_gain(), 0.0, 1e-9);
  run(m, 1.0);
  EXPECT_GT(m.current_gain(), 0.5);
  // Changing its mind mid-fade brings the old track back from where it was, not from silence.
  EXPECT_TRUE(m.play(music("title"), 2.0));
  EXPECT_GT(m.current_gain(), 0.5);
  run(m, 2.1);
  EXPECT_NEAR(m.current_gain(), 1.0, 1e-9);

  // A duck eases the music down by its depth and back up after the hold.
  m.duck(14.0, 1.0);
  run(m, 0.5);
  EXPECT_NEAR(m.current_gain(), std::pow(10.0, -14.0 / 20.0), 0.01);
  run(m, 2.5);
  EXPECT_NEAR(m.current_gain(), 1.0, 1e-6);

  // Paused, the fades hold too.
  m.stop(1.0);
  m.set_paused(true);
  run(m, 2.0);
  EXPECT_EQ(m.current(), "");  // on its way out
  EXPECT_NEAR(m.current_gain(), 1.0, 1e-9);
  m.set_paused(false);
  run(m, 1.1);
  EXPECT_NEAR(m.current_gain(), 0.0, 1e-9);

  // Volume and the master switch.
  m.play(music("title"), 0.0);
  run(m, 0.1);
  m.set_volume(0.5);
  EXPECT_NEAR(m.current_gain(), 0.25, 1e-9);
  m.set_enabled(false);
  EXPECT_EQ(m.current_gain(), 0.0);
  m.set_enabled(true);
  m.set_volume(std::nan(""));
  EXPECT_NEAR(m.volume(), 0.5, 1e-9);
}

TEST(Music, AStingerEndsAndABadFileStopsTheMusic) {
  MusicStream m;
  ASSERT_TRUE(m.play(music("sting_victory"), 0.0, false));
  run(m, 3.0);
  EXPECT_FALSE(m.finished());
  run(m, 3.0);
  EXPECT_TRUE(m.finished());
  TempDir dir("music");
  std::string junk = dir.str() + "/junk.ogg";
  {
    std::ofstream out(junk);
    out << "not a sound";
  }
  m.play(music("title"), 0.0);
  for (const std::string& bad : {junk, dir.str() + "/missing.ogg", std::string()}) {
    EXPECT_FALSE(m.play(bad, 0.5)) << bad;
    EXPECT_EQ(m.current(), "");
  }
}

// With a real OpenAL mixer (the null output): the stream holds about a second decoded, never the whole file;
// it refills as the mixer plays; a loop carries on past its end without a gap and a one-shot ends exactly.
TEST(Music, StreamsThroughOpenALAndLoopsSampleExact) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  auto sound = SoundOpenAL::create();
  if (!sound) GTEST_SKIP() << "OpenAL has no output here";
  {
    MusicStream m;
    ASSERT_TRUE(m.play(music("title"), 0.0));
    EXPECT_TRUE(m.audible());
    long long frames = 0;
    long rate = 0;
    int ch = 0;
    ASSERT_TRUE(info(music("title"), frames, rate, ch));
    long long queued = m.decoded_frames();
    EXPECT_GT(queued, rate / 2);
    EXPECT_LE(queued, rate + 16);  // four quarter-second buffers
    EXPECT_LT(queued, frames / 50);
    // The mixer eats buffers in real time; each update puts new ones in their place.
    for (int i = 0; i < 12; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      m.update(0.05);
    }
    EXPECT_GT(m.decoded_frames(), queued);
    EXPECT_EQ(alGetError(), AL_NO_ERROR);

    // A short sound as a loop: the first buffers already hold it several times over, end to start.
    std::string click = std::string(PW_SOURCE_DIR) + "/assets/sfx/click.ogg";
    long long cf = 0;
    long cr = 0;
    int cc = 0;
    ASSERT_TRUE(info(click, cf, cr, cc));
    ASSERT_TRUE(m.play(click, 0.0, true));
    EXPECT_EQ(m.decoded_frames(), (long long)(cr * 0.25) * 4);
    EXPECT_GT(m.decoded_frames(), 3 * cf);
    // Once: every sample of the file and not one more.
    ASSERT_TRUE(m.play(std::string(PW_SOURCE_DIR) + "/assets/sfx/coin.ogg", 0.0, false));
    long long coin = 0;
    ASSERT_TRUE(info(std::string(PW_SOURCE_DIR) + "/assets/sfx/coin.ogg", coin, cr, cc));
    EXPECT_EQ(m.decoded_frames(), coin);
    m.release();
  }
  sound.reset();
}

// The game run headless plays its music silently and opens no sound device; so does a window run on the dummy
// audio driver.
TEST(Music, HeadlessRunsAreSilentAndOpenNoDevice) {
  TempDir dir("music");
  MusicStream::get().stop(0.0);
  MusicStream::get().update(0.0);
  ASSERT_EQ(run_app({"--headless", "--save-dir=" + dir.str(), "--quit-after=1"}), 0);
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  EXPECT_FALSE(MusicStream::get().audible());
  EXPECT_NE(MusicStream::get().current().find("title.ogg"), std::string::npos);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ASSERT_EQ(run_app({"--save-dir=" + dir.str(), "--quit-after=0.5"}), 0);
  EXPECT_EQ(alcGetCurrentContext(), nullptr);
  EXPECT_FALSE(MusicStream::get().audible());
}

// The director follows the shell: title theme in the menus, the ground's theme in battle, the boss theme while a
// boss is on the field, the stinger after the results jingle, a hold while paused.
TEST(Music, TheDirectorFollowsTheShell) {
  TempDir dir("music");
  load_shipped_data();
  files::set_save_dir(dir.str());
  Kit::get().save().load(dir.str() + "/save.json");
  Meta::get().setup(Kit::get().save());
  RemoteConfig::get().set(json::object());
  Adverts::get().reset();
  Viewport::main().set_size({1920, 1080});
  auto tree = std::make_unique<SceneTree>();
  auto owned = std::make_unique<Main>();
  Main* main = owned.get();
  tree->root()->add_child(std::move(owned));
  MusicDirector* d = nullptr;
  for (auto& c : main->children())
    if (auto* md = dynamic_cast<MusicDirector*>(c.get())) d = md;
  if (!d) d = main->add_child(std::make_unique<MusicDirector>(main));
  auto steps = [&](double s) {
    for (int i = 0; i < int(s * 60.0 + 0.5); i++) tree->step();
  };
  MusicStream& m = MusicStream::get();
  auto playing = [&] { return m.current().substr(m.current().find_last_of('/') + 1); };
  steps(0.2);
  EXPECT_EQ(playing(), "title.ogg");

  struct Case {
    int level;
    const char* track;
  };
  for (const Case& c : {Case{1, "battle_grass.ogg"}, Case{5, "battle_snow.ogg"}, Case{9, "battle_ash.ogg"}}) {
    main->start_level(c.level);
    steps(0.2);
    EXPECT_EQ(playing(), c.track) << c.level;
  }
  Battle* b = main->battle.get();
  ASSERT_TRUE(b && !b->lanes.empty());
  Enemy* boss = b->spawn_enemy("boss_siege", 0, b->lane_of(0, 0), 10.0);
  ASSERT_TRUE(boss && boss->boss);
  steps(0.1);
  EXPECT_EQ(playing(), "boss.ogg");
  boss->dead = true;
  steps(0.1);
  EXPECT_EQ(playing(), "battle_ash.ogg");

  // Paused with "music pauses with the game" on, the music holds; off, it plays on.
  main->pause();
  steps(0.1);
  EXPECT_TRUE(m.paused());
  Settings::get().music_pauses = false;
  steps(0.1);
  EXPECT_FALSE(m.paused());
  Settings::get().music_pauses = true;
  main->resume();
  steps(0.1);
  EXPECT_FALSE(m.paused());

  main->_on_ended(true, 3);
  steps(0.5);
  EXPECT_LT(m.current_gain(), 0.2);  // ducked under the jingle, on its way out
  steps(MusicDirector::STINGER_DELAY);
  EXPECT_EQ(playing(), "sting_victory.ogg");
  steps(6.0);
  EXPECT_EQ(m.current(), "");  // once, then quiet
  main->to_menu();
  steps(0.1);
  EXPECT_EQ(playing(), "title.ogg");
  main->start_level(2);
  b = main->battle.get();
  b->lives = 0;
  main->_on_ended(false, 0);
  steps(MusicDirector::STINGER_DELAY + 0.2);
  EXPECT_EQ(playing(), "sting_defeat.ogg");
  tree.reset();
}

}  // namespace
