// Coarse copies by edge collapse: shape, parts, seams, borders and skin weights survive halving a mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

#include "engine/scene/model.h"
#include "engine/scene/simplify.h"

using namespace pw;

namespace {

// Growable mesh in the layout simplify_mesh reads: one entry per vertex in the four attribute
// arrays, and three indices per triangle. Tests append geometry, take input() and look the
// result's indices up in these same arrays.
struct TestMesh {
  std::vector<glm::vec3> pos, nrm;
  std::vector<glm::u16vec4> joints;
  std::vector<glm::vec4> weights;
  std::vector<uint32_t> idx;
  // The input holds pointers to this mesh's own vectors, so the mesh must outlive it. Callers may
  // then null a pointer or aim it at another array without touching the mesh.
  SimplifyInput input() const {
    SimplifyInput in;
    in.positions = &pos;
    in.normals = &nrm;
    in.joints = &joints;
    in.weights = &weights;
    in.indices = &idx;
    return in;
  }
  size_t tris() const { return idx.size() / 3; }
  // A smooth ellipsoid of shared vertices around `c`; the lower half follows joint 0, the upper joint 1, blended
  // across the middle.
  void add_ellipsoid(glm::vec3 c, glm::vec3 r, int seg, int rings) {
    // Offsetting by the vertices already present lets a second call add a part that shares no
    // vertex with the first.
    uint32_t base = (uint32_t)pos.size();
    for (int i = 0; i <= rings; i++) {
      float th = 3.14159265f * i / rings;
      for (int j = 0; j < seg; j++) {
        float ph = 6.2831853f * j / seg;
        glm::vec3 d(std::sin(th) * std::cos(ph), std::cos(th), std::sin(th) * std::sin(ph));
        // Sine of the rounded pi is not exactly zero, so the pole rows are set outright; all seg
        // vertices of such a row then share one position and one normal.
        if (i == 0 || i == rings) d = glm::vec3(0, i == 0 ? 1 : -1, 0);
        pos.push_back(c + d * r);
        // Dividing the unit direction by the radii gives the ellipsoid's true normal; d itself
        // would be right only for a sphere.
        nrm.push_back(glm::normalize(d / r));
        // The blend runs over d.y from -0.25 to 0.25: at 0.1, up is 0.7 and the weights are 0.3
        // and 0.7, so they always sum to one.
        float up = std::clamp(0.5f + d.y * 2.0f, 0.0f, 1.0f);
        joints.push_back(glm::u16vec4(0, 1, 0, 0));
        weights.push_back(glm::vec4(1.0f - up, up, 0, 0));
      }
    }
    for (int i = 0; i < rings; i++)
      for (int j = 0; j < seg; j++) {
        // The modulo joins the last column to the first, so the surface closes without duplicated
        // seam vertices.
        uint32_t a = base + i * seg + j, b = base + i * seg + (j + 1) % seg;
        uint32_t c2 = a + seg, d2 = b + seg;
        // In the first band a and b both lie on the pole, and in the last band c2 and d2 do, so
        // the triangle that would have no area is left out. That gives 2 * seg * (rings - 1)
        // triangles: 1216 for 32 by 20.
        if (i > 0) idx.insert(idx.end(), {a, b, c2});
        if (i < rings - 1) idx.insert(idx.end(), {b, d2, c2});
      }
  }
};

// Bounds go through the indices, because vertices that no remaining triangle uses stay in pos and
// would hide a shrunken shape.
glm::vec3 lo_of(const TestMesh& m, const std::vector<uint32_t>& idx) {
  glm::vec3 lo(1e9f);
  for (uint32_t i : idx) lo = glm::min(lo, m.pos[i]);
  return lo;
}
glm::vec3 hi_of(const TestMesh& m, const std::vector<uint32_t>& idx) {
  glm::vec3 hi(-1e9f);
  for (uint32_t i : idx) hi = glm::max(hi, m.pos[i]);
  return hi;
}

}  // namespace

