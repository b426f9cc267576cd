/*
 * Builds simple solids and flat sheets, each as a mesh with one surface. A shape function fills a
 * Builder with vertices and triangles, then ends with done(), which moves the surface out, so a
 * Builder serves for one mesh. Curved shapes lay out rows or columns of vertices and stitch
 * neighbours together with quads, sharing vertices for smooth shading. Flat faces get vertices of
 * their own, which keeps the edges between them hard.
 */
#include <cmath>

#include <glm/gtc/constants.hpp>

#include "engine/scene/mesh.h"

namespace pw::primitives {

namespace {

constexpr float TAU = glm::two_pi<float>();

struct Builder {
  Surface s;
  uint32_t vert(glm::vec3 p, glm::vec3 n, glm::vec2 uv) {
    s.positions.push_back(p);
    s.normals.push_back(n);
    s.uvs.push_back(uv);
    return (uint32_t)s.positions.size() - 1;
  }
  // Counter-clockwise seen from the front.
  void tri(uint32_t a, uint32_t b, uint32_t c) { s.indices.insert(s.indices.end(), {a, b, c}); }
  // Corners go round the outline in order; the split runs from a to c.
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    tri(a, b, c);
    tri(a, c, d);
  }
  // A flat face from four corners given counter-clockwise from the front.
  void face(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d) {
    // The first three corners set the normal for all four, so the corners should be coplanar and
    // the first three not on one line.
    glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
    // Corner a is the bottom left of the texture, as v is 0 at the top.
    quad(vert(a, n, {0, 1}), vert(b, n, {1, 1}), vert(c, n, {1, 0}), vert(d, n, {0, 0}));
  }
  MeshPtr done(MaterialPtr mat, const char* name) {
    s.material = std::move(mat);
    auto m = std::make_shared<Mesh>();
    m->name = name;
    m->add_surface(std::move(s));
    return m;
  }
};

}  // namespace

MeshPtr box(glm::vec3 size, MaterialPtr mat) {
  Builder b;
  glm::vec3 h = size * 0.5f;
  // Takes corner signs of -1 or 1 and scales them to the half size.
  auto P = [&](float x, float y, float z) { return glm::vec3(x * h.x, y * h.y, z * h.z); };
  b.face(P(-1, -1, 1), P(1, -1, 1), P(1, 1, 1), P(-1, 1, 1));      // +z
  b.face(P(1, -1, -1), P(-1, -1, -1), P(-1, 1, -1), P(1, 1, -1));  // -z
  b.face(P(1, -1, 1), P(1, -1, -1), P(1, 1, -1), P(1, 1, 1));      // +x
  b.face(P(-1, -1, -1), P(-1, -1, 1), P(-1, 1, 1), P(-1, 1, -1));  // -x
  b.face(P(-1, 1, 1), P(1, 1, 1), P(1, 1, -1), P(-1, 1, -1));      // +y
  b.face(P(-1, -1, -1), P(1, -1, -1), P(1, -1, 1), P(-1, -1, 1));  // -y
  return b.done(std::move(mat), "box");
}

MeshPtr sphere(float radius, float height, int radial_segments, int rings, MaterialPtr mat) {
  Builder b;
  // Three segments are the fewest that enclose a volume, and two rings leave one row of vertices
  // between the poles.
  radial_segments = std::max(radial_segments, 3);
  rings = std::max(rings, 2);
  // Height is independent of the radius, so this can be an ellipsoid: radius 1 with height 4
  // reaches y = 2 and -2.
  float hh = height * 0.5f;
  for (int r = 0; r <= rings; r++) {
    float v = (float)r / rings;
    float phi = v * glm::pi<float>();  // 0 at the top
    float y = std::cos(phi), ring = std::sin(phi);
    // The last column repeats the first one's place with u = 1; sharing those vertices would
    // squeeze the whole texture backwards into the last segment.
    for (int i = 0; i <= radial_segments; i++) {
      float u = (float)i / radial_segments;
      float th = u * TAU;
      glm::vec3 unit(std::sin(th) * ring, y, std::cos(th) * ring);
      glm::vec3 p(unit.x * radius, unit.y * hh, unit.z * radius);
      // Normal of an ellipsoid: scale the unit normal by the inverse axes.
      glm::vec3 n = glm::normalize(
          glm::vec3(unit.x / std::max(radius, 1e-6f), unit.y / std::max(hh, 1e-6f), unit.z / std::max(radius, 1e-6f)));
      b.vert(p, n, {u, v});
    }
  }
  uint32_t w = radial_segments + 1;
  for (int r = 0; r < rings; r++)
    for (int i = 0; i < radial_segments; i++) {
      // With 4 segments a row holds 5 vertices, so r = 1, i = 2 gives a = 7 and c = 12, and the
      // quad is 7, 12, 13, 8.
      uint32_t a = r * w + i, c = (r + 1) * w + i;
      // At each pole a quad's corners meet, so one of its two triangles has practically no area.
      b.quad(a, c, c + 1, a + 1);
    }
  return b.done(std::move(mat), "sphere");
}

