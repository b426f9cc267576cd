// Pathwarden music, composed and synthesised from scratch: a small sequencer (chords, bass, arpeggio, melody and
// drum patterns per song), a handful of oscillators, plucked strings and a room reverb, encoded straight to Ogg
// Vorbis with libvorbisenc.
//
// Everything is deterministic: one seeded generator per song, no clock, a fixed Ogg stream serial, so a rebuild
// on the same toolchain gives the same bytes.
//
// Loops are rendered circularly: a note that rings past the loop's end is folded back onto its start and the
// reverb runs over the loop twice, keeping the second pass, so the last sample leads into the first.
//
// Usage: synth OUT_DIR [name ...]        writes OUT_DIR/<name>.ogg
//        synth --measure FILE.ogg ...    length, peak and loudness of finished files
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int SR = 44100;
constexpr double TAU = 6.283185307179586;

// Loudest 3 s window, K-weighted, for every loop: a few dB under the effects (whose loudest 300 ms sit at
// -11.5), so the battle's sounds stay on top. Stingers are short and are levelled on 300 ms like the effects.
constexpr double LOOP_TARGET = -17.0;
constexpr double STING_TARGET = -14.5;
constexpr double PEAK_DB = -1.0;

struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x1234567ull) {}
  uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  double uni() { return (next() >> 11) * (1.0 / 9007199254740992.0); }
  int below(int n) { return int(uni() * n); }
  double noise() { return uni() * 2.0 - 1.0; }
};

double midi_hz(double m) { return 440.0 * std::pow(2.0, (m - 69.0) / 12.0); }

// A stereo buffer; with `wrap` set every write past the end folds back onto the start.
struct Buf {
  std::vector<float> l, r;
  bool wrap = false;
  explicit Buf(size_t n, bool w) : l(n, 0.0f), r(n, 0.0f), wrap(w) {}
  size_t size() const { return l.size(); }
  void add(long i, double vl, double vr) {
    long n = (long)l.size();
    if (wrap) {
      i %= n;
      if (i < 0) i += n;
    } else if (i < 0 || i >= n) {
      return;
    }
    l[i] += (float)vl;
    r[i] += (float)vr;
  }
};

double pan_l(double p) { return std::cos((p + 1.0) * 0.25 * 3.141592653589793); }
double pan_r(double p) { return std::sin((p + 1.0) * 0.25 * 3.141592653589793); }

// ------------------------------------------------------------ instruments
// Each writes one note into the buffer at `t` seconds for `dur` seconds (plus its own release tail).

// Soft pad: three detuned saws through a gentle one-pole low-pass, slow attack and release.
void pad(Buf& b, double t, double dur, double note, double amp, double pan, double bright = 0.08) {
  double att = std::min(0.6, dur * 0.4), rel = 0.9;
  long n = long((dur + rel) * SR), at = long(t * SR);
  double f = midi_hz(note);
  double ph[3] = {0.0, 0.31, 0.67}, det[3] = {1.0, 1.0041, 0.9962};
  double lp = 0.0, lp2 = 0.0;
  for (long i = 0; i < n; i++) {
    double s = i / double(SR);
    double e = s < att ? s / att : (s < dur ? 1.0 : std::exp(-(s - dur) * 4.0));
    double v = 0.0;
    for (int k = 0; k < 3; k++) {
      ph[k] += f * det[k] / SR;
      ph[k] -= std::floor(ph[k]);
      v += 2.0 * ph[k] - 1.0;
    }
    lp += bright * (v / 3.0 - lp);
    lp2 += bright * (lp - lp2);
    double o = lp2 * e * amp;
    b.add(at + i, o * pan_l(pan), o * pan_r(pan));
  }
}

// Plucked string (Karplus-Strong), the arpeggios' voice.
void pluck(Buf& b, double t, double note, double amp, double pan, Rng& rng, double decay = 0.996, double len = 1.4) {
  double f = midi_hz(note);
  int p = std::max(2, int(SR / f));
  std::vector<double> line(p);
  for (int i = 0; i < p; i++) line[i] = rng.noise();
  long n = long(len * SR), at = long(t * SR);
  int idx = 0;
  double prev = 0.0;
  for (long i = 0; i < n; i++) {
    double v = line[idx];
    int nx = (idx + 1) % p;
    line[idx] = decay * 0.5 * (v + line[nx]);
    idx = nx;
    prev += 0.5 * (v - prev);
    double e = i < 64 ? i / 64.0 : 1.0;
    double tail = i > n - 2000 ? (n - i) / 2000.0 : 1.0;
    double o = prev * amp * e * tail;
    b.add(at + i, o * pan_l(pan), o * pan_r(pan));
  }
}