// A figure-like mesh: a dense body and a thin plume on top (a separate part).
TEST(Simplify, HalvesABodyAndKeepsItsShapePartsAndWeights) {
  TestMesh m;
  m.add_ellipsoid(glm::vec3(0), glm::vec3(0.5f, 0.8f, 0.4f), 32, 20);
  size_t body = m.tris();
  // It spans y 0.75 to 1.25 and so dips below the body's top at 0.8, yet shares no vertices with
  // it and must count as its own part.
  m.add_ellipsoid(glm::vec3(0, 1.0f, 0), glm::vec3(0.02f, 0.25f, 0.02f), 6, 4);
  size_t plume = m.tris() - body;
  SimplifyOptions opt;
  SimplifyResult r = simplify_mesh(m.input(), opt);
  size_t out = r.indices.size() / 3;
  EXPECT_LE(out, (size_t)(m.tris() * 0.55));
  EXPECT_GE(out, (size_t)(m.tris() * 0.4));
  EXPECT_LE(r.error, opt.max_error);
  EXPECT_EQ(r.parts, 2);
  EXPECT_EQ(r.parts_kept, 2);
  // Scaling the tolerance by the box diagonal makes it independent of model size; here the
  // diagonal is about 2.42, allowing a corner to shift by about 0.07.
  const float diag = glm::length(hi_of(m, m.idx) - lo_of(m, m.idx));
  EXPECT_LT(glm::length(lo_of(m, r.indices) - lo_of(m, m.idx)), 0.03f * diag);
  EXPECT_LT(glm::length(hi_of(m, r.indices) - hi_of(m, m.idx)), 0.03f * diag);
  // The plume keeps its floor of triangles and its tip.
  size_t plume_out = 0;
  float plume_top = 0.0f;
  for (size_t t = 0; t < out; t++) {
    bool in_plume = m.pos[r.indices[t * 3]].y > 0.78f && std::abs(m.pos[r.indices[t * 3]].x) < 0.05f &&
                    m.pos[r.indices[t * 3 + 1]].y > 0.74f;
    plume_out += in_plume;
    if (in_plume)
      for (int c = 0; c < 3; c++) plume_top = std::max(plume_top, m.pos[r.indices[t * 3 + c]].y);
  }
  // A part that starts below the floor cannot reach it, so its own count of 36 caps the
  // expectation.
  EXPECT_GE(plume_out, std::min(plume, (size_t)opt.min_part_triangles));
  // The tip is the centre height 1.0 plus the radius 0.25.
  EXPECT_FLOAT_EQ(plume_top, 1.25f);
  // No triangle is degenerate, and every vertex drawn still has weights that sum to one.
  for (size_t t = 0; t < out; t++) {
    const uint32_t* q = &r.indices[t * 3];
    EXPECT_TRUE(q[0] != q[1] && q[1] != q[2] && q[0] != q[2]);
    for (int c = 0; c < 3; c++) {
      const glm::vec4& w = m.weights[q[c]];
      EXPECT_NEAR(w.x + w.y + w.z + w.w, 1.0f, 1e-5f);
    }
  }
}

// Where two vertices share a position with different normals (a hard edge) nothing moves; an open sheet keeps its
// outline exactly while its flat inside thins out.
TEST(Simplify, KeepsSeamsAndOpenBorders) {
  TestMesh box;
  for (int f = 0; f < 6; f++) {
    glm::vec3 n(0);
    // f / 2 picks the axis and f % 2 the side: f = 5 gives +z, with u along x and v along y.
    n[f / 2] = f % 2 ? 1.0f : -1.0f;
    glm::vec3 u(0), v(0);
    u[(f / 2 + 1) % 3] = 1.0f;
    v[(f / 2 + 2) % 3] = 1.0f;
    uint32_t b = (uint32_t)box.pos.size();
    for (int k = 0; k < 4; k++) {
      // Bit 0 of k chooses the side along u and bit 1 the side along v. Faces share no vertices,
      // so each cube corner exists three times with different normals.
      box.pos.push_back(n * 0.5f + u * ((k & 1) ? 0.5f : -0.5f) + v * ((k & 2) ? 0.5f : -0.5f));
      box.nrm.push_back(n);
    }
    box.idx.insert(box.idx.end(), {b, b + 1, b + 3, b, b + 3, b + 2});
  }
  SimplifyInput in = box.input();
  // The box fills neither skin array, so the input carries null for both.
  in.joints = nullptr;
  in.weights = nullptr;
  EXPECT_EQ(simplify_mesh(in).indices, box.idx);

  TestMesh sheet;
  const int n = 12;
  for (int y = 0; y <= n; y++)
    for (int x = 0; x <= n; x++) {
      sheet.pos.push_back(glm::vec3(x / (float)n, 0.0f, y / (float)n));
      sheet.nrm.push_back(glm::vec3(0, 1, 0));
    }
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      // Rows are n + 1 vertices wide: x = 0, y = 1 gives a = 13, b = 14, c = 26, d = 27.
      uint32_t a = y * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
      sheet.idx.insert(sheet.idx.end(), {a, c, b, b, c, d});
    }
  in = sheet.input();
  in.joints = nullptr;
  in.weights = nullptr;
  SimplifyResult r = simplify_mesh(in);
  EXPECT_LE(r.indices.size() / 3, sheet.tris() / 2 + 1);
  std::set<uint32_t> used(r.indices.begin(), r.indices.end());
  for (uint32_t corner : {0u, (uint32_t)n, (uint32_t)(n * (n + 1)), (uint32_t)(n * (n + 1) + n)})
    EXPECT_TRUE(used.count(corner)) << corner;
  // The outline stays on the square: every border edge left lies on one of its sides.
  std::map<std::pair<uint32_t, uint32_t>, int> uses;
  for (size_t t = 0; t < r.indices.size(); t += 3)
    for (int e = 0; e < 3; e++) {
      uint32_t a = r.indices[t + e], b = r.indices[t + (e + 1) % 3];
      // Ordering the pair gives both triangles beside an edge the same key, so a count of one
      // marks a border edge.
      uses[{std::min(a, b), std::max(a, b)}]++;
    }
  float border_len = 0.0f;
  for (const auto& [e, k] : uses) {
    if (k != 1) continue;
    glm::vec3 a = sheet.pos[e.first], b = sheet.pos[e.second];
    // Exact comparison works because 0 / n and n / n are exactly 0 and 1, and positions are read
    // from the source sheet.
    bool on_side = (a.x == b.x && (a.x == 0.0f || a.x == 1.0f)) || (a.z == b.z && (a.z == 0.0f || a.z == 1.0f));
    EXPECT_TRUE(on_side) << e.first << "-" << e.second;
    border_len += glm::length(a - b);
  }
  // Four sides of length one: a gap in the outline would make the sum fall short.
  EXPECT_FLOAT_EQ(border_len, 4.0f);
}

