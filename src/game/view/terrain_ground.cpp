// The painted ground: mottled noise colours, the roads in four layers, pebbles and spot shadows, all painted
// once into one CPU image that a single plane carries.
#include "game/view/terrain.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "engine/core/files.h"

#include "engine/scene/mesh.h"
#include "engine/scene/mesh_instance.h"
#include "game/data/db.h"
#include "game/view/road_tails.h"

namespace pw {

namespace {

// Work done ahead gives way to the main thread, which opens the window and draws meanwhile.
void yield_to_main() {
#ifdef __linux__
  setpriority(PRIO_PROCESS, (id_t)syscall(SYS_gettid), 5);
#endif
}

// The cores this process may run on (a machine's count can be more than it is given).
int usable_cores() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
#endif
  return (int)std::max(std::thread::hardware_concurrency(), 1u);
}

constexpr int W = Terrain::TEX_W;
constexpr int H = Terrain::TEX_H;

uint32_t mix_hash(uint32_t x, uint32_t y, uint32_t s) {
  uint32_t h = x * 0x8da6b343u + y * 0xd8163841u + s * 0xcb1ab31fu + 0x9e3779b9u;
  h ^= h >> 16;
  h *= 0x7feb352du;
  h ^= h >> 15;
  h *= 0x846ca68bu;
  h ^= h >> 16;
  return h;
}

// Gradient noise on a lattice of `period` cells across the image, wrapping so the image tiles: 64 directions.
const std::array<std::pair<double, double>, 64>& gradient_dirs() {
  static const auto dirs = [] {
    std::array<std::pair<double, double>, 64> t{};
    for (int k = 0; k < 64; k++) t[k] = {std::cos(k * 6.283185307179586 / 64), std::sin(k * 6.283185307179586 / 64)};
    return t;
  }();
  return dirs;
}

double fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

double smoothstep(double e0, double e1, double x) {
  double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

inline uint8_t to_byte(float v) { return (uint8_t)std::clamp(v + 0.5f, 0.0f, 255.0f); }

// Over-blends colour c (0..255) at alpha a into one pixel.
inline void blend(uint8_t* px, const float c[3], float a) {
  for (int k = 0; k < 3; k++) px[k] = to_byte(px[k] + (c[k] - px[k]) * a);
}

void rgb255(const Color& c, float out[3]) { out[0] = c.r * 255.0f, out[1] = c.g * 255.0f, out[2] = c.b * 255.0f; }

bool read_pt(const json& p, Vec2& out) {
  if (!p.is_array() || p.size() < 2 || !p[0].is_number() || !p[1].is_number()) return false;
  double x = p[0].get<double>(), y = p[1].get<double>();
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  // Far beyond the canvas a point only steers its line; pinning it keeps pixel maths in whole-number range.
  out = Vec2((float)std::clamp(x, -1.0e6, 1.0e6), (float)std::clamp(y, -1.0e6, 1.0e6));
  return true;
}

}  // namespace

float Terrain::NoiseImage::sample(double x, double y) const {
  if (size <= 0) return 0.0f;
  x -= 0.5, y -= 0.5;
  double fx = std::floor(x), fy = std::floor(y);
  int i0 = (((int)fx % size) + size) % size, j0 = (((int)fy % size) + size) % size;
  int i1 = (i0 + 1) % size, j1 = (j0 + 1) % size;
  float tx = (float)(x - fx), ty = (float)(y - fy);
  float a = v[j0 * size + i0] + (v[j0 * size + i1] - v[j0 * size + i0]) * tx;
  float b = v[j1 * size + i0] + (v[j1 * size + i1] - v[j1 * size + i0]) * tx;
  return a + (b - a) * ty;
}

Terrain::NoiseImage Terrain::_noise_tex(int seed_v, double freq, int size) {
  NoiseImage img;
  img.size = std::max(size, 1);
  int n = img.size;
  img.v.assign((size_t)n * n, 0.0f);
  // Whole lattice cells across the image keep it seamless: the frequency rounds to the nearest that tiles.
  int base = std::max(1, (int)std::lround(freq * n));
  const int OCTAVES = 3;
  // A pixel's sample point along x depends on its column alone and along y on its row alone: the cell, the
  // offsets and the fade are worked out once per column and row, the gradients once per lattice point.
  struct Axis {
    uint32_t w0, w1;
    double t, t1, f;
  };
  std::vector<Axis> ax(n);
  std::vector<std::pair<double, double>> grad;
  std::vector<double> sum((size_t)n * n, 0.0);
  double amp = 1.0;
  int period = base;
  for (int o = 0; o < OCTAVES; o++) {
    const double s = (double)period / n;
    const uint32_t seed = (uint32_t)seed_v * 2654435761u + o * 977u;
    for (int i = 0; i < n; i++) {
      double x = (i + 0.5) * s, fx = std::floor(x);
      int ix = (int)fx;
      double t = x - fx;
      ax[i] = {(uint32_t)(((ix % period) + period) % period), (uint32_t)((((ix + 1) % period) + period) % period), t,
               t - 1, fade(t)};
    }
    grad.resize((size_t)period * period);
    for (int wy = 0; wy < period; wy++)
      for (int wx = 0; wx < period; wx++)
        grad[(size_t)wy * period + wx] = gradient_dirs()[mix_hash(wx, wy, seed) >> 26];
    for (int j = 0; j < n; j++) {
      const Axis& ay = ax[j];
      const auto* g0 = &grad[(size_t)ay.w0 * period];
      const auto* g1 = &grad[(size_t)ay.w1 * period];
      double* out = &sum[(size_t)j * n];
      for (int i = 0; i < n; i++) {
        const Axis& a = ax[i];
        double n00 = g0[a.w0].first * a.t + g0[a.w0].second * ay.t;
        double n10 = g0[a.w1].first * a.t1 + g0[a.w1].second * ay.t;
        double n01 = g1[a.w0].first * a.t + g1[a.w0].second * ay.t1;
        double n11 = g1[a.w1].first * a.t1 + g1[a.w1].second * ay.t1;
        double p = n00 + (n10 - n00) * a.f, q = n01 + (n11 - n01) * a.f;
        out[i] += amp * (float)(p + (q - p) * ay.f);
      }
    }
    amp *= 0.5;
    period *= 2;
  }
  for (size_t k = 0; k < sum.size(); k++) img.v[k] = (float)sum[k];
  auto [mn, mx] = std::minmax_element(img.v.begin(), img.v.end());
  float lo = *mn, span = *mx - *mn;
  for (float& f : img.v) f = span > 1e-12f ? (f - lo) / span : 0.5f;
  return img;
}

namespace {

// Canvas points of every path's painted line: its centre lane, run on past an end that leaves the field.
std::vector<std::vector<Vec2>> painted_lines(const json& paths) {
  std::vector<std::vector<Vec2>> lines;
  if (!paths.is_array()) return lines;
  for (const json& path : paths) {
    std::vector<Vec2> pts;
    const json& lane = Terrain::centre_lane(path);
    if (lane.is_array())
      for (const json& p : lane) {
        Vec2 q;
        if (read_pt(p, q)) pts.push_back(Terrain::to_tex(q));
      }
    LaneTails tails = lane_tails(path);
    if (tails.has_start) pts.insert(pts.begin(), Terrain::to_tex(tails.start.to));
    if (tails.has_end) pts.push_back(Terrain::to_tex(tails.end.to));
    lines.push_back(std::move(pts));
  }
  return lines;
}

// Everything the canvas is painted from, worked out once; then any row can be painted on its own, all the way
// from the ground colour to the spot shadows, by whichever thread takes it. Each pixel meets the same steps in
// the same order as when the canvas is painted layer by layer: the ground, then the four road layers path by path,
// then the pebbles and the spot shadows one after the other.
struct CanvasPlan {
  // 1. Ground: the colour depends on the coarse value alone, so it comes from a table. The coarse image repeats
  // 3 x 1.5 times over the canvas, the fine one 14 x 7.
  static constexpr int LUT = 2048;
  std::vector<float> lut;
  struct Col {
    int i0, i1;
    float t;
  };
  std::vector<Col> cc, fc;
  const Terrain::NoiseImage* coarse = nullptr;
  const Terrain::NoiseImage* fine = nullptr;