// Lead: a triangle with a little pulse, vibrato that comes in after the attack.
void lead(Buf& b, double t, double dur, double note, double amp, double pan, double pulse = 0.25) {
  double rel = 0.25;
  long n = long((dur + rel) * SR), at = long(t * SR);
  double f = midi_hz(note), ph = 0.0, lp = 0.0;
  for (long i = 0; i < n; i++) {
    double s = i / double(SR);
    double e = s < 0.02 ? s / 0.02 : (s < dur ? 1.0 - 0.25 * std::min(1.0, (s - 0.02) / 0.4) : 0.75 * std::exp(-(s - dur) * 14.0));
    double vib = 1.0 + 0.004 * std::min(1.0, s / 0.35) * std::sin(TAU * 5.2 * s);
    ph += f * vib / SR;
    ph -= std::floor(ph);
    double tri = 4.0 * std::fabs(ph - 0.5) - 1.0;
    double sq = ph < 0.5 ? 1.0 : -1.0;
    double v = (1.0 - pulse) * tri + pulse * sq;
    lp += 0.3 * (v - lp);
    double o = lp * e * amp;
    b.add(at + i, o * pan_l(pan), o * pan_r(pan));
  }
}

// Bell: two-operator FM with a long decay (snow's melody and sparkle).
void bell(Buf& b, double t, double note, double amp, double pan, double len = 2.2) {
  long n = long(len * SR), at = long(t * SR);
  double f = midi_hz(note);
  for (long i = 0; i < n; i++) {
    double s = i / double(SR);
    double e = (s < 0.003 ? s / 0.003 : 1.0) * std::exp(-s * 2.2);
    double idx = 2.5 * std::exp(-s * 3.0);
    double v = std::sin(TAU * f * s + idx * std::sin(TAU * f * 3.5 * s));
    double tail = i > n - 2000 ? (n - i) / 2000.0 : 1.0;
    double o = v * e * amp * tail;
    b.add(at + i, o * pan_l(pan), o * pan_r(pan));
  }
}

// Brass-like stab: saws with a filter that opens on the attack (fanfares, the boss and ash themes).
void brass(Buf& b, double t, double dur, double note, double amp, double pan) {
  double rel = 0.3;
  long n = long((dur + rel) * SR), at = long(t * SR);
  double f = midi_hz(note), ph1 = 0.0, ph2 = 0.5, lp = 0.0, lp2 = 0.0;
  for (long i = 0; i < n; i++) {
    double s = i / double(SR);
    double e = s < 0.04 ? s / 0.04 : (s < dur ? 0.85 : 0.85 * std::exp(-(s - dur) * 10.0));
    double cut = 0.05 + 0.25 * std::exp(-s * 6.0) + 0.05 * e;
    ph1 += f / SR;
    ph1 -= std::floor(ph1);
    ph2 += f * 1.006 / SR;
    ph2 -= std::floor(ph2);
    double v = (2.0 * ph1 - 1.0) + (2.0 * ph2 - 1.0);
    lp += cut * (v * 0.5 - lp);
    lp2 += cut * (lp - lp2);
    double o = lp2 * e * amp;
    b.add(at + i, o * pan_l(pan), o * pan_r(pan));
  }
}

// Bass: sine with a touch of its second harmonic and a short pluck of brightness.
void bass(Buf& b, double t, double dur, double note, double amp) {
  double rel = 0.08;
  long n = long((dur + rel) * SR), at = long(t * SR);
  double f = midi_hz(note), ph = 0.0;
  for (long i = 0; i < n; i++) {
    double s = i / double(SR);
    double e = s < 0.006 ? s / 0.006 : (s < dur ? 0.7 + 0.3 * std::exp(-s * 8.0) : 0.7 * std::exp(-(s - dur) * 40.0));
    ph += f / SR;
    ph -= std::floor(ph);
    double v = std::sin(TAU * ph) + 0.3 * std::exp(-s * 10.0) * std::sin(2.0 * TAU * ph) + 0.12 * std::sin(3.0 * TAU * ph);
    double o = v * e * amp;
    b.add(at + i, o, o);
  }
}

void kick(Buf& b, double t, double amp) {
  long n = long(0.35 * SR), at = long(t * SR);
  double ph = 0.0;
  for (long i = 0; i < n; i++) {
    double s = i / double(SR);
    double f = 48.0 + 110.0 * std::exp(-s * 30.0);
    ph += f / SR;
    double o = std::sin(TAU * ph) * std::exp(-s * 9.0) * amp;
    b.add(at + i, o, o);
  }
}

