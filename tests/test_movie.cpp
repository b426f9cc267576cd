// Movie mode: the y4m stream and its colours, PNG sequence names, write failures, the fixed-step frame loop and
// a short real run of the game.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/app.h"
#include "engine/core/scene_tree.h"
#include "engine/kit/movie_writer.h"
#include "engine/platform/viewport.h"
#include "test_support.h"
#include "test_window.h"

using namespace pw;
using namespace pwtest;

namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Colour {
  uint8_t r, g, b;
};

// Full-range BT.601, the reference the fixed-point conversion must meet.
double ref_y(Colour c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }
double ref_cb(Colour c) { return 128.0 - 0.168736 * c.r - 0.331264 * c.g + 0.5 * c.b; }
double ref_cr(Colour c) { return 128.0 + 0.5 * c.r - 0.418688 * c.g - 0.081312 * c.b; }
double clamp255(double v) { return std::min(255.0, std::max(0.0, v)); }

// A w x h image of 2x2 blocks, block i (row-major) filled with colours[i].
std::vector<uint8_t> blocks(int w, int h, const std::vector<Colour>& colours) {
  std::vector<uint8_t> px(size_t(w) * h * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      Colour c = colours[size_t(y / 2) * (w / 2) + x / 2];
      uint8_t* p = &px[(size_t(y) * w + x) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
    }
  return px;
}

struct Quiet {
  Quiet() { Viewport::main().quit_requested = false; }
};

}  // namespace

TEST(MovieY4m, HeaderFrameSizeAndColours) {
  TempDir dir("movie");
  const int w = 6, h = 4;  // 3x2 blocks, top row first
  const std::vector<Colour> cs = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}, {200, 120, 40}};
  std::vector<uint8_t> img = blocks(w, h, cs);
  const fs::path file = dir.path / "sub" / "m.y4m";
  {
    MovieWriter mw(file.string(), {w, h});
    ASSERT_TRUE(mw.recording());
    EXPECT_TRUE(mw.add_frame(img, {w, h}));
    EXPECT_TRUE(mw.add_frame(img, {w, h}));
    EXPECT_TRUE(mw.close());
    EXPECT_EQ(mw.frames(), 2);
  }
  const std::string s = read_all(file);
  const std::string head = "YUV4MPEG2 W6 H4 F60:1 Ip A1:1 C420jpeg\n";
  ASSERT_EQ(s.substr(0, head.size()), head);
  const size_t frame = 6 + w * h * 3 / 2;
  ASSERT_EQ(s.size(), head.size() + 2 * frame);
  EXPECT_EQ(s.substr(head.size() + frame, 6), "FRAME\n");
  const auto* f = reinterpret_cast<const uint8_t*>(s.data() + head.size() + 6);
  const uint8_t *yp = f, *cb = f + w * h, *cr = cb + (w / 2) * (h / 2);
  for (size_t i = 0; i < cs.size(); i++) {
    SCOPED_TRACE("block " + std::to_string(i));
    int bx = int(i) % (w / 2), by = int(i) / (w / 2);
    EXPECT_NEAR(yp[(by * 2 + 1) * w + bx * 2 + 1], clamp255(ref_y(cs[i])), 1.0);
    EXPECT_NEAR(cb[by * (w / 2) + bx], clamp255(ref_cb(cs[i])), 1.0);
    EXPECT_NEAR(cr[by * (w / 2) + bx], clamp255(ref_cr(cs[i])), 1.0);
  }
}

