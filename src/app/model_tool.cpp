/*
 * Loads one model file, prints a text summary of it and, if asked, draws it into a picture through
 * a hidden window. run_model_tool loads the scene and hands the same object first to summary and
 * then to shoot, so the text is already out when drawing fails. Both work on fresh instances of
 * the scene and leave the loaded one unchanged. Errors go to stderr and the summary to the given
 * stream.
 */
#include "app/model_tool.h"

#include <cstdio>
#include <iostream>
#include <map>

#include <glm/gtc/constants.hpp>

#include "engine/core/scene_tree.h"
#include "engine/kit/app_runner.h"
#include "engine/kit/kit.h"
#include "engine/kit/look_gl.h"
#include "engine/platform/viewport.h"
#include "engine/scene/animation.h"
#include "engine/scene/camera3d.h"
#include "engine/scene/mesh_instance.h"
#include "engine/scene/model.h"
#include "engine/scene/skeleton.h"
#include "engine/scene/visual_instance.h"

namespace pw {

namespace {

// The format may use up to three doubles; surplus arguments are ignored, which lets the clip
// length pass two zeros. snprintf cuts the text at 95 characters instead of overrunning buf.
std::string fmt(const char* f, double a, double b, double c) {
  char buf[96];
  std::snprintf(buf, sizeof buf, f, a, b, c);
  return buf;
}

const char* kind_name(ModelScene::Kind k) {
  switch (k) {
    case ModelScene::Kind::NODE3D:
      return "node";
    case ModelScene::Kind::MESH:
      return "mesh";
    case ModelScene::Kind::SKELETON:
      return "skeleton";
    case ModelScene::Kind::PLAYER:
      return "animation player";
  }
  // Reached only when k holds a value outside the cases above.
  return "?";
}

void summary(const ModelScene& sc, std::ostream& out) {
  out << "model " << sc.path << "\n";
  std::vector<int> depth(sc.items.size(), 0);
  out << "nodes (" << sc.items.size() << "):\n";
  for (size_t i = 0; i < sc.items.size(); i++) {
    const auto& it = sc.items[i];
    // A depth can be built on only when the parent comes earlier in the list, since its own depth
    // is then known. A root, or an item whose parent comes later, stays at depth 0. A chain of
    // items 0, 1, 2 gets depths 0, 1, 2 and extra indents of 0, 2 and 4 spaces.
    if (it.parent >= 0 && it.parent < (int)i) depth[i] = depth[it.parent] + 1;
    out << "  " << std::string(depth[i] * 2, ' ') << kind_name(it.kind) << " \"" << it.name << "\"\n";
  }
  int meshes = 0, skins = 0;
  for (const auto& it : sc.items) {
    // The same test guards the listing below, so the count in the heading matches the lines under
    // it.
    if (it.kind != ModelScene::Kind::MESH || !it.mesh) continue;
    meshes++;
    // Adds one for each skinned mesh, so a skin shared by two meshes counts twice.
    skins += it.skin != nullptr;
  }
  out << "meshes (" << meshes << "):\n";
  for (const auto& it : sc.items) {
    if (it.kind != ModelScene::Kind::MESH || !it.mesh) continue;
    size_t verts = 0, tris = 0;
    // Totals run over all surfaces of the mesh. Three indices make a triangle: 36 indices count as
    // 12.
    for (auto& s : it.mesh->surfaces) verts += s.positions.size(), tris += s.indices.size() / 3;
    out << "  \"" << it.name << "\": " << it.mesh->surfaces.size() << " surfaces, " << verts << " vertices, " << tris
        << " triangles";
    if (it.skin)
      out << ", skinned to " << it.skin->bind_bones.size() << " bones of \"" << sc.items[it.skeleton].name << "\"";
    out << "\n";
  }
  out << "skins: " << skins << "\n";
  for (const auto& it : sc.items) {
    if (it.kind != ModelScene::Kind::SKELETON || !it.skel) continue;
    out << "skeleton \"" << it.name << "\" (" << it.skel->bones.size() << " bones):";
    for (auto& b : it.skel->bones) out << " " << b.name;
    out << "\n";
  }
  // A scene without a clip library has a null pointer here and is listed with 0 clips.
  size_t nclips = sc.clips ? sc.clips->clips.size() : 0;
  out << "clips (" << nclips << "):\n";
  for (size_t i = 0; i < nclips; i++) {
    const Animation& a = sc.clips->clips[i];
    out << "  \"" << a.name << "\" " << fmt("%.3f s", a.length, 0, 0) << ", " << a.tracks.size() << " tracks\n";
  }
  out << "textures (" << sc.textures.size() << "):\n";
  for (auto& t : sc.textures) {
    out << "  " << t.source << ": ";
    if (t.texture)
      out << t.texture->width << " x " << t.texture->height << "\n";
    else
      out << "cannot be read\n";
  }
  // The box is measured on a temporary instance, because tree_aabb works on nodes and not on the
  // loaded description. The instance is freed when the function returns.
  auto copy = sc.instantiate();
  Aabb b = copy ? tree_aabb(copy.get()) : Aabb();
  if (b.empty) {
    out << "bounding box: none (nothing visible)\n";
  } else {
    glm::vec3 lo = b.position, hi = b.end();
    out << "bounding box: " << fmt("(%.3f, %.3f, %.3f)", lo.x, lo.y, lo.z) << " to "
        << fmt("(%.3f, %.3f, %.3f)", hi.x, hi.y, hi.z) << ", size "
        << fmt("%.3f x %.3f x %.3f", b.size.x, b.size.y, b.size.z) << "\n";
  }
  for (auto& w : sc.warnings) out << "warning: " << w << "\n";
}

// The model in the game's light and toon look, three-quarter view from above, framed to fill the picture.
int shoot(const ModelScene& sc, const std::string& shot) {
  const int W = 640, H = 640;
  // The size is fixed before the window opens, and the window asks for the same 640 x 640.
  Viewport::main().keep_size = true;
  Viewport::main().set_size({W, H});
  WindowOptions wo;
  wo.width = W;
  wo.height = H;
  wo.hidden = true;
  wo.vsync = false;
  WindowedApp app;
  if (!app.open(wo, false)) {
    std::cerr << "model shot: no window for drawing, " << shot << " not saved\n";
    return 1;
  }
  // Declared after app, so it is destroyed first: the nodes are gone before the window they were
  // drawn with, on the early returns too.
  SceneTree tree;
  Kit::get().look->setup_lighting(tree.root(), "day", json::object());
  Kit::get().look->apply_toon(2.5f);
  auto body = sc.instantiate();
  if (!body) {
    std::cerr << "model shot: the model is empty, " << shot << " not saved\n";
    return 1;
  }
  Node3D* model = tree.root()->add_child(std::move(body));
  // Playing comes before seeking, because the length asked for is that of the current clip. A clip
  // of 2 s is posed at 1 s. Without a player or a clip the model is drawn as instantiated.
  if (auto* p = model->find_child_of_type<AnimationPlayer>()) {
    auto names = p->get_animation_list();
    if (!names.empty()) {
      p->play(names[0], 0.0);
      p->seek(p->current_animation_length() * 0.5);
    }
  }
  Aabb b = tree_aabb(model);
  glm::vec3 centre = b.empty ? glm::vec3(0) : b.position + b.size * 0.5f;
  // The longest side sets the framing. The floor of 0.01 keeps a model without extent from giving
  // a view of size zero, and an empty box is framed as one unit around the origin.
  float extent = b.empty ? 1.0f : std::max({b.size.x, b.size.y, b.size.z, 0.01f});
  auto* cam = tree.root()->make_child<Camera3D>("ModelCam");
  cam->keep_aspect = Camera3D::KeepAspect::KEEP_HEIGHT;
  cam->size = extent * 1.6f;
  float pitch = glm::radians(30.0f), yaw = glm::radians(30.0f);
  cam->rotation = glm::vec3(-pitch, yaw, 0.0f);
  // Unit vector from the model towards the camera, about (0.433, 0.5, 0.75) for these angles. It
  // is built from the same pitch and yaw as the rotation above; changing one without the other
  // would turn the view off the model.
  glm::vec3 back(std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch));
  // The distance grows with the model: an extent of 2 gives a view size of 3.2 and a camera 18
  // units from the centre.
  cam->position = centre + back * (extent * 4.0f + 10.0f);
  cam->make_current();
  for (int i = 0; i < 2; i++) app.draw(tree);
  if (!app.draw_and_save(tree, shot)) return 1;
  return 0;
}

}  // namespace

int run_model_tool(const std::string& file, const std::string& shot, std::ostream& out) {
  std::string err;
  auto sc = ModelScene::load(file, &err);
  if (!sc) {
    std::cerr << "model info: cannot read " << file << (err.empty() ? "" : ": " + err) << "\n";
    return 1;
  }
  summary(*sc, out);
  if (!shot.empty()) {
    int rc = shoot(*sc, shot);
    // The picture line is printed only once the file was saved; a failed shot returns 1 with the
    // summary already written.
    if (rc == 0) out << "picture: " << shot << "\n";
    return rc;
  }
  return 0;
}

// Short form for the command line, writing to standard output.
int run_model_tool(const std::string& file, const std::string& shot) { return run_model_tool(file, shot, std::cout); }

}  // namespace pw