void snare(Buf& b, double t, double amp, Rng& rng, double pan = 0.05) {
  long n = long(0.25 * SR), at = long(t * SR);
  double hp = 0.0, prev = 0.0;
  for (long i = 0; i < n; i++) {
    double s = i / double(SR);
    double x = rng.noise();
    hp = 0.7 * (hp + x - prev);
    prev = x;
    double o = (0.7 * hp * std::exp(-s * 18.0) + 0.5 * std::sin(TAU * 185.0 * s) * std::exp(-s * 30.0)) * amp;
    b.add(at + i, o * pan_l(pan), o * pan_r(pan));
  }
}

void hat(Buf& b, double t, double amp, Rng& rng, double pan = -0.3, double len = 0.05) {
  long n = long((len + 0.03) * SR), at = long(t * SR);
  double prev = 0.0, hp = 0.0;
  for (long i = 0; i < n; i++) {
    double s = i / double(SR);
    double x = rng.noise();
    hp = 0.5 * (hp + x - prev);
    prev = x;
    double o = hp * std::exp(-s / len * 3.0) * amp;
    b.add(at + i, o * pan_l(pan), o * pan_r(pan));
  }
}

// Low drum for the ash and boss themes.
void tom(Buf& b, double t, double note, double amp, double pan) {
  long n = long(0.6 * SR), at = long(t * SR);
  double ph = 0.0, f0 = midi_hz(note);
  for (long i = 0; i < n; i++) {
    double s = i / double(SR);
    double f = f0 * (1.0 + 0.6 * std::exp(-s * 25.0));
    ph += f / SR;
    double o = std::sin(TAU * ph) * std::exp(-s * 6.0) * amp;
    b.add(at + i, o * pan_l(pan), o * pan_r(pan));
  }
}

// Room reverb: four combs and two all-passes per side (slightly different lengths left and right).
struct Reverb {
  struct Comb {
    std::vector<float> d;
    size_t i = 0;
    float fb, damp, lp = 0.0f;
    float run(float x) {
      float y = d[i];
      lp = y * (1.0f - damp) + lp * damp;
      d[i] = x + lp * fb;
      i = (i + 1) % d.size();
      return y;
    }
  };
  struct AllPass {
    std::vector<float> d;
    size_t i = 0;
    float run(float x) {
      float y = d[i];
      float o = -x + y;
      d[i] = x + y * 0.5f;
      i = (i + 1) % d.size();
      return o;
    }
  };
  std::vector<Comb> combs;
  std::vector<AllPass> aps;
  Reverb(int spread, float size) {
    for (int len : {1116, 1188, 1277, 1356})
      combs.push_back({std::vector<float>(len + spread, 0.0f), 0, size, 0.3f});
    for (int len : {556, 441}) aps.push_back({std::vector<float>(len + spread, 0.0f), 0});
  }
  float run(float x) {
    float o = 0.0f;
    for (auto& c : combs) o += c.run(x);
    for (auto& a : aps) o = a.run(o);
    return o * 0.25f;
  }
};

void reverb(Buf& b, double wet, double size) {
  Reverb rl(0, (float)size), rr(23, (float)size);
  size_t n = b.size();
  std::vector<float> ol(n), orr(n);
  // A looping track runs the reverb over itself twice and keeps the second pass: its tail then leads into
  // the start as it will when the loop comes round.
  int passes = b.wrap ? 2 : 1;
  for (int p = 0; p < passes; p++)
    for (size_t i = 0; i < n; i++) {
      float in = 0.5f * (b.l[i] + b.r[i]);
      ol[i] = rl.run(in);
      orr[i] = rr.run(in);
    }
  for (size_t i = 0; i < n; i++) {
    b.l[i] += float(wet * ol[i]);
    b.r[i] += float(wet * orr[i]);
  }
}

// ------------------------------------------------------------ loudness