MeshPtr cylinder(float top_radius, float bottom_radius, float height, int radial_segments, bool cap_top,
                 bool cap_bottom, MaterialPtr mat) {
  Builder b;
  radial_segments = std::max(radial_segments, 3);
  float hh = height * 0.5f;
  // Tilts the side normals to match the taper: bottom radius 1, top 0 and height 1 give slope 1, a
  // normal leaning 45 degrees up. Equal radii give 0.
  float slope = (bottom_radius - top_radius) / std::max(height, 1e-6f);
  uint32_t base = 0;
  for (int i = 0; i <= radial_segments; i++) {
    float u = (float)i / radial_segments, th = u * TAU;
    glm::vec3 dir(std::sin(th), 0.0f, std::cos(th));
    glm::vec3 n = glm::normalize(glm::vec3(dir.x, slope, dir.z));
    uint32_t t = b.vert(glm::vec3(dir.x * top_radius, hh, dir.z * top_radius), n, {u, 0.0f});
    b.vert(glm::vec3(dir.x * bottom_radius, -hh, dir.z * bottom_radius), n, {u, 1.0f});
    if (i == 0) base = t;
  }
  for (int i = 0; i < radial_segments; i++) {
    // Side vertices alternate top and bottom, so column i starts at 2 * i and the next pair
    // belongs to column i + 1.
    uint32_t t0 = base + i * 2, b0 = t0 + 1, t1 = t0 + 2, b1 = t0 + 3;
    b.quad(t0, b0, b1, t1);
  }
  auto cap = [&](float y, float r, bool up) {
    // A cone's tip has no cap to draw.
    if (r <= 0.0f) return;
    glm::vec3 n(0, up ? 1.0f : -1.0f, 0);
    uint32_t c = b.vert({0, y, 0}, n, {0.5f, 0.5f});
    // The rim is added again instead of reusing the side's vertices, because the cap needs a
    // straight up or down normal and its own uvs.
    uint32_t first = (uint32_t)b.s.positions.size();
    for (int i = 0; i <= radial_segments; i++) {
      float th = (float)i / radial_segments * TAU;
      b.vert({std::sin(th) * r, y, std::cos(th) * r}, n, {0.5f + 0.5f * std::sin(th), 0.5f + 0.5f * std::cos(th)});
    }
    for (int i = 0; i < radial_segments; i++) {
      // The rim runs counter-clockwise seen from above, so the lower cap swaps the order to face
      // down.
      if (up)
        b.tri(c, first + i, first + i + 1);
      else
        b.tri(c, first + i + 1, first + i);
    }
  };
  if (cap_top) cap(hh, top_radius, true);
  if (cap_bottom) cap(-hh, bottom_radius, false);
  return b.done(std::move(mat), "cylinder");
}