TEST(MovieY4m, ChromaIsTheBlockMeanAndOddEdgesUseWhatTheyHave) {
  // 3x1: the first chroma sample averages red and blue, the second sees blue alone.
  std::vector<uint8_t> img = {255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  std::vector<uint8_t> out;
  rgba_to_i420(img.data(), 3, 1, out);
  ASSERT_EQ(out.size(), 3u + 2 * 2);
  Colour mean{128, 0, 128}, blue{0, 0, 255};
  EXPECT_NEAR(out[3], ref_cb(mean), 1.0);
  EXPECT_NEAR(out[4], ref_cb(blue), 1.0);
  EXPECT_NEAR(out[5], ref_cr(mean), 1.0);
  EXPECT_NEAR(out[6], ref_cr(blue), 1.0);
}

TEST(MoviePath, PatternsAndTheirFrameNames) {
  struct Case {
    const char* path;
    bool ok, y4m;
    int frame;
    const char* name;  // PNG file of that frame
  } cases[] = {
      {"out.y4m", true, true, 0, ""},
      {"OUT.Y4M", true, true, 0, ""},
      {"take%d.y4m", true, true, 0, ""},  // a y4m name is taken as it is
      {"shots/frame%05d.png", true, false, 7, "shots/frame00007.png"},
      {"f%d.png", true, false, 123, "f123.png"},
      {"f%02d", true, false, 4567, "f4567"},
      {"out", true, false, 7, "out_00007.png"},
      {"out.png", true, false, 7, "out_00007.png"},
      {"", false, false, 0, ""},
      {"f%s.png", false, false, 0, ""},
      {"f%d%d.png", false, false, 0, ""},
      {"f%%d.png", false, false, 0, ""},
      {"f%5d.png", false, false, 0, ""},
      {"f%0d.png", false, false, 0, ""},
      {"f%010d.png", false, false, 0, ""},
      {"f%05d_%.png", false, false, 0, ""},
      {"f%ld.png", false, false, 0, ""},
      {"f%n.png", false, false, 0, ""},
      {"f%", false, false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    MovieTarget t;
    std::string err;
    ASSERT_EQ(movie_target(c.path, t, &err), c.ok);
    if (!c.ok) {
      EXPECT_FALSE(err.empty());
      continue;
    }
    EXPECT_EQ(t.y4m, c.y4m);
    if (!c.y4m) {
      EXPECT_EQ(t.pattern.name(c.frame), c.name);
    }
  }
}

TEST(MovieWriter, FailuresAreReportedOnceAndStopTheRecording) {
  TempDir dir("movie");
  std::vector<uint8_t> img(640 * 360 * 4, 90);
  // A full disk (a y4m-named link to /dev/full): the buffered stream fails a few frames in, and says so once.
  const fs::path full = dir.path / "full.y4m";
  fs::create_symlink("/dev/full", full);
  testing::internal::CaptureStderr();
  {
    MovieWriter mw(full.string(), {640, 360});
    int accepted = 0;
    for (int i = 0; i < 100 && mw.add_frame(img, {640, 360}); i++) accepted++;
    EXPECT_LT(accepted, 100);
    EXPECT_FALSE(mw.recording());
    EXPECT_FALSE(mw.add_frame(img, {640, 360}));
    EXPECT_EQ(mw.frames(), accepted);
    EXPECT_FALSE(mw.close());
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(full.string()), std::string::npos) << err;
  EXPECT_NE(err.find("No space left"), std::string::npos) << err;
  EXPECT_EQ(err.find("movie:"), err.rfind("movie:")) << err;

  // A folder in the way of the file; a frame of another size than the stream's.
  testing::internal::CaptureStderr();
  img.resize(64 * 36 * 4);
  fs::create_directories(dir.path / "d.y4m");
  MovieWriter dir_path((dir.path / "d.y4m").string(), {64, 36});
  EXPECT_FALSE(dir_path.recording());
  EXPECT_FALSE(dir_path.add_frame(img, {64, 36}));
  MovieWriter resized((dir.path / "r.y4m").string(), {64, 36});
  EXPECT_TRUE(resized.add_frame(img, {64, 36}));
  EXPECT_FALSE(resized.add_frame(std::vector<uint8_t>(32 * 18 * 4), {32, 18}));
  EXPECT_FALSE(resized.recording());
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find((dir.path / "d.y4m").string()), std::string::npos) << err;
  EXPECT_NE(err.find("size changed"), std::string::npos) << err;
}

TEST(MovieLoop, OneFixedStepPerRecordedFrameHoweverSlowTheFrame) {
  Quiet q;
  std::unique_ptr<WindowedApp> app(open_hidden_window(64, 36));
  if (!app) GTEST_SKIP() << "no window here";
  TempDir dir("movie");
  MovieWriter mw((dir.path / "loop.y4m").string(), {64, 36});
  app->movie = &mw;
  SceneTree tree;
  std::vector<double> dts;
  for (int i = 0; i < 3; i++) {
    // A renderer slower than real time: 50 ms a frame must still be one 60th of game time each.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(app->frame(tree, [&](double dt) { dts.push_back(dt); }));
  }
  EXPECT_EQ(tree.frames(), 3u);
  EXPECT_NEAR(tree.real_time(), 3 * SceneTree::STEP, 1e-12);
  EXPECT_EQ(dts, std::vector<double>(3, SceneTree::STEP));
  EXPECT_EQ(mw.frames(), 3);
  // Once the writer stops, the loop is back on real time.
  mw.close();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(app->frame(tree, nullptr));
  EXPECT_GE(tree.frames(), 6u);
  app->movie = nullptr;
  app->close();
  mw.close();
  EXPECT_EQ(fs::file_size(dir.path / "loop.y4m"),
            std::string("YUV4MPEG2 W64 H36 F60:1 Ip A1:1 C420jpeg\n").size() + 3 * (6 + 64 * 36 * 3 / 2));
}

TEST(MovieRun, ShortMovieOfTheGameAt960x540) {
  Quiet q;
  TempDir dir("movie");
  const std::string out = (dir.path / "m.y4m").string();
  testing::internal::CaptureStderr();
  // --capture-size= is ignored in movie mode: the frames stay 960x540.
  int rc = run_app(
      {"--save-dir=" + dir.str() + "/save", "--write-movie=" + out, "--quit-after=0.1", "--capture-size=320x200"});
  std::string err = testing::internal::GetCapturedStderr();
  if (err.find("no window could be opened") != std::string::npos) GTEST_SKIP() << "no window here";
  EXPECT_EQ(rc, 0) << err;
  EXPECT_NE(err.find("movie: 6 frames to " + out), std::string::npos) << err;
  const std::string s = read_all(out);
  const std::string head = "YUV4MPEG2 W960 H540 F60:1 Ip A1:1 C420jpeg\n";
  ASSERT_EQ(s.substr(0, head.size()), head);
  const size_t frame = 6 + 960 * 540 * 3 / 2;
  ASSERT_EQ(s.size(), head.size() + 6 * frame);
  // Something was drawn: the last frame's Y plane is not one flat value.
  const std::string y = s.substr(head.size() + 5 * frame + 6, 960 * 540);
  EXPECT_NE(y.find_first_not_of(y[0]), std::string::npos);
  EXPECT_FALSE(Viewport::main().writing_movie);

  // Refused names stop before start-up; headless runs warn and record nothing.
  testing::internal::CaptureStderr();
  EXPECT_EQ(run_app({"--save-dir=" + dir.str() + "/save", "--write-movie=" + dir.str() + "/f%s.png"}), 2);
  EXPECT_EQ(run_app({"--headless", "--save-dir=" + dir.str() + "/save", "--write-movie=" + dir.str() + "/h.y4m",
                     "--quit-after=0"}),
            0);
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("f%s.png"), std::string::npos) << err;
  EXPECT_NE(err.find("needs a window"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir.path / "h.y4m"));
}