TEST(Simplify, BadInputComesBackUnchanged) {
  TestMesh m;
  m.add_ellipsoid(glm::vec3(0), glm::vec3(1), 12, 8);
  SimplifyInput in = m.input();
  std::vector<uint32_t> bad = m.idx;
  // The smallest index out of range, one past the last vertex.
  bad[5] = (uint32_t)m.pos.size();
  in.indices = &bad;
  EXPECT_EQ(simplify_mesh(in).indices, bad);
  // Seven indices are two triangles and one left over.
  std::vector<uint32_t> ragged(m.idx.begin(), m.idx.begin() + 7);
  in.indices = &ragged;
  EXPECT_EQ(simplify_mesh(in).indices, ragged);
  // With every vertex at one point the mesh has no extent, though its indices are valid.
  std::vector<glm::vec3> same(m.pos.size(), glm::vec3(2.0f));
  in = m.input();
  in.positions = &same;
  EXPECT_EQ(simplify_mesh(in).indices, m.idx);
  EXPECT_TRUE(simplify_mesh(SimplifyInput{}).indices.empty());
}

// The shipped figures, their parts merged as the renderer draws them: each halves without losing a part.
TEST(Simplify, ShippedFiguresHalveWithAllTheirParts) {
  for (const char* name : {"mon/Big_Alien.glb", "mon/Flying_Dragon_Evolved.glb", "chars/Warrior.glb"}) {
    auto model = ModelScene::load(std::string(PW_SOURCE_DIR) + "/assets/q/" + name);
    ASSERT_TRUE(model) << name;
    TestMesh m;
    for (const auto& item : model->items) {
      if (!item.mesh) continue;
      for (const Surface& s : item.mesh->surfaces) {
        // Unskinned surfaces are skipped, since this check merges only geometry that has joints
        // and weights to append.
        if (!s.skinned() || s.indices.empty()) continue;
        // Taken before the insert, so the surface's own indices can be shifted to where its
        // vertices land in the merged arrays.
        uint32_t base = (uint32_t)m.pos.size();
        m.pos.insert(m.pos.end(), s.positions.begin(), s.positions.end());
        m.nrm.insert(m.nrm.end(), s.normals.begin(), s.normals.end());
        m.joints.insert(m.joints.end(), s.joints.begin(), s.joints.end());
        m.weights.insert(m.weights.end(), s.weights.begin(), s.weights.end());
        for (uint32_t i : s.indices) m.idx.push_back(base + i);
      }
    }
    // A surface without a normal per vertex would misalign the normals of those merged after it.
    ASSERT_EQ(m.nrm.size(), m.pos.size()) << name;
    // Stops an empty or tiny merge from passing the ratio checks below without testing anything.
    ASSERT_GT(m.tris(), 500u) << name;
    SimplifyResult r = simplify_mesh(m.input());
    EXPECT_EQ(r.parts_kept, r.parts) << name;
    EXPECT_LE(r.error, SimplifyOptions{}.max_error) << name;
    EXPECT_LE(r.indices.size() / 3, m.tris() * 0.6) << name;
    const float diag = glm::length(hi_of(m, m.idx) - lo_of(m, m.idx));
    EXPECT_LT(glm::length(lo_of(m, r.indices) - lo_of(m, m.idx)), 0.03f * diag) << name;
    EXPECT_LT(glm::length(hi_of(m, r.indices) - hi_of(m, m.idx)), 0.03f * diag) << name;
  }
}
