// What a fast start leans on: linked programs kept in the cache folder (a damaged, cut, foreign or refused file
// is compiled over and the program still draws), and models read ahead on another thread (the list kept between
// runs names only plain asset paths; a model read ahead is the one loaded in place).
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/files.h"
#include "engine/render/gl_util.h"
#include "game/view/model_preload.h"
#include "test_support.h"
#include "test_window.h"

using namespace pw;
using namespace pwtest;

namespace {

const char* VS = R"(
layout(location = 0) in vec2 a_pos;
uniform vec2 u_off;
void main() {
  vec2 p = vec2((gl_VertexID << 1) & 2, gl_VertexID & 2) * 2.0 - 1.0;
  gl_Position = vec4(p + u_off, 0.0, 1.0);
}
)";
const char* FS = R"(
uniform vec4 u_col;
out vec4 frag;
void main() { frag = u_col; }
)";

// The colour a program draws over a small target with u_col set to `col`.
std::vector<uint8_t> drawn_by(gl::Program& p, const glm::vec4& col) {
  GLuint tex = 0, fbo = 0, vao = 0;
  glGenTextures(1, &tex);
  glBindTexture(GL_TEXTURE_2D, tex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
  glViewport(0, 0, 4, 4);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glGenVertexArrays(1, &vao);
  glBindVertexArray(vao);
  p.use();
  p.set("u_off", glm::vec2(0.0f));
  p.set("u_col", col);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  std::vector<uint8_t> px(4);
  glReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glDeleteTextures(1, &tex);
  glDeleteVertexArrays(1, &vao);
  return px;
}

std::vector<fs::path> blobs(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& f : fs::directory_iterator(dir)) out.push_back(f.path());
  return out;
}

uint64_t fnv(const std::vector<char>& b) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (char c : b) h = (h ^ (unsigned char)c) * 0x100000001b3ull;
  return (h ^ 0xff) * 0x100000001b3ull;
}

}  // namespace

TEST(ProgramCache, ABlobThatDoesNotMatchIsCompiledOverAndStillDraws) {
  std::unique_ptr<WindowedApp> app(open_hidden_window(64, 64));
  if (!app) GTEST_SKIP() << "no GL context here";
  GLint formats = 0;
  glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
  if (formats <= 0) GTEST_SKIP() << "the driver keeps no program binaries";
  TempDir dir("program_cache");
  const std::string saved = gl::program_cache_dir;
  gl::program_cache_dir = dir.str();
  const std::vector<uint8_t> red = {255, 0, 0, 255};
  auto build = [&](const std::string& defines, bool& from_cache) {
    gl::Program p;
    bool ok = p.build("t", VS, FS, defines);
    from_cache = p.from_cache();
    EXPECT_TRUE(ok);
    return ok ? drawn_by(p, glm::vec4(1, 0, 0, 1)) : std::vector<uint8_t>();
  };
  bool cached = true;
  EXPECT_EQ(build("", cached), red);
  EXPECT_FALSE(cached);
  ASSERT_EQ(blobs(dir.path).size(), 1u);
  const fs::path file = blobs(dir.path)[0];
  EXPECT_EQ(build("", cached), red);
  EXPECT_TRUE(cached);

  auto damage = [&](auto&& how) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    how(bytes);
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), (std::streamsize)bytes.size());
  };
  // One byte of the blob flipped; the file cut short; junk the driver refuses under a header and sum that
  // match it; another program's file under this one's name; an empty file.
  const size_t HEAD = 32;
  std::vector<std::function<void(std::vector<char>&)>> faults = {
      [](std::vector<char>& b) { b[b.size() / 2] ^= 0x5a; },
      [](std::vector<char>& b) { b.resize(b.size() / 3); },
      [&](std::vector<char>& b) {
        std::vector<char> junk(b.begin() + HEAD, b.end());
        for (size_t i = 0; i < junk.size(); i++) junk[i] = (char)(i * 31 + 7);
        uint64_t sum = fnv(junk);
        std::memcpy(b.data() + 16, &sum, 8);
        std::copy(junk.begin(), junk.end(), b.begin() + HEAD);
      },
      [&](std::vector<char>& b) {
        bool c = false;
        build("#define OTHER\n", c);
        for (const fs::path& f : blobs(dir.path))
          if (f != file) {
            std::ifstream in(f, std::ios::binary);
            b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            in.close();
            fs::remove(f);
          }
      },
      [](std::vector<char>& b) { b.clear(); },
  };
  for (size_t k = 0; k < faults.size(); k++) {
    damage(faults[k]);
    EXPECT_EQ(build("", cached), red) << "fault " << k;
    EXPECT_FALSE(cached) << "fault " << k;
    EXPECT_EQ(build("", cached), red) << "fault " << k;
    EXPECT_TRUE(cached) << "fault " << k << ": written again after compiling";
  }
  // A program that does not compile still fails with a cache folder.
  gl::Program bad;
  EXPECT_FALSE(bad.build("bad", VS, "void main() { nonsense; }", ""));
  gl::program_cache_dir = saved;
}

TEST(ModelPreload, TheListKeepsPlainAssetPathsAndAModelReadAheadIsTheLoadedOne) {
  TempDir dir("start_models");
  const std::string list = dir.str() + "/start-models.txt";
  {
    std::ofstream out(list);
    out << "assets/q/un/Rock_1.glb\n/etc/passwd\nassets/../../etc/passwd\nassets/q/un/a b.glb\n"
        << "data/levels.json\nassets/q/un/Rock_1.glb\nassets/q/un/Rock_2.glb\n";
  }
  const std::vector<std::string> want = {"assets/q/un/Rock_1.glb", "assets/q/un/Rock_2.glb"};
  EXPECT_EQ(model_preload::read_list(list), want);
  EXPECT_TRUE(model_preload::read_list(dir.str() + "/none.txt").empty());
  ASSERT_TRUE(model_preload::write_list(list, {"assets/q/un/Rock_2.glb", "/etc/passwd"}));
  EXPECT_EQ(model_preload::read_list(list), std::vector<std::string>{"assets/q/un/Rock_2.glb"});

  model_preload::start({"assets/q/un/Rock_1.glb", "assets/q/un/NoSuchModel.glb", "assets/q/un/Rock_2.glb"});
  model_preload::wait();
  std::shared_ptr<ModelScene> ahead = model_preload::take("assets/q/un/Rock_1.glb");
  ASSERT_TRUE(ahead);
  std::shared_ptr<ModelScene> direct = ModelScene::load(files::resolve("assets/q/un/Rock_1.glb"));
  ASSERT_TRUE(direct);
  ASSERT_EQ(ahead->items.size(), direct->items.size());
  for (size_t i = 0; i < direct->items.size(); i++) {
    EXPECT_EQ(ahead->items[i].name, direct->items[i].name);
    if (direct->items[i].mesh) EXPECT_EQ(ahead->items[i].mesh->surfaces.size(), direct->items[i].mesh->surfaces.size());
  }
  EXPECT_FALSE(model_preload::take("assets/q/un/NoSuchModel.glb"));  // the caller loads it and says why
  EXPECT_FALSE(model_preload::take("assets/q/un/Bush_1.glb"));       // never asked for
  EXPECT_FALSE(model_preload::take("assets/q/un/Rock_1.glb"));       // taken once only
  model_preload::stop();
  EXPECT_FALSE(model_preload::take("assets/q/un/Rock_2.glb"));  // dropped with the stop
}