MeshPtr torus(float inner_radius, float outer_radius, int rings, int ring_segments, MaterialPtr mat) {
  Builder b;
  rings = std::max(rings, 3);
  ring_segments = std::max(ring_segments, 3);
  // The radii may come in either order. Radii 0.5 and 1 give a tube of radius 0.25 whose centre
  // runs 0.75 from the axis.
  float lo = std::min(inner_radius, outer_radius), hi = std::max(inner_radius, outer_radius);
  float R = (lo + hi) * 0.5f, r = (hi - lo) * 0.5f;
  for (int i = 0; i <= rings; i++) {
    float u = (float)i / rings, th = u * TAU;
    glm::vec3 dir(std::sin(th), 0, std::cos(th));
    for (int j = 0; j <= ring_segments; j++) {
      float v = (float)j / ring_segments, ph = v * TAU;
      // The direction from the tube's centre to its surface; already unit length, since dir is a
      // horizontal unit vector.
      glm::vec3 n = dir * std::cos(ph) + glm::vec3(0, std::sin(ph), 0);
      b.vert(dir * R + n * r, n, {u, v});
    }
  }
  uint32_t w = ring_segments + 1;
  for (int i = 0; i < rings; i++)
    for (int j = 0; j < ring_segments; j++) {
      uint32_t a = i * w + j, c = (i + 1) * w + j;
      b.quad(a, c, c + 1, a + 1);
    }
  return b.done(std::move(mat), "torus");
}

MeshPtr prism(glm::vec3 size, float left_to_right, MaterialPtr mat) {
  Builder b;
  glm::vec3 h = size * 0.5f;
  // Places the ridge along x: 0 is above the left edge, 1 above the right. Width 2 with 0.25 puts
  // it at -0.5. Values outside that range are not clamped and overhang the base.
  float ax = -h.x + size.x * left_to_right;
  glm::vec3 fl(-h.x, -h.y, h.z), fr(h.x, -h.y, h.z), ft(ax, h.y, h.z);
  glm::vec3 bl(-h.x, -h.y, -h.z), br(h.x, -h.y, -h.z), bt(ax, h.y, -h.z);
  // The ends are single triangles with the tip at the middle of the texture's top edge, wherever
  // the ridge is.
  auto tri_face = [&](glm::vec3 a, glm::vec3 c, glm::vec3 d) {
    glm::vec3 n = glm::normalize(glm::cross(c - a, d - a));
    b.tri(b.vert(a, n, {0, 1}), b.vert(c, n, {1, 1}), b.vert(d, n, {0.5f, 0}));
  };
  tri_face(fl, fr, ft);
  tri_face(br, bl, bt);
  b.face(fr, br, bt, ft);  // right slope
  b.face(bl, fl, ft, bt);  // left slope
  b.face(bl, br, fr, fl);  // bottom
  return b.done(std::move(mat), "prism");
}

MeshPtr quad(glm::vec2 size, glm::vec3 c, MaterialPtr mat) {
  Builder b;
  glm::vec2 h = size * 0.5f;
  // The corners run counter-clockwise seen from +z, so the sheet faces that way, centred on c.
  b.face(c + glm::vec3(-h.x, -h.y, 0), c + glm::vec3(h.x, -h.y, 0), c + glm::vec3(h.x, h.y, 0),
         c + glm::vec3(-h.x, h.y, 0));
  return b.done(std::move(mat), "quad");
}

MeshPtr plane(glm::vec2 size, glm::vec3 c, int subdivide_w, int subdivide_d, MaterialPtr mat) {
  Builder b;
  // Subdivisions are extra cuts: 3 gives 4 cells and 5 vertices across. Negative counts are taken
  // as none.
  int nx = std::max(subdivide_w, 0) + 1, nz = std::max(subdivide_d, 0) + 1;
  glm::vec2 h = size * 0.5f;
  for (int j = 0; j <= nz; j++)
    for (int i = 0; i <= nx; i++) {
      float u = (float)i / nx, v = (float)j / nz;
      // The sheet lies flat, so size.y is its depth along z.
      b.vert(c + glm::vec3(-h.x + u * size.x, 0, -h.y + v * size.y), {0, 1, 0}, {u, v});
    }
  for (int j = 0; j < nz; j++)
    for (int i = 0; i < nx; i++) {
      uint32_t a = j * (nx + 1) + i, d = (j + 1) * (nx + 1) + i;
      // Counter-clockwise seen from above (+y).
      b.quad(a, d, d + 1, a + 1);
    }
  return b.done(std::move(mat), "plane");
}

}  // namespace pw::primitives
