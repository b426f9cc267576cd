// --model-info and --model-shot: the summary a modder reads, and the picture.
#include <gtest/gtest.h>

#include <sstream>

#include <stb/stb_image.h>

#include "app/model_tool.h"
#include "gltf_writer.h"
#include "test_support.h"

using namespace pw;

namespace {

std::string walker(const pwtest::TempDir& dir) {
  gltf_writer::Spec s;
  s.boxes = {{0.0f, 2.0f}, {0.0f, 0.5f, 0.25f, 1.0f, 0.0f}};
  s.skinned = true;
  // The second clip has no name on purpose: the summary is expected to list it as animation_1,
  // after its index.
  s.clips = {{"Walk", 0.5f}, {"", 1.0f}};
  std::string p = dir.str() + "/walker.gltf";
  // EXPECT is used because an ASSERT cannot stand in a function that returns a value.
  EXPECT_TRUE(gltf_writer::write(p, s));
  return p;
}

}  // namespace

TEST(ModelTool, InfoListsNodesMeshesSkinsBonesClipsAndBounds) {
  pwtest::TempDir dir("modelinfo");
  std::ostringstream out;
  ASSERT_EQ(run_model_tool(walker(dir), "", out), 0);
  std::string s = out.str();
  // Looks for fragments instead of comparing the whole text, so spacing and order may change
  // without breaking the test. The upper bound of 2.000 in y comes from the first box, which spans
  // 0 to 2.
  for (const char* want : {"nodes (", "skeleton \"Armature\"", "mesh \"Box0\"", "meshes (2):", "skins: 1",
                           "skinned to 2 bones of \"Armature\"", "skeleton \"Armature\" (2 bones): root tip",
                           "clips (2):", "\"Walk\" 0.500 s", "\"animation_1\" 1.000 s",
                           "textures (0):", "bounding box: (-0.500, 0.000, -0.500) to (0.500, 2.000, 0.500)"})
    EXPECT_NE(s.find(want), std::string::npos) << want << " missing in:\n" << s;
}

TEST(ModelTool, UnreadableFileExitsOne) {
  pwtest::TempDir dir("modelinfo-bad");
  pwtest::write_text(dir.str() + "/bad.gltf", "{ nope");
  std::ostringstream out;
  // One capture spans both calls: a file that does not parse and one that does not exist. Both
  // must return 1 and name their file on stderr.
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_model_tool(dir.str() + "/bad.gltf", "", out), 1);
  EXPECT_EQ(run_model_tool(dir.str() + "/none.glb", "", out), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("bad.gltf"), std::string::npos) << err;
  EXPECT_NE(err.find("none.glb"), std::string::npos) << err;
}

TEST(ModelTool, ShotSavesAPictureOfTheModel) {
  pwtest::TempDir dir("modelshot");
  std::string png = dir.str() + "/shot.png";
  std::ostringstream out;
  int rc = run_model_tool(walker(dir), png, out);
  // A failure whose output never mentions a picture is taken as a machine without a GL context and
  // skipped. Any other failure goes on to the assertion below.
  if (rc != 0 && out.str().find("picture") == std::string::npos) GTEST_SKIP() << "no GL context here";
  ASSERT_EQ(rc, 0);
  int w = 0, h = 0, n = 0;
  // Asking for 3 channels gives three bytes per pixel whatever the file holds; n receives the
  // file's own channel count.
  unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
  ASSERT_TRUE(px);
  // The model fills the middle: its colour differs from the corner's background.
  auto at = [&](int x, int y) {
    // Pixels lie row by row, so in an image 100 wide the pixel (2, 2) starts at byte (2 * 100 + 2)
    // * 3 = 606.
    return glm::ivec3(px[(y * w + x) * 3], px[(y * w + x) * 3 + 1], px[(y * w + x) * 3 + 2]);
  };
  glm::ivec3 corner = at(2, 2), middle = at(w / 2, h / 2);
  int diff = std::abs(corner.x - middle.x) + std::abs(corner.y - middle.y) + std::abs(corner.z - middle.z);
  // Both samples are copies, so the pixels can be freed before the check.
  stbi_image_free(px);
  // The difference is summed over three channels: 20 in each gives 60, which is still not enough.
  EXPECT_GT(diff, 60) << "corner and middle look the same: the model is not in the picture";
}