  // 2. Roads: the distance to each line (one serves all four layers), measured within `reach` of it and inside
  // the line's box; each layer is drawn path by path, so crossing roads merge into one surface with one edge.
  struct Layer {
    float half;
    float c[3];
    float alpha;
  };
  std::array<Layer, 4> layers{};
  double reach = 0.0;
  struct Segment {
    double ax, ay, bx, by, dx, dy, len;
    int ry0, ry1;  // the rows its capsule may touch
  };
  struct Line {
    int x0 = 0, y0 = 0, w = 0, h = 0;  // the box around the line and its reach
    std::vector<Segment> segs;
  };
  std::vector<Line> lines;

  // 3. Pebbles along every second lane point (the lanes themselves, not their painted tails), then a soft dark
  // ellipse under every build spot: pixels whose centres lie inside, no antialiasing.
  struct Ellipse {
    double cx, cy, rx, ry;
    int y0, y1;
    const float* c;
    float a;
  };
  std::vector<Ellipse> ellipses;
  float edge[3], g2[3];

  // The ellipses point at the plan's own colours: never copied.
  CanvasPlan(const CanvasPlan&) = delete;
  CanvasPlan& operator=(const CanvasPlan&) = delete;

  CanvasPlan(const Theme& theme, int id, const json& paths, const json& holders, const Terrain::NoiseImage& co,
             const Terrain::NoiseImage& fi) {
    lut.resize(LUT * 3);
    for (int k = 0; k < LUT; k++) {
      double a = (double)k / (LUT - 1);
      Color c = theme.g2 + (theme.g0 - theme.g2) * (float)smoothstep(0.30, 0.55, a);
      c = c + (theme.g1 - c) * (float)(smoothstep(0.55, 0.85, a) * 0.85);
      lut[k * 3 + 0] = c.r * 255.0f, lut[k * 3 + 1] = c.g * 255.0f, lut[k * 3 + 2] = c.b * 255.0f;
    }
    coarse = &co, fine = &fi;
    const int N = coarse->size;
    auto columns = [&](double reps) {
      std::vector<Col> cols(W);
      for (int x = 0; x < W; x++) {
        double s = reps * N * (x + 0.5) / W - 0.5, f = std::floor(s);
        int i0 = (((int)f % N) + N) % N;
        cols[x] = {i0, (i0 + 1) % N, (float)(s - f)};
      }
      return cols;
    };
    cc = columns(3.0), fc = columns(14.0);

    const double ROAD_W = Terrain::ROAD_W, EDGE_W = Terrain::EDGE_W;
    const std::pair<float, Color> look[4] = {{(float)(ROAD_W + 4 * EDGE_W) * 0.5f, theme.g2},
                                             {(float)(ROAD_W + 2 * EDGE_W) * 0.5f, theme.edge},
                                             {(float)ROAD_W * 0.5f, theme.road},
                                             {(float)ROAD_W * 0.45f * 0.5f, theme.road_in}};
    const float alpha[4] = {0.45f, 1.0f, 1.0f, 0.8f};
    for (int k = 0; k < 4; k++) {
      layers[k].half = look[k].first;
      rgb255(look[k].second, layers[k].c);
      layers[k].alpha = alpha[k];
    }
    const float freach = layers[0].half + 1.0f;
    reach = freach;
    for (const auto& pts : painted_lines(paths)) {
      if (pts.size() < 2) continue;  // a single point draws no line
      Line ln;
      float mnx = 1e30f, mny = 1e30f, mxx = -1e30f, mxy = -1e30f;
      for (Vec2 p : pts)
        mnx = std::min(mnx, p.x), mny = std::min(mny, p.y), mxx = std::max(mxx, p.x), mxy = std::max(mxy, p.y);
      ln.x0 = std::clamp((int)std::floor(mnx - freach) - 1, 0, W);
      ln.y0 = std::clamp((int)std::floor(mny - freach) - 1, 0, H);
      int x1 = std::clamp((int)std::ceil(mxx + freach) + 1, 0, W);
      int y1 = std::clamp((int)std::ceil(mxy + freach) + 1, 0, H);
      ln.w = std::max(x1 - ln.x0, 0), ln.h = std::max(y1 - ln.y0, 0);
      for (size_t k = 0; k + 1 < pts.size(); k++) {
        Segment s;
        s.ax = pts[k].x, s.ay = pts[k].y, s.bx = pts[k + 1].x, s.by = pts[k + 1].y;
        double ex = s.bx - s.ax, ey = s.by - s.ay;
        s.len = std::sqrt(ex * ex + ey * ey);
        s.dx = s.len > 1e-9 ? ex / s.len : 1.0, s.dy = s.len > 1e-9 ? ey / s.len : 0.0;
        s.ry0 = std::max((int)std::floor(std::min(s.ay, s.by) - reach) - 1, ln.y0);
        s.ry1 = std::min((int)std::ceil(std::max(s.ay, s.by) + reach) + 1, ln.y0 + ln.h - 1);
        if (s.ry0 <= s.ry1) ln.segs.push_back(s);
      }
      lines.push_back(std::move(ln));
    }

    rgb255(theme.edge, edge);
    rgb255(theme.g2, g2);
    auto ellipse = [&](double cx, double cy, double rad, double sx, double sy, const float* c, float a) {
      double ry = rad * sy, rx = rad * sx;
      if (!(cy + ry >= 0 && cy - ry <= H && cx + rx >= 0 && cx - rx <= W)) return;  // off the canvas (or not a number)
      int y0 = std::max((int)std::floor(cy - ry), 0), y1 = std::min((int)std::ceil(cy + ry), H - 1);
      ellipses.push_back({cx, cy, rx, ry, y0, y1, c, a});
    };
    Rng peb((uint64_t)(int64_t)(991 + id));
    if (paths.is_array())
      for (const json& path : paths) {
        const json& lane = Terrain::centre_lane(path);
        if (!lane.is_array()) continue;
        for (size_t k = 0; k < lane.size(); k += 2) {
          Vec2 q;
          if (!read_pt(lane[k], q)) continue;
          Vec2 t = Terrain::to_tex(q);
          double ox = peb.randf_range(-30.0, 30.0);
          double oy = peb.randf_range(-30.0, 30.0);
          double rad = peb.randf_range(2.0, 4.5);
          ellipse(t.x + ox, t.y + oy, rad, 1.0, 1.0, edge, 0.55f);
        }
      }
    if (holders.is_array())
      for (const json& h : holders) {
        if (!h.is_object()) continue;
        double hx = jnum(h, "x", 0.0), hy = jnum(h, "y", 0.0);
        if (!std::isfinite(hx) || !std::isfinite(hy)) continue;
        double cx = hx - Terrain::PX_X0, cy = Terrain::PX_Y1 - (hy - 6.0);
        ellipse(cx, cy, 58.0, 1.0, 0.7, g2, 0.55f);
      }
  }

