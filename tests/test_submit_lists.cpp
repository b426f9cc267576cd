// What is kept between frames must not change what is drawn: the count of drawing nodes under every node follows
// each change to the tree; a scene changed frame after frame (nodes added, removed, moved, hidden, reparented,
// materials and meshes swapped) gives the picture a fresh renderer draws of the same scene; kept text widths and
// lines are those of the text asked about now, whatever was asked before.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/core/scene_tree.h"
#include "engine/kit/app_runner.h"
#include "engine/kit/look_gl.h"
#include "engine/render/fx_nodes.h"
#include "engine/render/gl_util.h"
#include "engine/scene/camera3d.h"
#include "engine/scene/light.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/multimesh.h"
#include "engine/ui/control.h"
#include "engine/ui/font.h"
#include "test_window.h"
#include "scene_materials.h"

using namespace pw;

namespace {

uint32_t recount(const Node* n) {
  uint32_t k = (dynamic_cast<const VisualInstance3D*>(n) || dynamic_cast<const ParticleCloud*>(n) ||
                dynamic_cast<const BlobShadow*>(n))
                   ? 1
                   : 0;
  for (const auto& c : n->children()) k += recount(c.get());
  return k;
}

// Every node's kept count against one counted afresh; the first node that differs, or none.
const Node* first_wrong(const Node* n) {
  if (n->drawables() != recount(n)) return n;
  for (const auto& c : n->children())
    if (const Node* w = first_wrong(c.get())) return w;
  return nullptr;
}

TEST(DrawableCount, FollowsAddsRemovalsReparentsAndFrees) {
  SceneTree tree;
  Node* root = tree.root();
  auto* world = root->make_child<Node3D>("World");
  auto* ui = root->make_child<Control>("Panel");
  auto* logic = root->make_child<Node>("Logic");
  // A subtree built apart and then added counts as a whole.
  auto arm = std::make_unique<Node3D>("Arm");
  auto* bone = arm->make_child<Node3D>("Bone");
  bone->make_child<MeshInstance3D>("Hand", primitives::box());
  bone->make_child<BlobShadow>();
  Node3D* arm_raw = world->add_child(std::move(arm));
  auto* under_ui = ui->make_child<Node3D>("InPanel")->make_child<ParticleCloud>();
  logic->make_child<Node>("Timer");
  auto* multi = logic->make_child<MultiMeshInstance3D>("Trees");
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  const Step steps[] = {
      {"built", [] {}},
      {"reparent a drawing node under a plain one", [&] { multi->reparent(ui); }},
      {"reparent a subtree", [&] { arm_raw->reparent(logic); }},
      {"remove a child and drop it", [&] { ui->remove_child(under_ui->parent()); }},
      {"remove a child and keep it aside",
       [&] {
         auto kept = logic->remove_child(arm_raw);
         EXPECT_EQ(kept->drawables(), 2u);
         world->add_child(std::move(kept));
       }},
      {"free a node at the end of the frame",
       [&] {
         bone->queue_free();
         tree.step();
       }},
      {"add to a node already in the tree", [&] { arm_raw->make_child<MeshInstance3D>("Other", primitives::box()); }},
  };
  for (const Step& s : steps) {
    s.run();
    const Node* w = first_wrong(root);
    EXPECT_EQ(w, nullptr) << s.what << ": " << (w ? w->name() : "") << " counts " << (w ? w->drawables() : 0)
                          << ", has " << (w ? recount(w) : 0);
  }
  EXPECT_EQ(root->drawables(), 2u);  // the multimesh and the last box
  EXPECT_EQ(logic->drawables(), 0u);
}

// A width is the sum of its letters' advances taken in order, so one measured letter by letter is what measuring
// the whole text must give, however full the kept table is and whatever shares a slot with it.
TEST(TextMemo, WidthsAndLinesAreThoseOfTheTextAskedNow) {
  const Font& f = Font::get();
  if (!f.ok()) GTEST_SKIP() << "no font here";
  auto by_letters = [&](const std::string& t, float size) {
    float w = 0;
    for (size_t i = 0; i < t.size();) {
      size_t n = 1;
      while (i + n < t.size() && (uint8_t(t[i + n]) & 0xC0) == 0x80) n++;
      w += f.measure(t.substr(i, n), size);
      i += n;
    }
    return w;
  };
  std::string text = "Wave 7 of 12: 340 gold";
  const std::vector<std::string> wrapped_before = f.wrap("Đợt tiếp theo sắp đến, hãy chuẩn bị", 18.0f, 120.0f);
  for (int round = 0; round < 3; round++) {
    EXPECT_EQ(f.measure(text, 18.0f), by_letters(text, 18.0f)) << text;
    EXPECT_EQ(f.measure(text, 24.0f), by_letters(text, 24.0f)) << text;
    // Thousands of other texts fill and overwrite the table between the questions, many of one length (letters
    // of different widths: a slot shared with another text must not answer for it).
    auto word = [](int i) {
      std::string w = "gold ";
      for (int k = 0; k < 3; k++, i /= 26) w += char('a' + i % 26);
      return w;
    };
    for (int i = 0; i < 5000; i++) f.measure(word(i * 7 + round), 18.0f);
    int wrong = 0;
    for (int i = 0; i < 5000; i++)
      wrong += f.measure(word(i * 7 + round), 18.0f) != by_letters(word(i * 7 + round), 18.0f);
    EXPECT_EQ(wrong, 0);
    for (int i = 0; i < 3000; i++) f.wrap("lives " + std::to_string(i) + " of 20", 18.0f, 40.0f + float(i % 5));
    EXPECT_EQ(f.wrap("Đợt tiếp theo sắp đến, hãy chuẩn bị", 18.0f, 120.0f), wrapped_before);
    // The same string object edited in place: its new width, not the kept one.
    text[5] = char('1' + round);
    text += "0";
  }
  const std::vector<std::string> wide = f.wrap("Đợt tiếp theo sắp đến, hãy chuẩn bị", 18.0f, 0.0f);
  ASSERT_EQ(wide.size(), 1u);  // no width: one line
  EXPECT_GT(wrapped_before.size(), 1u);
}

using pwtest::bar_mat;
using pwtest::colour;

class KeptListsTest : public pwtest::WindowSuite<320, 180> {
 protected:
};

// The scene at step `k` of the script, as a fresh tree would have it. Meshes and materials are shared with the
// scripted tree, as a game's are between frames.
struct Parts {
  MeshPtr ground = primitives::plane(glm::vec2(30, 20));
  MeshPtr box = primitives::box(Vec3(1.5f), colour(0.8f, 0.3f, 0.2f));
  MeshPtr ball = primitives::sphere(0.8f, 1.6f, 16, 8, colour(0.9f, 0.9f, 0.95f));
  MeshPtr post = primitives::cylinder(0.4f, 0.5f, 1.2f, 12, true, true, colour(0.5f, 0.4f, 0.3f));
  StandardMaterialPtr grass = colour(0.47f, 0.68f, 0.30f), red = colour(0.8f, 0.3f, 0.2f),
                      red2 = colour(0.81f, 0.3f, 0.2f), blue = colour(0.2f, 0.3f, 0.8f),
                      yellow = colour(0.9f, 0.8f, 0.2f), glowing = colour(0.9f, 0.8f, 0.2f);
  // Bars over the figures and see-through shells: these draw with their own material values, not a palette.
  MeshPtr bar = primitives::quad(glm::vec2(1.6f, 0.3f));
  StandardMaterialPtr bar_bg = bar_mat(Color(0.08f, 0.06f, 0.06f, 0.9f)),
                      bar_fg = bar_mat(Color(0.35f, 0.82f, 0.29f, 1.0f)), glass = colour(0.3f, 0.6f, 0.9f),
                      glass2 = colour(0.9f, 0.5f, 0.3f);
  Parts() {
    for (auto* g : {&glass, &glass2}) {
      (*g)->albedo_color.a = 0.5f;
      (*g)->transparency = StandardMaterial::Transparency::ALPHA;
    }
    glowing->emission_enabled = true;
    glowing->emission = Color(0.6f, 0.2f, 0.1f, 1.0f);
    glowing->emission_energy = 0.8f;
    blue->cull_mode = StandardMaterial::Cull::FRONT;
  }
};

struct Scene {
  Node3D root{"Content"};
  Node3D *group = nullptr, *arm = nullptr, *bone2 = nullptr;
  MeshInstance3D *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *e = nullptr;
  Control* panel = nullptr;
};

void build_start(Scene& s, const Parts& p) {
  s.root.make_child<MeshInstance3D>("Ground", p.ground)->material_override = p.grass;
  s.group = s.root.make_child<Node3D>("Group");
  s.group->position = Vec3(-8.0f, 0.0f, 0.0f);
  s.a = s.group->make_child<MeshInstance3D>("A", p.box);
  s.a->position = Vec3(0.0f, 0.75f, 0.0f);
  s.b = s.group->make_child<MeshInstance3D>("B", p.ball);
  s.b->position = Vec3(3.0f, 0.8f, 0.0f);
  s.arm = s.root.make_child<Node3D>("Arm");
  s.bone2 = s.arm->make_child<Node3D>("Bone1")->make_child<Node3D>("Bone2");
  // Drawn through parents that are not 3D: their children keep the transform above them.
  s.panel = s.root.make_child<Control>("Panel");
  s.c = s.panel->make_child<MeshInstance3D>("C", p.box);
  s.c->position = Vec3(6.0f, 0.75f, -3.0f);
  s.c->material_override = p.blue;
  s.d = s.root.make_child<Node>("Logic")->make_child<MeshInstance3D>("D", p.post);
  s.d->position = Vec3(8.0f, 0.6f, 3.0f);
  for (int i = 0; i < 3; i++) {
    auto* bar = s.root.make_child<Node3D>("Bar");
    bar->position = Vec3(-9.0f + i * 6.0f, 2.4f, 0.0f);
    bar->make_child<MeshInstance3D>("Bg", p.bar)->material_override = p.bar_bg;
    auto* fg = bar->make_child<MeshInstance3D>("Fg", p.bar);
    fg->material_override = p.bar_fg;
    fg->scale = Vec3(0.3f + 0.3f * i, 0.7f, 1.0f);
    auto* shell = s.root.make_child<MeshInstance3D>("Shell", p.ball);
    shell->position = Vec3(-6.0f + i * 5.0f, 1.0f, 3.0f);
    shell->material_override = i == 1 ? p.glass2 : p.glass;
  }
}

// Step k's changes, applied to a scene at step k - 1 (the scripted one) or, one after another, to a new one.
void apply(Scene& s, const Parts& p, int k) {
  switch (k) {
    case 1:  // under a subtree that had nothing to draw
      s.e = s.bone2->make_child<MeshInstance3D>("E", p.box);
      s.e->position = Vec3(0.0f, 0.75f, 4.0f);
      s.e->material_override = p.yellow;
      s.arm->position = Vec3(-2.0f, 0.0f, 0.0f);
      break;
    case 2:
      s.group->visible = false;
      s.d->position = Vec3(7.0f, 0.6f, 4.0f);
      p.bar_fg->albedo_color = Color(0.9f, 0.3f, 0.2f, 1.0f);  // edited in place, as the game's bars are
      break;
    case 3:  // a material that differs in one value, another mesh, another face culling
      s.a->material_override = p.red2;
      s.b->mesh = p.box;
      s.c->material_override = p.red;
      break;
    case 4:
      s.group->visible = true;
      s.b->reparent(s.bone2);
      s.panel->remove_child(s.c);
      s.c = nullptr;
      break;
    case 5:
      s.e->material_override = p.glowing;
      s.a->rotation.y = 0.6f;
      p.glass->albedo_color.r = 0.1f;
      break;
    case 6:  // the subtree that drew goes, and the emission with it
      s.root.remove_child(s.arm);
      s.arm = s.bone2 = nullptr;
      s.e = s.b = nullptr;
      s.a->material_override = p.yellow;
      break;
    default:
      break;
  }
}

TEST_F(KeptListsTest, ASceneChangedBetweenFramesDrawsWhatAFreshRendererDraws) {
  SceneTree stage;
  LookKitGL look;
  LookRecord rec =
      look.setup_lighting(stage.root(), "day", json{{"amb_e", 0.5}, {"sun_e", 1.05}, {"shadow_dist", 70.0}});
  rec.sun->rotation = Vec3(glm::radians(-58.0f), glm::radians(-30.0f), 0.0f);
  auto* cam = stage.root()->make_child<Camera3D>("Cam");
  const float pitch = glm::radians(44.427f);
  cam->rotation = Vec3(-pitch, 0, 0);
  cam->position = Vec3(0, 0, 0.6f) + 60.0f * Vec3(0, std::sin(pitch), std::cos(pitch));
  cam->size = 24.0f;
  cam->make_current();

  const glm::ivec2 size(320, 180);
  Renderer& kept = app->renderer;
  kept.toon = 2.5f;
  Parts parts;
  Scene scripted;
  build_start(scripted, parts);
  for (int k = 0; k <= 6; k++) {
    apply(scripted, parts, k);
    for (int f = 0; f < 3; f++) kept.render(&scripted.root, size);
    std::vector<uint8_t> want, got;
    glm::ivec2 sz;
    ASSERT_TRUE(kept.read_pixels(got, sz));

    Scene fresh;
    build_start(fresh, parts);
    for (int j = 1; j <= k; j++) apply(fresh, parts, j);
    Renderer other;
    ASSERT_TRUE(other.init(kept.settings));
    other.toon = kept.toon;
    for (int f = 0; f < 2; f++) other.render(&fresh.root, size);
    ASSERT_TRUE(other.read_pixels(want, sz));
    other.shutdown();
    gl::set_context_alive(true);  // the kept renderer still draws on the context
    ASSERT_EQ(got.size(), want.size());
    size_t differ = 0;
    for (size_t i = 0; i < got.size(); i++) differ += got[i] != want[i];
    EXPECT_EQ(differ, 0u) << "step " << k;
  }
}

}  // namespace
