// What recording a 960x540 movie frame costs besides drawing it: the colour conversion, a y4m frame through
// the buffered stream, and a PNG frame. The picture is a mix of flat areas and noise, like a game frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/kit/movie_writer.h"

namespace {

std::vector<uint8_t> game_like_frame(int w, int h) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  uint32_t s = 12345;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      s = s * 1664525u + 1013904223u;
      bool flat = ((x / 64) + (y / 64)) % 2 == 0;
      p[0] = uint8_t(flat ? 60 : (s >> 24));
      p[1] = uint8_t(flat ? 140 : (s >> 16));
      p[2] = uint8_t(flat ? 50 : (s >> 8));
      p[3] = 255;
    }
  return px;
}

void BM_I420Conversion(benchmark::State& st) {
  auto px = game_like_frame(960, 540);
  std::vector<uint8_t> out;
  for (auto _ : st) {
    pw::rgba_to_i420(px.data(), 960, 540, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_I420Conversion)->Unit(benchmark::kMillisecond);

void BM_Y4mFrame(benchmark::State& st) {
  auto px = game_like_frame(960, 540);
  std::string path = (std::filesystem::temp_directory_path() / "pw-bench-movie.y4m").string();
  {
    pw::MovieWriter mw(path, {960, 540});
    for (auto _ : st) mw.add_frame(px, {960, 540});
    mw.close();
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * (6 + 960 * 540 * 3 / 2));
  std::remove(path.c_str());
}
BENCHMARK(BM_Y4mFrame)->Unit(benchmark::kMillisecond);

void BM_PngFrame(benchmark::State& st) {
  auto px = game_like_frame(960, 540);
  auto dir = std::filesystem::temp_directory_path() / "pw-bench-movie-png";
  {
    pw::MovieWriter mw((dir / "f%05d.png").string(), {960, 540});
    for (auto _ : st) mw.add_frame(px, {960, 540});
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PngFrame)->Unit(benchmark::kMillisecond);

}  // namespace