  // What one thread needs to paint rows: the noise rows and each line's distances along the row.
  struct Scratch {
    std::vector<float> crow, frow;
    std::vector<std::vector<double>> best;  // squared distances, per line, across its box
    std::vector<std::vector<float>> d;
    std::vector<int> lo, hi;
  };

  Scratch scratch() const {
    Scratch s;
    s.crow.resize(coarse->size), s.frow.resize(fine->size);
    for (const Line& ln : lines) {
      s.best.emplace_back((size_t)ln.w, HUGE_VAL);
      s.d.emplace_back((size_t)ln.w, 1e9f);
    }
    s.lo.resize(lines.size()), s.hi.resize(lines.size());
    return s;
  }

  // Row y of the canvas into `row`: every pixel when STEP is 1; else only columns STEP * i + STEP / 2, pixel i of
  // `row` (a coarse canvas that takes every STEP-th value of the full one).
  template <int STEP>
  void mottle_row(uint8_t* row, int y, Scratch& s) const {
    const int N = coarse->size;
    auto lerp_row = [&](const Terrain::NoiseImage& im, double reps, std::vector<float>& out) {
      double sv = reps * N * (y + 0.5) / H - 0.5, f = std::floor(sv);
      int j0 = (((int)f % N) + N) % N, j1 = (j0 + 1) % N;
      float t = (float)(sv - f);
      const float* r0 = &im.v[(size_t)j0 * N];
      const float* r1 = &im.v[(size_t)j1 * N];
      for (int i = 0; i < N; i++) out[i] = r0[i] + (r1[i] - r0[i]) * t;
    };
    lerp_row(*coarse, 1.5, s.crow);
    lerp_row(*fine, 7.0, s.frow);
    const float* crow = s.crow.data();
    const float* frow = s.frow.data();
    uint8_t* px = row;
    for (int x = STEP / 2; x < W; x += STEP, px += 4) {
      const Col& c = cc[x];
      const Col& f = fc[x];
      float a = crow[c.i0] + (crow[c.i1] - crow[c.i0]) * c.t;
      float b = frow[f.i0] + (frow[f.i1] - frow[f.i0]) * f.t;
      // a and b are blends of values in 0..1, so the index is in range; only the brightening can pass 255.
      const float* lc = &lut[(int)(a * (LUT - 1) + 0.5f) * 3];
      float br = 0.92f + 0.16f * b;
      px[0] = (uint8_t)std::min(lc[0] * br + 0.5f, 255.0f);
      px[1] = (uint8_t)std::min(lc[1] * br + 0.5f, 255.0f);
      px[2] = (uint8_t)std::min(lc[2] * br + 0.5f, 255.0f);
      px[3] = 255;
    }
  }