// K-weighting (the two pre-filters of loudness metering), designed for our sample rate.
struct Biquad {
  double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
  double run(double x) {
    double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

std::vector<Biquad> k_filters() {
  std::vector<Biquad> f;
  {  // high shelf, +4 dB around 1.7 kHz
    double f0 = 1681.974450955533, G = 3.999843853973347, Q = 0.7071752369554196;
    double K = std::tan(3.141592653589793 * f0 / SR), Vh = std::pow(10.0, G / 20.0), Vb = std::pow(Vh, 0.4996667741545416);
    double a0 = 1.0 + K / Q + K * K;
    f.push_back({(Vh + Vb * K / Q + K * K) / a0, 2.0 * (K * K - Vh) / a0, (Vh - Vb * K / Q + K * K) / a0,
                 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0});
  }
  {  // high pass around 38 Hz
    double f0 = 38.13547087602444, Q = 0.5003270373238773;
    double K = std::tan(3.141592653589793 * f0 / SR);
    double a0 = 1.0 + K / Q + K * K;
    f.push_back({1.0, -2.0, 1.0, 2.0 * (K * K - 1.0) / a0, (1.0 - K / Q + K * K) / a0});
  }
  return f;
}

struct Levels {
  double peak_db, loud_db, mean_db;
};

// Peak, loudest window (K-weighted, both channels summed) and the whole file's K-weighted level.
Levels measure(const std::vector<float>& l, const std::vector<float>& r, double window_s, bool circular) {
  size_t n = l.size();
  auto fl = k_filters(), fr = k_filters();
  std::vector<double> e(n);
  double peak = 1e-12, sum = 0.0;
  // A loop is measured as it plays: the filters warm up on the loop's end first.
  if (circular)
    for (size_t i = n - std::min(n, size_t(SR)); i < n; i++) {
      double a = l[i], c = r[i];
      for (auto& f : fl) a = f.run(a);
      for (auto& f : fr) c = f.run(c);
    }
  for (size_t i = 0; i < n; i++) {
    peak = std::max({peak, (double)std::fabs(l[i]), (double)std::fabs(r[i])});
    double a = l[i], c = r[i];
    for (auto& f : fl) a = f.run(a);
    for (auto& f : fr) c = f.run(c);
    e[i] = a * a + c * c;
    sum += e[i];
  }
  size_t w = std::min(n, size_t(window_s * SR));
  double acc = 0.0, best = 0.0;
  for (size_t i = 0; i < n; i++) {
    acc += e[i];
    if (i >= w) acc -= e[i - w];
    if (i + 1 >= w) best = std::max(best, acc);
  }
  auto lu = [](double ms) { return -0.691 + 10.0 * std::log10(std::max(ms, 1e-20)); };
  return {20.0 * std::log10(peak), lu(best / double(w)), lu(sum / double(n))};
}

// ------------------------------------------------------------ composition

// Scales as semitone steps from the root.
const std::vector<int> MAJOR = {0, 2, 4, 5, 7, 9, 11};
const std::vector<int> MINOR = {0, 2, 3, 5, 7, 8, 10};
const std::vector<int> DORIAN = {0, 2, 3, 5, 7, 9, 10};
const std::vector<int> PHRYG = {0, 1, 3, 5, 7, 8, 10};
const std::vector<int> HARM = {0, 2, 3, 5, 7, 8, 11};

// Pitch of scale degree `deg` (0 = root, may be negative or past 7) over `root`.
int degree(const std::vector<int>& sc, int root, int deg) {
  int oct = (deg >= 0) ? deg / 7 : -((-deg + 6) / 7);
  int d = deg - oct * 7;
  return root + 12 * oct + sc[d];
}

struct Song {
  std::string name;
  double bpm;
  int root;                   // midi note of the key's root (bass octave + 24 = melody octave)
  std::vector<int> scale;
  std::vector<int> chords;    // one chord per bar: scale degree of the chord's root
  int bars;                   // loop length in bars (chords repeat to fill)
  uint64_t seed;
  // Section per bar: 0 quiet intro-ish, 1 main, 2 lift (adds everything)
  std::function<int(int bar)> section;
  // Voices
  bool drums = true, bells = false, brassy = false, toms = false, arp = true;
  int arp_rate = 2;  // notes per beat
  double swing = 0.0;
  double reverb_wet = 0.22, reverb_size = 0.8;
  double lead_amp = 0.22;
};

// The chord's tones as scale degrees (a triad, and a seventh on request).
std::vector<int> chord_degs(int root_deg, bool seventh) {
  std::vector<int> v = {root_deg, root_deg + 2, root_deg + 4};
  if (seventh) v.push_back(root_deg + 6);
  return v;
}

// A melody phrase: rhythms drawn from a few shapes, chord tones on strong beats, steps between.
struct Note {
  double beat, len;
  int deg;
};

std::vector<Note> make_phrase(const Song& s, Rng& rng, int first_bar, int nbars) {
  static const std::vector<std::vector<double>> rhythms = {
      {0, 1, 2, 3},          {0, 1.5, 2, 3},      {0, 0.5, 1, 2, 3},  {0, 2, 3, 3.5},
      {0, 1, 1.5, 2, 2.5, 3}, {0, 0.5, 1.5, 2.5}, {0, 3},             {0, 1, 2}};
  std::vector<Note> out;
  int cur = 7 + rng.below(3) * 2;
  for (int b = 0; b < nbars; b++) {
    int bar = first_bar + b;
    int ch = s.chords[bar % s.chords.size()];
    bool end = (b == nbars - 1);
    std::vector<double> rh = end ? std::vector<double>{0, 1, 2} : rhythms[rng.below((int)rhythms.size())];
    for (size_t k = 0; k < rh.size(); k++) {
      double beat = rh[k];
      double next = (k + 1 < rh.size()) ? rh[k + 1] : 4.0;
      double len = next - beat;
      bool strong = std::fmod(beat, 2.0) == 0.0;
      if (strong || (end && k + 1 == rh.size())) {
        // the nearest chord tone, in the melody's octave
        int best = cur, bd = 99;
        for (int t : chord_degs(ch, false))
          for (int o = -7; o <= 14; o += 7) {
            int d = t + o;
            if (d < 4 || d > 13) continue;
            int dist = std::abs(d - cur) + (rng.below(3) == 0 ? 1 : 0);
            if (dist < bd && !(d == cur && rng.below(2) == 0)) bd = dist, best = d;
          }
        cur = best;
      } else {
        int step = rng.below(5) - 2;
        if (step == 0) step = 1;
        cur = std::clamp(cur + step, 4, 13);
      }
      if (end && k + 1 == rh.size()) {
        // a phrase ends on the chord's root or fifth, held
        int tgt = ch + 7;
        if (tgt > 13) tgt -= 7;
        if (std::abs((ch + 4 + 7) - cur) < std::abs(tgt - cur) && rng.below(2)) tgt = ch + 4 + (ch + 11 <= 13 ? 7 : 0);
        cur = std::clamp(tgt, 4, 13);
        len = 4.0 - beat;
      }
      out.push_back({b * 4.0 + beat, len, cur});
    }
  }
  return out;
}

Buf render_song(const Song& s) {
  double beat = 60.0 / s.bpm;
  double bar_s = beat * 4.0;
  size_t n = size_t(std::llround(s.bars * bar_s * SR));
  Buf b(n, true);
  Rng rng(s.seed), drum_rng(s.seed + 7);

  // Melody: phrases of 4 bars; the first two phrases come back later so the tune is recognisable.
  std::vector<std::vector<Note>> phrases;
  for (int p = 0; p < 4; p++) phrases.push_back(make_phrase(s, rng, p * 4, 4));
  const int order[] = {0, 1, 0, 2, 3, 1, 0, 2, 0, 1, 3, 2};

  for (int bar = 0; bar < s.bars; bar++) {
    double t0 = bar * bar_s;
    int sec = s.section(bar);
    int ch = s.chords[bar % s.chords.size()];
    bool seventh = (bar % 4 == 3);
    // Pad: the chord, spread in the middle register.
    auto cd = chord_degs(ch, seventh);
    double pamp = sec == 0 ? 0.075 : 0.06;
    for (size_t k = 0; k < cd.size(); k++)
      pad(b, t0, bar_s, degree(s.scale, s.root + 12, cd[k]), pamp, -0.5 + k * 0.33);
    // Bass: root on the beat, the fifth on the off-beat in the main sections.
    int broot = degree(s.scale, s.root - 12, ch);
    if (sec == 0) {
      bass(b, t0, bar_s * 0.95, broot, 0.28);
    } else {
      for (int q = 0; q < 4; q++) {
        int nn = (q == 2 && sec == 2) ? broot + 7 : broot;
        bass(b, t0 + q * beat, beat * 0.8, nn, 0.26);
        if (sec == 2 && q % 2 == 1) bass(b, t0 + (q + 0.5) * beat, beat * 0.35, broot + 12, 0.16);
      }
    }
    // Arpeggio over the chord.
    if (s.arp && sec >= 1) {
      int steps = 4 * s.arp_rate;
      static const int shape[] = {0, 1, 2, 3, 2, 1, 0, 2, 1, 3, 2, 1, 0, 1, 2, 3};
      auto ad = chord_degs(ch, true);
      for (int q = 0; q < steps; q++) {
        double tt = t0 + q * beat / s.arp_rate + ((q % 2) ? s.swing * beat / s.arp_rate : 0.0);
        int d = ad[shape[q % 16] % ad.size()];
        if (s.bells)
          bell(b, tt, degree(s.scale, s.root + 24, d), 0.05, (q % 2) ? 0.45 : -0.45, 1.2);
        else
          pluck(b, tt, degree(s.scale, s.root + 12, d), 0.11, (q % 2) ? 0.4 : -0.4, rng, 0.995, 0.9);
      }
    }
    // Drums.
    if (s.drums && sec >= 1) {
      for (int q = 0; q < 4; q++) {
        double tt = t0 + q * beat;
        if (q == 0 || (q == 2 && !s.toms) || (sec == 2 && q == 3 && bar % 2 == 1)) kick(b, tt, 0.5);
        if (q == 1 || q == 3) snare(b, tt, s.toms ? 0.16 : 0.2, drum_rng);
        for (int e = 0; e < 2; e++)
          hat(b, tt + e * beat * 0.5 + (e ? s.swing * beat * 0.5 : 0.0), e ? 0.05 : 0.08, drum_rng);
      }
      if (s.toms) {
        tom(b, t0 + 2 * beat, s.root - 5, 0.34, -0.25);
        tom(b, t0 + 2.5 * beat, s.root - 7, 0.3, 0.25);
        if (bar % 4 == 3)
          for (int q = 0; q < 4; q++) tom(b, t0 + (3 + q * 0.25) * beat, s.root - 2 - q * 2, 0.3, -0.4 + q * 0.25);
      }
      if (bar % 8 == 7) snare(b, t0 + 3.5 * beat, 0.14, drum_rng);
    } else if (s.drums && sec == 0 && bar % 2 == 0) {
      (s.toms ? tom(b, t0, s.root - 7, 0.25, 0.0) : kick(b, t0, 0.3));
    }
  }

  // Melody over the sections that carry it, phrase by phrase.
  for (int bar = 0; bar < s.bars; bar += 4) {
    int sec = s.section(bar);
    if (sec == 0) continue;
    const auto& ph = phrases[order[(bar / 4) % 12]];
    double t0 = bar * bar_s;
    for (const Note& nt : ph) {
      double tt = t0 + nt.beat * beat, len = nt.len * beat * 0.92;
      int m = degree(s.scale, s.root + 12, nt.deg);
      if (s.bells) {
        bell(b, tt, m, s.lead_amp * 0.9, 0.1);
        if (sec == 2) lead(b, tt, len, m - 12, s.lead_amp * 0.35, -0.15, 0.1);
      } else if (s.brassy) {
        brass(b, tt, len, m, s.lead_amp * 1.3, 0.1);
        if (sec == 2) brass(b, tt, len, m - 12, s.lead_amp * 0.7, -0.1);
      } else {
        lead(b, tt, len, m, s.lead_amp, 0.1);
        if (sec == 2) lead(b, tt, len, m + 12, s.lead_amp * 0.22, -0.2, 0.05);
      }
    }
  }
  reverb(b, s.reverb_wet, s.reverb_size);
  return b;
}

// Victory: a rising fanfare to a held major chord. Defeat: a falling minor line under a slow drum.
Buf render_victory() {
  const double bt = 60.0 / 132.0;
  size_t n = size_t(5.2 * SR);
  Buf b(n, false);
  Rng rng(91);
  int root = 62;  // D
  int line[] = {0, 4, 7, 12};
  for (int i = 0; i < 4; i++) {
    brass(b, 0.05 + i * bt * 0.5, bt * 0.45, root + line[i], 0.24, -0.1 + i * 0.07);
    pluck(b, 0.05 + i * bt * 0.5, root + line[i] - 12, 0.12, 0.3, rng);
  }
  double hold = 0.05 + 2.0 * bt;
  for (int k : {0, 4, 7, 12}) brass(b, hold, 1.9, root + k, 0.17, -0.3 + k * 0.04);
  for (int k : {0, 4, 7}) pad(b, hold, 2.2, root + k - 12, 0.07, -0.4 + k * 0.1, 0.12);
  bass(b, hold, 1.9, root - 24, 0.3);
  kick(b, hold, 0.5);
  snare(b, hold, 0.2, rng);
  for (int i = 0; i < 6; i++) bell(b, hold + 0.15 + i * 0.12, root + 24 + line[i % 4], 0.05, (i % 2) ? 0.5 : -0.5, 1.6);
  reverb(b, 0.28, 0.82);
  return b;
}

Buf render_defeat() {
  const double bt = 60.0 / 70.0;
  size_t n = size_t(5.6 * SR);
  Buf b(n, false);
  int root = 57;  // A minor
  int line[] = {7, 5, 3, 2};
  for (int i = 0; i < 4; i++) lead(b, 0.05 + i * bt * 0.5, bt * 0.48, root + line[i], 0.2, 0.1, 0.15);
  double hold = 0.05 + 2.0 * bt;
  lead(b, hold, 1.6, root, 0.2, 0.1, 0.15);
  for (int k : {0, 3, 7}) pad(b, 0.05, hold + 2.0, root + k - 12, 0.07, -0.4 + k * 0.1, 0.06);
  bass(b, hold, 2.0, root - 24, 0.3);
  tom(b, 0.05, root - 21, 0.35, 0.0);
  tom(b, hold, root - 24, 0.45, 0.0);
  reverb(b, 0.3, 0.84);
  return b;
}

std::vector<Song> songs() {
  std::vector<Song> v;
  {  // title and world map: warm, unhurried, no drums until the second half
    Song s{"title", 92, 50, MAJOR, {0, 5, 3, 4, 0, 3, 5, 4}, 32, 11};
    s.section = [](int bar) { return bar < 8 ? 0 : (bar < 24 ? 1 : 2); };
    s.arp_rate = 2;
    s.reverb_wet = 0.3;
    s.lead_amp = 0.2;
    v.push_back(s);
  }
  {  // grass: bright and bouncing
    Song s{"battle_grass", 118, 55, MAJOR, {0, 4, 5, 3, 0, 4, 3, 4}, 40, 23};
    s.section = [](int bar) { return bar < 4 ? 0 : (bar < 20 || (bar >= 28 && bar < 32) ? 1 : 2); };
    s.swing = 0.12;
    v.push_back(s);
  }
  {  // snow: cold bells over a dorian vamp
    Song s{"battle_snow", 104, 50, DORIAN, {0, 3, 0, 6, 0, 3, 5, 4}, 36, 37};
    s.section = [](int bar) { return bar < 4 ? 0 : (bar < 20 ? 1 : (bar < 32 ? 2 : 1)); };
    s.bells = true;
    s.reverb_wet = 0.34;
    s.reverb_size = 0.86;
    s.lead_amp = 0.2;
    v.push_back(s);
  }
  {  // ash: heavy drums, phrygian brass
    Song s{"battle_ash", 108, 45, PHRYG, {0, 1, 0, 6, 0, 5, 1, 0}, 36, 53};
    s.section = [](int bar) { return bar < 4 ? 0 : (bar < 20 ? 1 : 2); };
    s.toms = true;
    s.brassy = true;
    s.arp_rate = 4;
    s.lead_amp = 0.18;
    v.push_back(s);
  }
  {  // boss: faster, harmonic minor, everything at once
    Song s{"boss", 140, 45, HARM, {0, 5, 3, 4, 0, 5, 1, 4}, 40, 71};
    s.section = [](int bar) { return bar < 2 ? 1 : 2; };
    s.toms = true;
    s.brassy = true;
    s.arp_rate = 4;
    s.lead_amp = 0.2;
    s.reverb_wet = 0.18;
    v.push_back(s);
  }
  return v;
}

// ------------------------------------------------------------ levelling and encoding

void level(Buf& b, double target, double window, bool circular, Levels* out) {
  Levels lv = measure(b.l, b.r, window, circular);
  double g = std::pow(10.0, (target - lv.loud_db) / 20.0);
  // The peak limit wins over the loudness target; say so when it does.
  double peak_after = lv.peak_db + 20.0 * std::log10(g);
  if (peak_after > PEAK_DB) g *= std::pow(10.0, (PEAK_DB - peak_after) / 20.0);
  for (size_t i = 0; i < b.size(); i++) {
    b.l[i] = float(b.l[i] * g);
    b.r[i] = float(b.r[i] * g);
  }
  if (!b.wrap) {  // stingers fade out at their end so they never click
    size_t f = std::min(b.size(), size_t(0.3 * SR));
    for (size_t i = 0; i < f; i++) {
      double k = double(i) / f;
      b.l[b.size() - 1 - i] *= float(k);
      b.r[b.size() - 1 - i] *= float(k);
    }
  }
  *out = measure(b.l, b.r, window, circular);
}

bool write_ogg(const std::string& path, const Buf& b, const std::string& title, bool loop) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, SR, 0.2f) != 0) {
    std::fclose(f);
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_comment_add_tag(&vc, "TITLE", title.c_str());
  vorbis_comment_add_tag(&vc, "ARTIST", "Pathwarden");
  vorbis_comment_add_tag(&vc, "LICENSE", "CC BY 4.0");
  if (loop) {
    vorbis_comment_add_tag(&vc, "LOOPSTART", "0");
    vorbis_comment_add_tag(&vc, "LOOPLENGTH", std::to_string(b.size()).c_str());
  }
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x50570001);  // fixed serial: byte-identical rebuilds
  ogg_packet h, hc, hcode;
  vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hcode);
  ogg_stream_packetin(&os, &h);
  ogg_stream_packetin(&os, &hc);
  ogg_stream_packetin(&os, &hcode);
  ogg_page og;
  while (ogg_stream_flush(&os, &og)) {
    std::fwrite(og.header, 1, og.header_len, f);
    std::fwrite(og.body, 1, og.body_len, f);
  }
  size_t pos = 0;
  const size_t CH = 4096;
  bool eos = false;
  while (!eos) {
    size_t k = std::min(CH, b.size() - pos);
    if (k == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, (int)k);
      for (size_t i = 0; i < k; i++) {
        buf[0][i] = b.l[pos + i];
        buf[1][i] = b.r[pos + i];
      }
      vorbis_analysis_wrote(&vd, (int)k);
      pos += k;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (!eos && ogg_stream_pageout(&os, &og)) {
          std::fwrite(og.header, 1, og.header_len, f);
          std::fwrite(og.body, 1, og.body_len, f);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return std::fclose(f) == 0;
}

bool decode(const std::string& path, std::vector<float>& l, std::vector<float>& r) {
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) return false;
  float** pcm;
  int sec = 0;
  for (;;) {
    long n = ov_read_float(&vf, &pcm, 4096, &sec);
    if (n == OV_HOLE) continue;
    if (n <= 0) break;
    int ch = ov_info(&vf, -1)->channels;
    for (long i = 0; i < n; i++) {
      l.push_back(pcm[0][i]);
      r.push_back(pcm[ch > 1 ? 1 : 0][i]);
    }
  }
  ov_clear(&vf);
  return !l.empty();
}

