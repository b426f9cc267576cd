/*
 * Thins a triangle mesh by moving vertices onto neighbours until a triangle target is met or no
 * affordable move is left. Vertices are first merged into groups by position; borders, seams,
 * connected parts and quadrics are worked out per group, while idx and tg hold each triangle
 * corner's vertex and group side by side. Each pass rebuilds the triangle lists, refreshes the
 * cheapest move of groups marked dirty, sorts the moves and applies those whose surroundings have
 * not changed in that pass. The result indexes the caller's vertices, which are not modified.
 */
#include "engine/scene/simplify.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>

namespace pw {

namespace {

// Symmetric 4x4 plane quadric: sum of w * (n.p + d)^2.
struct Quadric {
  // Upper triangle of the matrix, row by row, so eval() doubles the off-diagonal terms. For the
  // plane z = 0.5 (n = 0,0,1, d = -0.5) a point at z = 1 gives 1 - 1 + 0.25 = 0.25, its squared
  // distance.
  double a[10] = {};
  void add_plane(const glm::dvec3& n, double d, double w) {
    const double q[10] = {n.x * n.x, n.x * n.y, n.x * n.z, n.x * d, n.y * n.y,
                          n.y * n.z, n.y * d,   n.z * n.z, n.z * d, d * d};
    for (int i = 0; i < 10; i++) a[i] += w * q[i];
  }
  void add(const Quadric& o) {
    for (int i = 0; i < 10; i++) a[i] += o.a[i];
  }
  double eval(const glm::dvec3& p) const {
    return a[0] * p.x * p.x + 2 * a[1] * p.x * p.y + 2 * a[2] * p.x * p.z + 2 * a[3] * p.x + a[4] * p.y * p.y +
           2 * a[5] * p.y * p.z + 2 * a[6] * p.y + a[7] * p.z * p.z + 2 * a[8] * p.z + a[9];
  }
};

// Attribute differences weigh in against the position error (squared fractions of the diagonal): a normal
// turned 30 degrees costs about as much as moving a surface 1 % of the mesh's size.
constexpr double normal_weight = 0.0004;
// A UV step of 0.1 costs 0.01 * 0.1^2 = 1e-4, the same as a position error of 1 % of the diagonal.
constexpr double uv_weight = 0.01;
constexpr double color_weight = 0.01;
constexpr double joint_weight = 0.004;
// Open borders hold their line: a plane along each border edge, standing on its triangle.
constexpr double border_weight = 4.0;

// The smaller group goes in the high half, so both directions of an edge give one key; the border
// scan unpacks the halves again.
uint64_t edge_key(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (uint64_t)a << 32 | b;
}

// Root of x in the union-find forest; each step points x at its grandparent, which shortens later
// walks.
uint32_t find(std::vector<uint32_t>& up, uint32_t x) {
  while (up[x] != x) x = up[x] = up[up[x]];
  return x;
}

}  // namespace

SimplifyResult simplify_mesh(const SimplifyInput& in, const SimplifyOptions& opt) {
  SimplifyResult res;
  if (!in.positions || !in.indices) return res;
  const std::vector<glm::vec3>& P = *in.positions;
  const std::vector<uint32_t>& I = *in.indices;
  const size_t n = P.size();
  // From here on an early return hands back the input triangles with zero error and zero parts.
  res.indices = I;
  if (n == 0 || I.size() < 3 || I.size() % 3 != 0) return res;
  for (uint32_t i : I)
    if (i >= n) return res;
  // An array whose length differs from the positions counts as absent, so the later lookups by
  // vertex stay in range.
  auto per_vertex = [n](const auto* v) { return v && v->size() == n ? v : nullptr; };
  const auto* N = per_vertex(in.normals);
  const auto* UV = per_vertex(in.uvs);
  const auto* C = per_vertex(in.colors);
  const auto* J = per_vertex(in.joints);
  const auto* W = J ? per_vertex(in.weights) : nullptr;
  if (!W) J = nullptr;

  // Positions as fractions of the diagonal, so errors read the same for any size of mesh.
  glm::dvec3 lo(P[0]), hi(P[0]);
  for (const glm::vec3& p : P) lo = glm::min(lo, glm::dvec3(p)), hi = glm::max(hi, glm::dvec3(p));
  const double diag = glm::length(hi - lo);
  // Written as a negated test so that a NaN diagonal is refused too; a mesh with all points in one
  // place has diagonal 0.
  if (!(diag > 0.0) || !std::isfinite(diag)) return res;

  // Vertices at the same position form one group; a group of several vertices is a seam and stays.
  std::vector<uint32_t> group(n);
  std::vector<glm::dvec3> gp;
  std::vector<uint32_t> wedge_count, first_vertex;
  {
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    auto less = [&](uint32_t a, uint32_t b) {
      const glm::vec3 &p = P[a], &q = P[b];
      return p.x != q.x ? p.x < q.x : p.y != q.y ? p.y < q.y : p.z != q.z ? p.z < q.z : a < b;
    };
    std::sort(order.begin(), order.end(), less);
    // Groups numbered by their first vertex, so that the result does not depend on the sort.
    std::vector<uint32_t> lead(n);
    // Equal positions are adjacent after the sort, lowest index first, so each vertex gets the
    // lowest index at its position: vertices 4 and 7 in one place both get lead 4.
    for (size_t k = 0; k < n; k++)
      lead[order[k]] = (k > 0 && P[order[k]] == P[order[k - 1]]) ? lead[order[k - 1]] : order[k];
    std::vector<uint32_t> gid(n, UINT32_MAX);
    for (uint32_t v = 0; v < n; v++) {
      uint32_t& g = gid[lead[v]];
      if (g == UINT32_MAX) {
        g = (uint32_t)gp.size();
        gp.push_back((glm::dvec3(P[v]) - lo) / diag);
        wedge_count.push_back(0);
        first_vertex.push_back(v);
      }
      group[v] = g;
      wedge_count[g]++;
    }
  }
  const size_t G = gp.size();

  // Triangles that are degenerate by position draw nothing: they go now.
  std::vector<uint32_t> idx;
  idx.reserve(I.size());
  for (size_t t = 0; t + 2 < I.size(); t += 3) {
    uint32_t a = group[I[t]], b = group[I[t + 1]], c = group[I[t + 2]];
    if (a == b || b == c || a == c) continue;
    idx.insert(idx.end(), {I[t], I[t + 1], I[t + 2]});
  }
  const size_t T = idx.size() / 3;
  if (T == 0) return res;

  // Edges by position: used once is an open border, more than twice is not a surface (locked).
  std::vector<uint64_t> edges;
  edges.reserve(T * 3);
  for (size_t t = 0; t < T; t++)
    for (int e = 0; e < 3; e++) edges.push_back(edge_key(group[idx[t * 3 + e]], group[idx[t * 3 + (e + 1) % 3]]));
  std::sort(edges.begin(), edges.end());
  auto edge_uses = [&](uint32_t a, uint32_t b) {
    auto r = std::equal_range(edges.begin(), edges.end(), edge_key(a, b));
    return (int)(r.second - r.first);
  };
  std::vector<uint8_t> border(G, 0), locked(G, 0);
  // Locked groups are never moved, but others may still collapse onto them.
  for (uint32_t g = 0; g < G; g++) locked[g] = wedge_count[g] > 1;
  for (size_t k = 0; k < edges.size();) {
    size_t e = k;
    while (e < edges.size() && edges[e] == edges[k]) e++;
    uint32_t a = (uint32_t)(edges[k] >> 32), b = (uint32_t)edges[k];
    if (e - k == 1) border[a] = border[b] = 1;
    if (e - k > 2) locked[a] = locked[b] = 1;
    k = e;
  }

  // Connected parts and their triangle floors.
  std::vector<uint32_t> up(G);
  std::iota(up.begin(), up.end(), 0u);
  for (size_t t = 0; t < T; t++) {
    uint32_t a = find(up, group[idx[t * 3]]);
    for (int e = 1; e < 3; e++) {
      uint32_t b = find(up, group[idx[t * 3 + e]]);
      if (a != b) up[b] = a;
    }
  }
  // Filled at the union-find roots first, then spread to all groups; a root maps to itself, so the
  // spreading can be done in place. Groups without triangles keep UINT32_MAX.
  std::vector<uint32_t> part_of(G, UINT32_MAX);
  std::vector<int> part_live;
  for (size_t t = 0; t < T; t++) {
    uint32_t r = find(up, group[idx[t * 3]]);
    if (part_of[r] == UINT32_MAX) {
      part_of[r] = (uint32_t)part_live.size();
      part_live.push_back(0);
    }
    part_live[part_of[r]]++;
  }
  for (uint32_t g = 0; g < G; g++) part_of[g] = part_of[find(up, g)];
  res.parts = (int)part_live.size();
  // Small parts (eyes, buckles) are few triangles of the whole but much of what a glance picks out: they keep
  // their share of the target; big ones may go to half of it.
  std::vector<int> part_floor(part_live.size());
  // A part under 5 % of the triangles counts as small. With T = 10000 and a ratio of 0.5, a part
  // of 400 gets a floor of 200, while one of 600 gets 600 * 0.5 * 0.5 = 150.
  for (size_t k = 0; k < part_live.size(); k++) {
    const double share = part_live[k] * 20 < (int)T ? 1.0 : 0.5;
    part_floor[k] = std::min(part_live[k],
                             std::max(opt.min_part_triangles, (int)std::ceil(part_live[k] * opt.target_ratio * share)));
  }

  // Quadrics: the planes of each group's triangles weighted by area, and the border planes.
  std::vector<Quadric> Q(G);
  std::vector<double> area(G, 0.0);
  for (size_t t = 0; t < T; t++) {
    uint32_t g[3] = {group[idx[t * 3]], group[idx[t * 3 + 1]], group[idx[t * 3 + 2]]};
    // The cross product's length is twice the area; a triangle too thin to have a usable normal
    // adds no plane.
    glm::dvec3 cr = glm::cross(gp[g[1]] - gp[g[0]], gp[g[2]] - gp[g[0]]);
    double len = glm::length(cr);
    if (len <= 1e-30) continue;
    glm::dvec3 nn = cr / len;
    double a = len * 0.5, d = -glm::dot(nn, gp[g[0]]);
    for (uint32_t x : g) {
      Q[x].add_plane(nn, d, a);
      area[x] += a;
    }
    for (int e = 0; e < 3; e++) {
      uint32_t ga = g[e], gb = g[(e + 1) % 3];
      if (edge_uses(ga, gb) != 1) continue;
      glm::dvec3 ev = gp[gb] - gp[ga];
      glm::dvec3 bn = glm::cross(ev, nn);
      double bl = glm::length(bn);
      if (bl <= 1e-30) continue;
      bn /= bl;
      // Squared length scales like area, so the border planes keep their pull against the triangle
      // planes at any edge length. The same weight goes into area, because cost_of() divides by
      // it.
      double w = border_weight * glm::dot(ev, ev);
      Q[ga].add_plane(bn, -glm::dot(bn, gp[ga]), w);
      Q[gb].add_plane(bn, -glm::dot(bn, gp[ga]), w);
      area[ga] += w;
      area[gb] += w;
    }
  }

  // Per vertex: its dominant joint, and its normal, UV and colour scaled so that their squared distance is the
  // attribute cost.
  std::vector<uint16_t> dom(J ? n : 0);
  for (size_t v = 0; J && v < n; v++) {
    int k = 0;
    for (int c = 1; c < 4; c++)
      if ((*W)[v][c] > (*W)[v][k]) k = c;
    dom[v] = (*J)[v][k];
  }
  // Three floats of normal, two of UV and four of colour; those of an absent array stay zero and
  // add no cost.
  constexpr int A = 9;
  std::vector<float> attr(n * A, 0.0f);
  for (size_t v = 0; v < n; v++) {
    float* o = &attr[v * A];
    if (N) {
      const float k = (float)std::sqrt(normal_weight);
      o[0] = (*N)[v].x * k, o[1] = (*N)[v].y * k, o[2] = (*N)[v].z * k;
    }
    if (UV) {
      const float k = (float)std::sqrt(uv_weight);
      o[3] = (*UV)[v].x * k, o[4] = (*UV)[v].y * k;
    }
    if (C) {
      const float k = (float)std::sqrt(color_weight);
      for (int c = 0; c < 4; c++) o[5 + c] = (*C)[v][c] * k;
    }
  }
  // Squared difference of the weights matched by joint, not by slot: joints (2, 5) at (0.7, 0.3)
  // against (5, 2) at (0.3, 0.7) cost nothing.
  auto joint_diff = [&](uint32_t u, uint32_t v) {
    double s = 0.0;
    if ((*J)[u] == (*J)[v]) {
      glm::vec4 d = (*W)[u] - (*W)[v];
      return (double)glm::dot(d, d);
    }
    for (int c = 0; c < 4; c++) {
      float wu = (*W)[u][c], wv = 0.0f;
      for (int e = 0; e < 4; e++)
        if ((*J)[v][e] == (*J)[u][c]) wv += (*W)[v][e];
      s += (double)(wu - wv) * (wu - wv);
    }
    for (int c = 0; c < 4; c++) {
      bool in_u = false;
      for (int e = 0; e < 4; e++) in_u |= (*J)[u][e] == (*J)[v][c] && (*W)[u][e] > 0.0f;
      if (!in_u) s += (double)(*W)[v][c] * (*W)[v][c];
    }
    return s;
  };
  // Cost of moving gu onto gv: the mean squared distance of gv's position to the planes of both
  // groups, plus the attribute and joint terms. Rounding can push the quadric sum slightly below
  // zero, hence the clamp. The result is a squared fraction of the diagonal, comparable with
  // max_cost: a max_error of 0.02 allows 4e-4.
  auto cost_of = [&](uint32_t gu, uint32_t gv, uint32_t u, uint32_t v) {
    double c = std::max(0.0, Q[gu].eval(gp[gv]) + Q[gv].eval(gp[gv])) / std::max(area[gu] + area[gv], 1e-30);
    const float* a = &attr[u * A];
    const float* b = &attr[v * A];
    for (int k = 0; k < A; k++) c += (double)(a[k] - b[k]) * (a[k] - b[k]);
    if (J) c += joint_weight * joint_diff(u, v);
    return c;
  };

  // Each corner's group, kept in step with idx.
  std::vector<uint32_t> tg(idx.size());
  for (size_t k = 0; k < idx.size(); k++) tg[k] = group[idx[k]];
  auto has_group = [&](uint32_t t, uint32_t g) { return tg[t * 3] == g || tg[t * 3 + 1] == g || tg[t * 3 + 2] == g; };

  std::vector<uint8_t> removed(T, 0), dead(G, 0), touched(G, 0), dirty(G, 1);
  size_t live = T;
  // A ratio of 1 or more makes the target T, so no pass runs and only the degenerate triangles are
  // dropped.
  const size_t target = (size_t)std::ceil((double)T * std::clamp(opt.target_ratio, 0.0f, 1.0f));
  const double max_cost = (double)opt.max_error * opt.max_error;
  std::vector<uint32_t> start(G + 1), fan, fill;
  struct Candidate {
    double cost;
    uint32_t gu, gv, u, v;
  };
  // Each group's cheapest collapse, recomputed only where a collapse changed the neighbourhood.
  std::vector<Candidate> best(G, Candidate{1e300, 0, 0, 0, 0});
  std::vector<Candidate> cands;
  std::vector<uint32_t> nu, nv, opp, seen;
  for (int pass = 0; pass < 200 && live > target; pass++) {
    // Each group's live triangles.
    std::fill(start.begin(), start.end(), 0u);
    // Counting sort of triangles by group: counts of 2 and 3 give start = 0, 2, 5, so the second
    // group's triangles are fan[2] to fan[4]. The lists are not updated during the pass.
    for (size_t t = 0; t < T; t++)
      if (!removed[t])
        for (int e = 0; e < 3; e++) start[tg[t * 3 + e] + 1]++;
    for (size_t g = 0; g < G; g++) start[g + 1] += start[g];
    fan.assign(start[G], 0);
    fill.assign(start.begin(), start.end() - 1);
    for (size_t t = 0; t < T; t++)
      if (!removed[t])
        for (int e = 0; e < 3; e++) fan[fill[tg[t * 3 + e]]++] = (uint32_t)t;
    cands.clear();
    for (uint32_t gu = 0; gu < G; gu++) {
      if (locked[gu] || dead[gu] || start[gu] == start[gu + 1]) continue;
      if (dirty[gu]) {
        dirty[gu] = 0;
        // An unlocked group holds exactly one vertex, so moving this one moves the whole position.
        const uint32_t u = first_vertex[gu];
        // 1e300 marks a group with no allowed neighbour; it lies above max_cost, so the group
        // offers no candidate.
        Candidate b{1e300, gu, 0, u, 0};
        seen.clear();
        for (uint32_t k = start[gu]; k < start[gu + 1]; k++) {
          uint32_t t = fan[k];
          for (int e = 0; e < 3; e++) {
            uint32_t v = idx[t * 3 + e], gv = tg[t * 3 + e];
            if (gv == gu || std::find(seen.begin(), seen.end(), gv) != seen.end()) continue;
            seen.push_back(gv);
            if (border[gu]) {
              // Along the border only: the edge must have one triangle now.
              int uses = 0;
              for (uint32_t q = start[gu]; q < start[gu + 1]; q++) uses += has_group(fan[q], gv);
              if (uses != 1) continue;
            }
            // Vertices that mainly follow different joints are never merged, whatever the cost.
            if (J && dom[u] != dom[v]) continue;
            double c = cost_of(gu, gv, u, v);
            if (c < b.cost) b = {c, gu, gv, u, v};
          }
        }
        best[gu] = b;
      }
      if (best[gu].cost <= max_cost) cands.push_back(best[gu]);
    }
    if (cands.empty()) break;
    // Ties go to the lower group, and each group offers one candidate at most, so the order is
    // fully determined.
    std::sort(cands.begin(), cands.end(), [](const Candidate& a, const Candidate& b) {
      return a.cost < b.cost || (a.cost == b.cost && a.gu < b.gu);
    });
    std::fill(touched.begin(), touched.end(), 0);
    size_t done = 0;
    for (const Candidate& c : cands) {
      // Tested before a collapse, so the last one can overshoot: from 51 live triangles with a
      // target of 50, an inner edge takes two and leaves 49.
      if (live <= target) break;
      // An accepted collapse touches every corner of the moved group's triangles. Skipping touched
      // groups is what keeps the start and fan lists read below valid until the next rebuild.
      if (touched[c.gu] || touched[c.gv]) continue;
      // The target's quadric may have grown since the cost was taken.
      const double cost = dead[c.gv] ? 1e300 : cost_of(c.gu, c.gv, c.u, c.v);
      // A collapse dirties only the corners of the moved group's triangles, so another neighbour
      // of its target can hold an old cost. A rise of up to half is accepted; beyond that the
      // group is costed again in the next pass.
      if (cost > max_cost || cost > c.cost * 1.5 + 1e-12) {
        dirty[c.gu] = 1;
        continue;
      }
      // The triangles on the edge go; the link condition keeps the surface a surface.
      int on_edge = 0;
      opp.clear();
      nu.clear();
      for (uint32_t k = start[c.gu]; k < start[c.gu + 1]; k++) {
        uint32_t t = fan[k];
        bool edge = has_group(t, c.gv);
        on_edge += edge;
        for (int e = 0; e < 3; e++) {
          uint32_t g = tg[t * 3 + e];
          if (g == c.gu || g == c.gv) continue;
          nu.push_back(g);
          if (edge) opp.push_back(g);
        }
      }
      if (on_edge == 0) continue;
      nv.clear();
      for (uint32_t k = start[c.gv]; k < start[c.gv + 1]; k++)
        for (int e = 0; e < 3; e++) {
          uint32_t g = tg[fan[k] * 3 + e];
          if (g != c.gu && g != c.gv) nv.push_back(g);
        }
      auto uniq = [](std::vector<uint32_t>& x) {
        std::sort(x.begin(), x.end());
        x.erase(std::unique(x.begin(), x.end()), x.end());
      };
      uniq(nu), uniq(nv), uniq(opp);
      // Every corner opposite the edge is a neighbour of both ends, so equal counts mean they
      // share no others. An inner edge has two such corners; a third shared neighbour would leave
      // sheets of triangles folded onto each other.
      size_t shared = 0;
      for (uint32_t g : nu) shared += std::binary_search(nv.begin(), nv.end(), g);
      if (shared != opp.size()) continue;
      const uint32_t part = part_of[c.gu];
      // Landing exactly on the floor is allowed. Both ends share a triangle, so they belong to the
      // same part.
      if (part_live[part] - on_edge < part_floor[part]) continue;
      // No triangle may turn over or fold flat.
      bool ok = true;
      for (uint32_t k = start[c.gu]; k < start[c.gu + 1] && ok; k++) {
        uint32_t t = fan[k];
        if (has_group(t, c.gv)) continue;
        glm::dvec3 p0[3], p1[3];
        for (int e = 0; e < 3; e++) {
          uint32_t g = tg[t * 3 + e];
          p0[e] = gp[g];
          p1[e] = g == c.gu ? gp[c.gv] : gp[g];
        }
        glm::dvec3 n0 = glm::cross(p0[1] - p0[0], p0[2] - p0[0]);
        glm::dvec3 n1 = glm::cross(p1[1] - p1[0], p1[2] - p1[0]);
        double l0 = glm::length(n0), l1 = glm::length(n1);
        // The new normal must stay within about 72 degrees (cosine 0.3) of the one before this
        // collapse; a triangle that already had no area fails as well.
        ok = l1 > 1e-12 && glm::dot(n0, n1) > 0.3 * l0 * l1;
      }
      if (!ok) continue;
      for (uint32_t k = start[c.gu]; k < start[c.gu + 1]; k++) {
        uint32_t t = fan[k];
        // Marked before tg is rewritten, while the triangles still name the moved group. Dirty
        // makes the neighbours recompute their best move in the next pass.
        for (int e = 0; e < 3; e++) touched[tg[t * 3 + e]] = dirty[tg[t * 3 + e]] = 1;
        if (has_group(t, c.gv)) {
          removed[t] = 1;
          live--;
          part_live[part]--;
        } else {
          // Vertex and group change together; every later test reads tg, while the output reads
          // idx.
          for (int e = 0; e < 3; e++)
            if (idx[t * 3 + e] == c.u) idx[t * 3 + e] = c.v, tg[t * 3 + e] = c.gv;
        }
      }
      // The target inherits the planes, so later moves are still measured against the original
      // surface and errors do not drift unseen. The area must grow with them to keep the cost a
      // mean.
      Q[c.gv].add(Q[c.gu]);
      area[c.gv] += area[c.gu];
      dead[c.gu] = 1;
      res.error = std::max(res.error, (float)std::sqrt(cost));
      done++;
    }
    if (done == 0 && cands.empty()) break;
    // Moves refused for the link, floor or flip tests are not marked dirty. With no collapse made
    // and nothing dirty, the next pass would repeat this one exactly.
    bool any_dirty = done > 0;
    for (const Candidate& c : cands) any_dirty |= dirty[c.gu] != 0;
    if (!any_dirty) break;
  }

  // Surviving triangles keep their input order; vertices no longer used stay in the caller's
  // arrays.
  res.indices.clear();
  std::vector<uint8_t> part_seen(part_live.size(), 0);
  for (size_t t = 0; t < T; t++) {
    if (removed[t]) continue;
    res.indices.insert(res.indices.end(), {idx[t * 3], idx[t * 3 + 1], idx[t * 3 + 2]});
    part_seen[part_of[tg[t * 3]]] = 1;
  }
  res.parts_kept = (int)std::count(part_seen.begin(), part_seen.end(), 1);
  return res;
}

}  // namespace pw