  // The first column at or after x that a STEP canvas takes.
  template <int STEP>
  static int taken_from(int x) {
    if (STEP == 1) return x;
    int r = ((x - STEP / 2) % STEP + STEP) % STEP;
    return r ? x + STEP - r : x;
  }

  // The capsule of radius `reach` around each segment, crossed by row y: the smallest distance over the
  // segments is kept squared, and its root taken once a pixel (the root and the rounding to float keep order).
  template <int STEP>
  void measure_row(const Line& ln, int y, double* best, float* d, int& lo_out, int& hi_out) const {
    const double R = reach, py = y + 0.5;
    const int x0 = ln.x0, w = ln.w;
    int lo = w, hi = -1;
    for (const Segment& sg : ln.segs) {
      if (y < sg.ry0 || y > sg.ry1) continue;
      double xl = 1e30, xr = -1e30;
      auto disk = [&](double cx, double cy) {
        double q = R * R - (py - cy) * (py - cy);
        if (q < 0) return;
        double s = std::sqrt(q);
        xl = std::min(xl, cx - s), xr = std::max(xr, cx + s);
      };
      disk(sg.ax, sg.ay);
      disk(sg.bx, sg.by);
      const double ax = sg.ax, ay = sg.ay, dx = sg.dx, dy = sg.dy, len = sg.len;
      if (len > 1e-9) {
        // The band between the end caps: 0 <= (p-a).d <= len and |(p-a).n| <= R, each linear in x.
        double lo_x = -1e30, hi_x = 1e30;
        bool ok = true;
        auto constrain = [&](double coef, double off, double mn, double mx) {
          if (std::fabs(coef) < 1e-12) {
            if (off < mn || off > mx) ok = false;
            return;
          }
          double u = (mn - off) / coef, v = (mx - off) / coef;
          if (u > v) std::swap(u, v);
          lo_x = std::max(lo_x, u), hi_x = std::min(hi_x, v);
        };
        constrain(dx, -ax * dx + (py - ay) * dy, 0.0, len);
        constrain(-dy, ax * dy + (py - ay) * dx, -R, R);
        if (ok && lo_x <= hi_x) xl = std::min(xl, lo_x), xr = std::max(xr, hi_x);
      }
      if (xl > xr) continue;
      xl = std::max(xl, x0 - 1.0), xr = std::min(xr, x0 + w + 1.0);
      int c0 = std::max((int)std::ceil(xl - 0.5), x0), c1 = std::min((int)std::floor(xr - 0.5), x0 + w - 1);
      c0 = taken_from<STEP>(c0);
      if (c0 > c1) continue;
      double* out = best - x0;
      const double qy0 = py - ay;
      if (len > 1e-9) {
        for (int xx = c0; xx <= c1; xx += STEP) {
          double px = xx + 0.5;
          double t = std::clamp((px - ax) * dx + qy0 * dy, 0.0, len);
          double qx = px - (ax + dx * t), qy = py - (ay + dy * t);
          double q = qx * qx + qy * qy;
          if (q < out[xx]) out[xx] = q;
        }
      } else {
        for (int xx = c0; xx <= c1; xx += STEP) {
          double px = xx + 0.5;
          double qx = px - (ax + dx * 0.0), qy = py - (ay + dy * 0.0);
          double q = qx * qx + qy * qy;
          if (q < out[xx]) out[xx] = q;
        }
      }
      lo = std::min(lo, c0 - x0), hi = std::max(hi, c1 - x0);
    }
    if (lo <= hi) lo = taken_from<STEP>(lo + x0) - x0;
    for (int x = lo; x <= hi; x += STEP) {
      d[x] = best[x] < HUGE_VAL ? std::min((float)std::sqrt(best[x]), 1e9f) : 1e9f;
      best[x] = HUGE_VAL;
    }
    lo_out = lo, hi_out = hi;
  }