// The jump from the last sample to the first, against the 99th percentile of the loop's own sample steps:
// below 1 the seam is no bigger than what the music does anyway, so it cannot click.
double seam_ratio(const std::vector<float>& l) {
  size_t n = l.size();
  std::vector<float> steps(n - 1);
  for (size_t i = 1; i < n; i++) steps[i - 1] = std::fabs(l[i] - l[i - 1]);
  std::nth_element(steps.begin(), steps.begin() + (n - 1) * 99 / 100, steps.end());
  double p99 = steps[(n - 1) * 99 / 100];
  return std::fabs(l[0] - l[n - 1]) / std::max(p99, 1e-9);
}

void print_levels(const std::string& name, double secs, const Levels& lv, double win, double seam) {
  std::printf("%-14s %7.2f s  peak %6.2f dBFS  loudest %.1f s %6.2f LU  mean %6.2f LU", name.c_str(), secs,
              lv.peak_db, win, lv.loud_db, lv.mean_db);
  if (seam >= 0.0) std::printf("  seam %.2f", seam);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "--measure") {
    for (int i = 2; i < argc; i++) {
      std::vector<float> l, r;
      if (!decode(argv[i], l, r)) {
        std::fprintf(stderr, "%s: cannot decode\n", argv[i]);
        return 1;
      }
      std::string name = argv[i];
      name = name.substr(name.find_last_of('/') + 1);
      bool sting = name.find("sting") != std::string::npos;
      double win = sting ? 0.3 : 3.0;
      print_levels(name, l.size() / double(SR), measure(l, r, win, !sting), win, sting ? -1.0 : seam_ratio(l));
    }
    return 0;
  }
  if (argc < 2) {
    std::fprintf(stderr, "usage: synth OUT_DIR [name ...] | synth --measure FILE ...\n");
    return 2;
  }
  std::string out = argv[1];
  auto wanted = [&](const std::string& n) {
    if (argc <= 2) return true;
    for (int i = 2; i < argc; i++)
      if (n == argv[i]) return true;
    return false;
  };
  int rc = 0;
  auto emit = [&](const std::string& name, Buf b, bool loop) {
    Levels lv;
    double win = loop ? 3.0 : 0.3;
    level(b, loop ? LOOP_TARGET : STING_TARGET, win, loop, &lv);
    std::string path = out + "/" + name + ".ogg";
    if (!write_ogg(path, b, name, loop)) {
      std::fprintf(stderr, "%s: write failed\n", path.c_str());
      rc = 1;
      return;
    }
    print_levels(name, b.size() / double(SR), lv, win, -1.0);
  };
  for (const Song& s : songs())
    if (wanted(s.name)) emit(s.name, render_song(s), true);
  if (wanted("sting_victory")) emit("sting_victory", render_victory(), false);
  if (wanted("sting_defeat")) emit("sting_defeat", render_defeat(), false);
  return rc;
}
