// The model check for data packs, and the once-only warning for a clip a look names but its model lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/core/files.h"
#include "engine/scene/animation.h"
#include "engine/scene/clip_warnings.h"
#include "game/view/looks.h"
#include "game/view/model_check.h"
#include "gltf_writer.h"
#include "test_support.h"

using namespace pw;

namespace {

// Every look's model as a small skinned box holding exactly the clips of its look's map.
void write_pack(const std::string& root) {
  // Names are gathered per model rather than per look, since looks can share a model. The set
  // holds the union of their clips without duplicates, so one file serves them all; writing a file
  // per look would let the last one overwrite the others.
  std::map<std::string, std::set<std::string>> clips;
  for (auto& [id, look] : Looks::LOOKS)
    for (auto& [action, clip] : *look.anims)
      if (!clip.empty()) clips[look.model].insert(clip);
  for (auto& [model, names] : clips) {
    gltf_writer::Spec s;
    s.boxes = {{0.0f, 1.0f}};
    s.skinned = true;
    for (auto& n : names) s.clips.push_back({n, 0.5f});
    std::string p = root + "/assets/q/" + model + ".gltf";
    // Model names carry a folder, as in mon/Big_Fish, which has to exist before the file can be
    // written.
    pwtest::fs::create_directories(pwtest::fs::path(p).parent_path());
    // A failed ASSERT leaves only this function, not the test that called it, and works only in a
    // function returning void.
    ASSERT_TRUE(gltf_writer::write(p, s));
  }
}

}  // namespace

TEST(ModelCheck, ShippedLooksAreSound) {
  files::set_data_override("");
  files::set_resource_root(PW_SOURCE_DIR);
  // Comparing with an empty vector instead of testing empty() makes gtest print the complaints
  // themselves on failure.
  EXPECT_EQ(check_look_models(), std::vector<std::string>{});
}

TEST(ModelCheck, NamesTheLookTheFileAndTheClip) {
  pwtest::TempDir dir("modelcheck");
  write_pack(dir.str());
  files::set_data_override("");
  files::set_resource_root(dir.str());
  // The pack has to be clean before it is damaged, so that the lines counted further down come
  // from the three changes below and nothing else.
  ASSERT_EQ(check_look_models(), std::vector<std::string>{});

  std::string q = dir.str() + "/assets/q/";
  // The three changes cover different failures: a file that is gone, one that is there but does
  // not parse, and one that loads but lacks a clip.
  pwtest::fs::remove(q + "mon/Big_Fish.gltf");                   // ironjaw
  pwtest::write_text(q + "mon/Flying_Pigeon.gltf", "{ broken");  // pigeon
  gltf_writer::Spec chick;                                       // chicken: no Bite_Front
  chick.boxes = {{0.0f, 1.0f}};
  chick.skinned = true;
  chick.clips = {{"Walk", 0.5f}, {"Idle", 0.5f}, {"Death", 0.5f}, {"HitRecieve", 0.5f}};
  ASSERT_TRUE(gltf_writer::write(q + "mon/Blob_Chicken.gltf", chick));

  auto lines = check_look_models();
  // One line for ironjaw, one for pigeon and two for chicken, whose attack and shoot both name
  // Bite_Front. A missing or broken file yields a single line, not a further one for each clip it
  // would have held.
  ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
  // Both fragments must stand in the same line, so the reason given for one look cannot satisfy
  // the check for another.
  auto has = [&](const std::string& a, const std::string& b) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.find(a) != std::string::npos && l.find(b) != std::string::npos;
    });
  };
  EXPECT_TRUE(has("look \"ironjaw\": model file assets/q/mon/Big_Fish.gltf", "is missing"));
  EXPECT_TRUE(has("look \"pigeon\": model file assets/q/mon/Flying_Pigeon.gltf", "cannot be read"));
  EXPECT_TRUE(
      has("look \"chicken\": model file assets/q/mon/Blob_Chicken.gltf", "no clip \"Bite_Front\" (action \"attack\")"));
  EXPECT_TRUE(has("look \"chicken\"", "no clip \"Bite_Front\" (action \"shoot\")"));
  // The resource root outlives this test, so it is pointed back at the source tree for whatever
  // runs next.
  files::set_resource_root(PW_SOURCE_DIR);
}

TEST(ClipWarnings, OncePerModelAndClip) {
  AnimationPlayer player;
  Animation walk;
  walk.name = "Walk";
  player.add_animation(walk);
  // Against a player that has only Walk, this map lacks Idle and Death. The empty name under hit
  // stands for no clip and must not be reported.
  const std::map<std::string, std::string> anims = {{"walk", "Walk"}, {"idle", "Idle"}, {"die", "Death"}, {"hit", ""}};

  testing::internal::CaptureStderr();
  warn_missing_clips("test/Once", &player, anims);
  warn_missing_clips("test/Once", &player, anims);  // a second figure of the same model says nothing new
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
  EXPECT_NE(err.find("test/Once has no clip \"Idle\""), std::string::npos) << err;
  EXPECT_NE(err.find("\"Death\""), std::string::npos) << err;
  EXPECT_EQ(err.find("\"Walk\""), std::string::npos) << err;

  // Another model with the same clip missing is told apart; a model without any player lacks every clip.
  EXPECT_TRUE(warn_missing_clip("test/Other", "Idle"));
  // The result tells whether the pair is new: true the first time, false on a repeat. That memory
  // lasts beyond a call, which is why the parts of this test use different model names.
  EXPECT_FALSE(warn_missing_clip("test/Other", "Idle"));
  testing::internal::CaptureStderr();
  warn_missing_clips("test/NoPlayer", nullptr, anims);
  err = testing::internal::GetCapturedStderr();
  // Without a player Walk is missing too, so Walk, Idle and Death make three lines; the empty name
  // still makes none.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3) << err;
}