  template <int STEP>
  void paint_row(uint8_t* row, int y, Scratch& s) const {
    mottle_row<STEP>(row, y, s);
    // Pixel of canvas column x (one that STEP takes) in `row`.
    auto at = [row](int x) { return row + (size_t)(x / STEP) * 4; };
    for (size_t i = 0; i < lines.size(); i++) {
      const Line& ln = lines[i];
      s.lo[i] = 0, s.hi[i] = -1;
      if (y >= ln.y0 && y < ln.y0 + ln.h) measure_row<STEP>(ln, y, s.best[i].data(), s.d[i].data(), s.lo[i], s.hi[i]);
    }
    for (const Layer& L : layers)
      for (size_t i = 0; i < lines.size(); i++) {
        const float* d = s.d[i].data();
        const int x0 = lines[i].x0;
        for (int x = s.lo[i]; x <= s.hi[i]; x += STEP) {
          // One pixel of antialiasing across the line's border.
          float cov = L.half + 0.5f - d[x];
          if (cov <= 0.0f) continue;
          blend(at(x0 + x), L.c, L.alpha * std::min(cov, 1.0f));
        }
      }
    for (const Ellipse& e : ellipses) {
      if (y < e.y0 || y > e.y1) continue;
      double t = (y + 0.5 - e.cy) / e.ry;
      if (t * t > 1.0) continue;
      double half = e.rx * std::sqrt(1.0 - t * t);
      int x0 = std::max((int)std::ceil(e.cx - half - 0.5), 0), x1 = std::min((int)std::floor(e.cx + half - 0.5), W - 1);
      for (int xx = taken_from<STEP>(x0); xx <= x1; xx += STEP) blend(at(xx), e.c, e.a);
    }
  }
};

}  // namespace

namespace {

// The noise images depend on their seed, frequency and size alone, and the fine one is the same on every level.
// Shared, so trimming the memo never takes an image from under a painting that holds it.
std::shared_ptr<const Terrain::NoiseImage> noise_memo(int seed_v, double freq, int size) {
  static std::mutex lock;  // a canvas may be painted ahead on another thread
  std::lock_guard<std::mutex> g(lock);
  static std::map<std::tuple<int, double, int>, std::shared_ptr<const Terrain::NoiseImage>> memo;
  auto key = std::make_tuple(seed_v, freq, size);
  auto it = memo.find(key);
  if (it != memo.end()) return it->second;
  if (memo.size() >= 16) memo.clear();
  auto img = std::make_shared<const Terrain::NoiseImage>(Terrain::_noise_tex(seed_v, freq, size));
  memo.emplace(key, img);
  return img;
}

uint64_t fnv(uint64_t h, const std::string& s) {
  for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
  return (h ^ 0xff) * 0x100000001b3ull;  // a separator, so "ab"+"c" differs from "a"+"bc"
}

// Everything the painting reads: the look's colours, the level's id, roads and spots, and this painter's version.
uint64_t canvas_key(const Theme& t, int id, const json& paths, const json& holders) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const std::string* s : {&t.name, &t.g0_hex, &t.g1_hex, &t.g2_hex, &t.road_hex, &t.road_in_hex, &t.edge_hex})
    h = fnv(h, *s);
  for (const Color* c : {&t.g0, &t.g1, &t.g2, &t.road, &t.road_in, &t.edge})
    h = fnv(h, std::string(reinterpret_cast<const char*>(c), sizeof(Color)));
  h = fnv(h, "ground canvas 1 " + std::to_string(id));
  h = fnv(h, paths.dump(-1, ' ', false, json::error_handler_t::replace));
  return fnv(h, holders.dump(-1, ' ', false, json::error_handler_t::replace));
}

uint64_t pixel_sum(const std::vector<uint8_t>& px) {
  uint64_t h = 0x9e3779b97f4a7c15ull;
  size_t n = px.size() / 8;
  for (size_t i = 0; i < n; i++) {
    uint64_t w;
    std::memcpy(&w, px.data() + i * 8, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdull;
    h ^= h >> 29;
  }
  return h;
}

constexpr char MAGIC[8] = {'P', 'W', 'G', 'R', 'N', 'D', '0', '1'};
struct CacheHead {
  char magic[8];
  uint64_t key, sum;
  int32_t w, h;
};

std::string cache_path(const std::string& dir, uint64_t key) {
  char name[48];
  std::snprintf(name, sizeof name, "/ground-%016llx.rgba", (unsigned long long)key);
  return dir + name;
}

bool read_cached(const std::string& dir, uint64_t key, std::vector<uint8_t>& px) {
  const std::string path = cache_path(dir, key);
  std::ifstream in(path, std::ios::binary);
  CacheHead hd{};
  if (!in.read(reinterpret_cast<char*>(&hd), sizeof hd)) return false;
  if (std::memcmp(hd.magic, MAGIC, 8) != 0 || hd.key != key || hd.w != W || hd.h != H) return false;
  px.resize((size_t)W * H * 4);
  if (!in.read(reinterpret_cast<char*>(px.data()), (std::streamsize)px.size())) return false;
  if (in.peek() != std::char_traits<char>::eof()) return false;
  if (pixel_sum(px) != hd.sum) return false;
  // A canvas in use is the newest, so the pruning below drops the ones not played for longest.
  std::error_code ec;
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now(), ec);
  return true;
}

// Each canvas is about 12 MB: keep the few played last rather than one per level and look for ever.
void prune_cached(const std::string& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<std::pair<fs::file_time_type, fs::path>> found;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind("ground-", 0) != 0) continue;
    std::error_code tec;
    auto t = fs::last_write_time(it->path(), tec);
    if (!tec) found.emplace_back(t, it->path());
  }
  if (found.size() <= Terrain::CANVAS_CACHE_KEEP) return;
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = Terrain::CANVAS_CACHE_KEEP; i < found.size(); i++) fs::remove(found[i].second, ec);
}

