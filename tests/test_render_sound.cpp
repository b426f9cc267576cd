// The OpenAL sound player: decoding, registration, plays with gain and pitch, silence without a device.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/kit/sound_openal.h"

using namespace pw;

namespace {

std::string sfx(const std::string& name) { return std::string(PW_SOURCE_DIR) + "/assets/sfx/" + name + ".ogg"; }

TEST(SoundOpenAL, DecodesTheGameSoundsAndRejectsOtherFiles) {
  std::vector<short> pcm;
  int ch = 0, rate = 0;
  ASSERT_TRUE(decode_ogg(sfx("coin"), pcm, ch, rate));
  EXPECT_GT(pcm.size(), 1000u);
  EXPECT_TRUE(ch == 1 || ch == 2);
  EXPECT_GE(rate, 8000);
  EXPECT_FALSE(decode_ogg(sfx("no_such_sound"), pcm, ch, rate));
  EXPECT_FALSE(decode_ogg(std::string(PW_SOURCE_DIR) + "/CMakeLists.txt", pcm, ch, rate));
}

TEST(SoundOpenAL, PlaysRegisteredNamesOnly) {
  // The null output renders nothing but runs the whole mixer, so this also works on a machine without sound.
  setenv("ALSOFT_DRIVERS", "null", 1);
  auto s = SoundOpenAL::create();
  if (!s) GTEST_SKIP() << "OpenAL has no output here";
  EXPECT_TRUE(s->register_sound("coin", sfx("coin")));
  EXPECT_FALSE(s->register_sound("ghost", sfx("no_such_sound")));
  EXPECT_TRUE(s->is_registered("coin"));
  EXPECT_FALSE(s->is_registered("ghost"));
  s->play("ghost");
  EXPECT_EQ(s->playing(), 0);
  s->play("coin", -6.0, 0.1);
  EXPECT_EQ(s->playing(), 1);
  // Extreme arguments are clamped, never an error.
  s->play("coin", 1e9, -5.0);
  s->play("coin", std::nan(""), std::nan(""));
  EXPECT_GE(s->playing(), 1);
  // Turned off: nothing new starts.
  s->enabled = false;
  int before = s->playing();
  s->play("coin");
  EXPECT_LE(s->playing(), before);
  // More plays than sources recycle the oldest instead of failing.
  s->enabled = true;
  for (int i = 0; i < 100; i++) s->play("coin");
  EXPECT_LE(s->playing(), 24);
  // Registering a name again replaces its sound.
  EXPECT_TRUE(s->register_sound("coin", sfx("build")));
}

}  // namespace