// Written to a side file and renamed over, without waiting for the disk: a file cut short or never flushed fails
// its check when read and is painted over. A cache that cannot be written only means painting again next time.
void write_cached(const std::string& dir, uint64_t key, const std::vector<uint8_t>& px) {
  if (!files::make_dirs(dir)) return;
  CacheHead hd{};
  std::memcpy(hd.magic, MAGIC, 8);
  hd.key = key, hd.sum = pixel_sum(px), hd.w = W, hd.h = H;
  const std::string path = cache_path(dir, key), side = path + ".part";
  {
    std::ofstream out(side, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&hd), sizeof hd);
    out.write(reinterpret_cast<const char*>(px.data()), (std::streamsize)px.size());
    if (!out) {
      out.close();
      std::remove(side.c_str());
      return;
    }
  }
  if (std::rename(side.c_str(), path.c_str()) != 0) {
    std::remove(side.c_str());
    return;
  }
  prune_cached(dir);
}

}  // namespace

namespace {

// What a canvas is painted from: a pure function of these, so a canvas painted ahead is the one painted now.
struct CanvasOrder {
  uint64_t key = 0;
  const Theme* theme = nullptr;
  int id = 1;
  json paths, holders;
  std::string dir;                             // the cache folder, or empty
  int threads = 1;                             // painting it, this one included
  const std::atomic<bool>* abandon = nullptr;  // set: give the painting up
  // Room for the pixels, taken by the thread that orders: a thread's own heap keeps what it freed (the C library
  // hands back the main heap's free memory only), and the canvas is freed on the main thread after upload.
  std::vector<uint8_t> room;
};

// Rows 0 to `rows` (excluded) go out in bands to `threads` threads, this one included; a thread that cannot be
// had leaves its share to the others. The pixels do not depend on who painted which band.
// A painting given up on the way: its canvas is not finished and goes nowhere.
struct Abandoned {};

template <class PaintRow>
void paint_bands(const CanvasPlan& plan, int rows, int threads, const std::atomic<bool>* abandon,
                 const PaintRow& paint_row) {
  constexpr int BAND = 32;
  std::atomic<int> next{0};
  auto given_up = [abandon] { return abandon && abandon->load(std::memory_order_relaxed); };
  auto work = [&] {
    CanvasPlan::Scratch s = plan.scratch();
    for (int b; !given_up() && (b = next.fetch_add(1)) * BAND < rows;)
      for (int y = b * BAND, end = std::min(rows, y + BAND); y < end; y++) paint_row(y, s);
  };
  std::vector<std::thread> helpers;
  std::vector<std::exception_ptr> errs(std::max(threads - 1, 0));
  for (int i = 0; i + 1 < threads; i++) {
    try {
      helpers.emplace_back([&, i] {
        try {
          work();
        } catch (...) {
          errs[i] = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      break;  // no more threads to be had
    }
  }
  std::exception_ptr err;
  try {
    work();
  } catch (...) {
    err = std::current_exception();
  }
  for (std::thread& t : helpers) t.join();
  // A band a failed thread took is not painted: the whole canvas fails.
  for (const auto& e : errs)
    if (e && !err) err = e;
  if (err) std::rethrow_exception(err);
  if (given_up()) throw Abandoned{};
}

CanvasPlan plan_for(const CanvasOrder& o, std::shared_ptr<const Terrain::NoiseImage>& coarse,
                    std::shared_ptr<const Terrain::NoiseImage>& fine) {
  coarse = noise_memo(1 + o.id, 0.012, 256);
  fine = noise_memo(77, 0.05, 256);
  return CanvasPlan(*o.theme, o.id, o.paths, o.holders, *coarse, *fine);
}

// The canvas's pixels, from the cache when it holds them; else painted (and kept there). True when read back.
bool make_canvas(const CanvasOrder& o, std::vector<uint8_t>& px) {
  if (!o.dir.empty() && read_cached(o.dir, o.key, px)) return true;
  std::shared_ptr<const Terrain::NoiseImage> coarse, fine;
  const CanvasPlan plan = plan_for(o, coarse, fine);
  uint8_t* img = px.data();
  paint_bands(plan, H, o.threads, o.abandon,
              [&](int y, CanvasPlan::Scratch& s) { plan.paint_row<1>(img + (size_t)y * W * 4, y, s); });
  if (!o.dir.empty()) write_cached(o.dir, o.key, px);
  return false;
}

// The coarse canvas shown until the full one is ready: pixel (i, j) is the full canvas's pixel at column
// 4i + 2 of row 4j + 2, the same value, so the picture only sharpens when the full one replaces it.
constexpr int COARSE = 4;
constexpr int COARSE_W = W / COARSE, COARSE_H = (H + COARSE - 1) / COARSE;

void make_coarse(const CanvasOrder& o, std::vector<uint8_t>& px) {
  std::shared_ptr<const Terrain::NoiseImage> coarse, fine;
  const CanvasPlan plan = plan_for(o, coarse, fine);
  px = std::vector<uint8_t>((size_t)COARSE_W * COARSE_H * 4);  // a full-size buffer read in vain goes
  uint8_t* img = px.data();
  paint_bands(plan, COARSE_H, o.threads, nullptr, [&](int j, CanvasPlan::Scratch& s) {
    plan.paint_row<COARSE>(img + (size_t)j * COARSE_W * 4, std::min(j * COARSE + COARSE / 2, H - 1), s);
  });
}

// One canvas painted ahead on a thread of its own, while a menu is shown: the level a player is about to start.
// It holds at most one finished canvas; a newer order replaces an older one that has not begun.
struct Painter {
  std::mutex m;
  std::condition_variable cv;
  std::thread worker;
  bool running = false, stopping = false;
  std::optional<CanvasOrder> next;
  uint64_t painting = 0;  // the key under way (0: none)
  uint64_t ready_key = 0;
  uint64_t unwanted = 0;             // the key under way that nobody will take
  std::atomic<bool> abandon{false};  // ... and its painting stops at the next band
  uint64_t awaited = 0;              // the key a start waits for
  bool ready_cached = false;
  std::vector<uint8_t> ready;

  ~Painter() { stop(); }

  void order(CanvasOrder o) {
    std::unique_lock<std::mutex> lk(m);
    if (painting == o.key && unwanted == o.key) unwanted = 0, abandon = false;  // wanted again
    if (stopping || (ready_key == o.key && !ready.empty()) || painting == o.key) return;
    if (ready_key != o.key) {
      ready = std::vector<uint8_t>();  // another level now: its canvas is not kept beside the new one
      ready_key = 0;
    }
    try {
      o.room.reserve((size_t)W * H * 4);
    } catch (const std::bad_alloc&) {
      // the painting thread finds its own or fails, and the start paints it
    }
    next = std::move(o);
    if (running) return;
    if (worker.joinable()) worker.join();  // it has left its loop already
    try {
      running = true;
      worker = std::thread([this] {
        yield_to_main();
        run();
      });
    } catch (const std::system_error&) {
      running = false;  // no thread to be had: the start paints it
      next.reset();
    }
  }

  void run() {
    std::unique_lock<std::mutex> lk(m);
    while (next && !stopping) {
      CanvasOrder o = std::move(*next);
      next.reset();
      painting = o.key;
      abandon = false;
      o.abandon = &abandon;
      lk.unlock();
      std::vector<uint8_t> px = std::move(o.room);
      bool ok = true, cached = false;
      try {
        px.resize((size_t)W * H * 4);  // within the room: the pages are touched here, not where it was ordered
        cached = make_canvas(o, px);
      } catch (...) {
        ok = false;  // given up, or out of memory: the start paints it itself
      }
      lk.lock();
      painting = 0;
      // A newer order replaces this one, or nobody wants it any more: its canvas is not kept.
      const bool dropped = unwanted == o.key || (next && awaited != o.key);
      unwanted = 0, abandon = false;
      if (ok && !stopping && !dropped) {
        ready = std::move(px);
        ready_key = o.key;
        ready_cached = cached;
      }
      cv.notify_all();
    }
    running = false;
    cv.notify_all();
  }

  // The canvas of `key` when it was painted ahead (waiting for it when under way).
  bool take(uint64_t key, std::vector<uint8_t>& px, bool& cached) {
    std::unique_lock<std::mutex> lk(m);
    if (next && next->key == key) next.reset();  // not begun: this thread paints it as soon
    if (unwanted == key) unwanted = 0, abandon = false;
    awaited = key;
    cv.wait(lk, [&] { return painting != key; });
    awaited = 0;
    if (ready_key != key || ready.empty()) return false;
    px = std::move(ready);
    ready = std::vector<uint8_t>();
    ready_key = 0;
    cached = ready_cached;
    return true;
  }

  enum class Poll { READY, PENDING, NONE };
  // The canvas of `key` when it is ready, without waiting; PENDING while it is still to come.
  Poll poll(uint64_t key, std::vector<uint8_t>& px) {
    std::lock_guard<std::mutex> lk(m);
    if (ready_key == key && !ready.empty()) {
      px = std::move(ready);
      ready = std::vector<uint8_t>();
      ready_key = 0;
      return Poll::READY;
    }
    if (painting == key && unwanted == key) unwanted = 0, abandon = false;  // wanted again
    return painting == key || (next && next->key == key) ? Poll::PENDING : Poll::NONE;
  }

  // Nobody will take the canvas of `key`: not begun, it is not painted; finished, it goes.
  void drop(uint64_t key) {
    std::lock_guard<std::mutex> lk(m);
    if (next && next->key == key) next.reset();
    if (painting == key) unwanted = key, abandon = true;
    if (ready_key == key) {
      ready = std::vector<uint8_t>();
      ready_key = 0;
    }
  }

  void wait() {
    std::unique_lock<std::mutex> lk(m);
    cv.wait(lk, [&] { return !running; });
  }

  void stop() {
    std::unique_lock<std::mutex> lk(m);
    stopping = true;
    abandon = true;
    next.reset();
    lk.unlock();
    if (worker.joinable()) worker.join();
    lk.lock();
    ready = std::vector<uint8_t>();
    ready_key = 0;
    stopping = false;
  }
};

Painter& painter() {
  static Painter p;
  return p;
}

CanvasOrder order_for(const Theme* theme, const json* lv) {
  static const json none;
  CanvasOrder o;
  o.theme = theme ? theme : &Terrain::theme_named("grass");
  o.id = lv ? jint(*lv, "id", 1) : 1;
  o.paths = lv ? jget(*lv, "paths") : none;
  o.holders = lv ? jget(*lv, "holders") : none;
  o.key = canvas_key(*o.theme, o.id, o.paths, o.holders);
  if (o.key == 0) o.key = 1;  // 0 means none above
  o.dir = Terrain::canvas_cache_dir;
  const int cores = usable_cores();
  o.threads = Terrain::canvas_threads > 0 ? Terrain::canvas_threads : std::min(cores, Terrain::CANVAS_THREADS);
  return o;
}

}  // namespace

void Terrain::paint_ahead(const json& level) {
  if (!paint_ahead_on) return;
  // A theme key that is not a text counts as absent, as in build().
  const json& tk = jget(level, "theme");
  CanvasOrder o = order_for(&theme_named(tk.is_string() ? tk.get<std::string>() : std::string("grass")), &level);
  // Beside a window being opened and drawn: two threads at most.
  o.threads = std::min(o.threads, 2);
  painter().order(std::move(o));
}

void Terrain::paint_ahead_stop() { painter().stop(); }

void Terrain::paint_ahead_wait() { painter().wait(); }

namespace {

// Grounds (on the main thread) still waiting for the full canvas of each key: a level started again before its
// ground came in waits for the same painting, which the ground that goes must not cancel.
std::map<uint64_t, int>& waiting() {
  static std::map<uint64_t, int> w;
  return w;
}

void stop_waiting(uint64_t key, bool drop) {
  auto it = waiting().find(key);
  if (it != waiting().end() && --it->second > 0) return;
  if (it != waiting().end()) waiting().erase(it);
  if (drop) painter().drop(key);
}

void show_coarse(Terrain& t, const CanvasOrder& o) {
  make_coarse(o, t._vp->rgba);
  t._vp->width = COARSE_W, t._vp->height = COARSE_H;
  t._vp->changed();
  t._full_key = o.key;
  waiting()[o.key]++;
  t.process_mode = ProcessMode::ALWAYS;  // the full canvas comes in during a pause too
}

}  // namespace

Terrain::~Terrain() {
  if (_full_key) stop_waiting(_full_key, true);
}

void Terrain::_paint_canvas() {
  if (!theme) theme = &theme_named("grass");
  _vp = std::make_shared<Texture2D>();
  _vp->width = W, _vp->height = H;
  _vp->filter = true, _vp->mipmaps = true, _vp->repeat = false;
  // Drawn by the one renderer and never changed after painting: its 12 MB go once they are on the GPU.
  _vp->keep_pixels = false;
  const CanvasOrder o = order_for(theme, lv);
  _canvas_from_cache = false;
  _canvas_painted_ahead = false;
  if (_full_key) stop_waiting(_full_key, true);
  _full_key = 0;
  if (coarse_first) {
    switch (painter().poll(o.key, _vp->rgba)) {
      case Painter::Poll::READY:
        _canvas_painted_ahead = true;
        break;
      case Painter::Poll::PENDING:
        show_coarse(*this, o);
        _full_ordered = true;
        return;
      case Painter::Poll::NONE:
        if (!o.dir.empty() && read_cached(o.dir, o.key, _vp->rgba)) {
          _canvas_from_cache = true;
          break;
        }
        show_coarse(*this, o);
        _full_ordered = false;  // ordered once the first frame is drawn, so as not to slow it
        return;
    }
    _vp->changed();
    return;
  }
  _canvas_painted_ahead = painter().take(o.key, _vp->rgba, _canvas_from_cache);
  if (!_canvas_painted_ahead) {
    _vp->rgba.resize((size_t)W * H * 4);
    _canvas_from_cache = make_canvas(o, _vp->rgba);
  }
  _vp->changed();
}

bool Terrain::finish_ground(bool wait) {
  if (!_full_key) return true;
  if (!_full_ordered) {
    CanvasOrder o = order_for(theme, lv);
    o.threads = std::min(o.threads, 2);  // beside the battle's frames
    painter().order(std::move(o));
    _full_ordered = true;
    if (!wait) return false;
  }
  std::vector<uint8_t> px;
  Painter::Poll got = painter().poll(_full_key, px);
  if (got == Painter::Poll::PENDING && wait) {
    bool cached = false;
    got = painter().take(_full_key, px, cached) ? Painter::Poll::READY : Painter::Poll::NONE;
  }
  if (got == Painter::Poll::PENDING) return false;
  if (got == Painter::Poll::NONE) {
    // Not to come (the painting failed or was stopped): painted here.
    px.resize((size_t)W * H * 4);
    make_canvas(order_for(theme, lv), px);
  }
  _canvas_painted_ahead = got == Painter::Poll::READY;
  _vp->rgba = std::move(px);
  _vp->width = W, _vp->height = H;
  _vp->changed();
  stop_waiting(_full_key, false);
  _full_key = 0;
  return true;
}

void Terrain::process(double dt) {
  if (_full_key) finish_ground(false);
  if (!_full_key) Node3D::process(dt);  // nothing more to step
}

void Terrain::_ground() {
  _paint_canvas();
  auto mat = std::make_shared<StandardMaterial>();
  mat->albedo_texture = _vp;
  mat->roughness = 1.0f;
  mat->cast_shadow = false;
  mat->no_toon = true;
  // Canvas x runs along +x and canvas rows along +z, so each canvas pixel lies over its map point.
  MeshPtr mesh = primitives::plane(glm::vec2((float)(TEX_W / DB::PX), (float)(TEX_H / (DB::PX * DB::ASPECT))),
                                   glm::vec3(0.0f), 0, 0, mat);
  auto* plane = make_child<MeshInstance3D>("Ground", mesh);
  plane->cast_shadow = false;
  plane->add_tag("no_toon");
  plane->position = DB::px_to_world((PX_X0 + PX_X1) * 0.5, (PX_Y0 + PX_Y1) * 0.5);
  _ground_plane = plane;
}

void Terrain::_paint_ground() { _ground(); }

}  // namespace pw
