// What a player or a packager meets outside the game itself: crash reports, run logs and their rotation, the
// analytics cap, opaque pictures, the starting language and damaged text, the save folder without HOME, the
// no-display exit.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/app.h"
#include "engine/core/crash.h"
#include "engine/core/files.h"
#include "engine/core/log.h"
#include "engine/kit/kit.h"
#include "engine/kit/language.h"
#include "engine/kit/sound_openal.h"
#include "engine/platform/build_info.h"
#include "engine/render/screenshot_write.h"
#include "engine/ui/font.h"
#include "test_support.h"

using namespace pw;
using namespace pwtest;

namespace {

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> files_in(const fs::path& dir, const std::string& prefix) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
  return out;
}

// Sets (or, with nullptr, unsets) an environment variable until the end of the scope.
struct EnvVar {
  std::string name, old;
  bool had;
  EnvVar(const char* n, const char* v) : name(n) {
    const char* o = std::getenv(n);
    had = o != nullptr;
    if (had) old = o;
    if (v)
      setenv(n, v, 1);
    else
      unsetenv(n);
  }
  ~EnvVar() {
    if (had)
      setenv(name.c_str(), old.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

[[gnu::noinline]] void write_through_null() {
  volatile int* p = nullptr;
  *p = 42;
}

[[gnu::noinline]] void throw_away() { throw std::runtime_error("the bridge gave way"); }

TEST(CrashReport, ACrashedChildLeavesAReportWithABacktrace) {
  struct Case {
    const char* name;
    void (*crash)();
    int signal;
    const char* says;
  } cases[] = {
      {"segfault", write_through_null, SIGSEGV, "signal: SIGSEGV"},
      {"abort", [] { std::abort(); }, SIGABRT, "signal: SIGABRT"},
      // From a thread of its own, so that nothing (the test framework included) can catch it.
      {"uncaught exception",
       [] {
         std::thread t(throw_away);
         t.join();
       },
       SIGABRT, "uncaught exception: the bridge gave way"},
  };
  for (const Case& c : cases) {
    TempDir dir("crash");
    std::fflush(nullptr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child: a log with a line in it, the handler, then the crash. stderr goes to a file we read.
      int fd = ::open((dir.path / "stderr.txt").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
      dup2(fd, 2);
      log::start(dir.str(), "test run");
      log::info("the last thing before the crash");
      crash::install(dir.str(), "9.9.9", {"--level=3", "--autotest"});
      c.crash();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.name;  // it still dies of its signal, as before
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.name;
    auto reports = files_in(dir.path, "crash-");
    ASSERT_EQ(reports.size(), 1u) << c.name;
    std::string r = slurp(reports[0]);
    EXPECT_NE(r.find(c.says), std::string::npos) << c.name << "\n" << r;
    EXPECT_NE(r.find("version: 9.9.9"), std::string::npos) << r;
    EXPECT_NE(r.find("command line: pathwarden --level=3 --autotest"), std::string::npos) << r;
    EXPECT_NE(r.find("the last thing before the crash"), std::string::npos) << r;
    // Frames with names: at least the C library's own are named in any binary.
    size_t bt = r.find("backtrace with names:");
    ASSERT_NE(bt, std::string::npos) << r;
    int frames = 0, named = 0;
    std::istringstream lines(r.substr(bt));
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("  #", 0) == 0) {
        ++frames;
        if (line.find(" + 0x") != std::string::npos) ++named;
      }
    EXPECT_GE(frames, 3) << r;
    EXPECT_GE(named, 1) << r;
    // The player is told where the report is.
    std::string err = slurp(dir.path / "stderr.txt");
    EXPECT_NE(err.find("a crash report is in " + reports[0].string()), std::string::npos) << err;
  }
}

TEST(RunLog, CopiesStderrKeepsTheNewestTenAndLeavesStdoutAlone) {
  TempDir dir("logs");
  std::string last;
  for (int i = 0; i < 12; ++i) {
    last = log::start(dir.str(), "run " + std::to_string(i));
    ASSERT_FALSE(last.empty());
    // One process makes all of these within a second: give each a dated name of its own, oldest first.
    log::stop();
    fs::path p(last);
    fs::rename(
        p, dir.path / ("pathwarden-2026010" + std::to_string(i / 10) + "-0000" + std::to_string(i % 10) + "-1.log"));
  }
  EXPECT_EQ(files_in(dir.path, "pathwarden-").size(), 10u);
  last = log::start(dir.str(), "the thirteenth");
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  std::cerr << "data error: data/x.json: a.b: missing\n";
  std::cout << "LEVEL 1 WIN\n";
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  log::stop();
  EXPECT_EQ(out, "LEVEL 1 WIN\n");
  EXPECT_EQ(err, "data error: data/x.json: a.b: missing\n");
  std::string text = slurp(last);
  EXPECT_NE(text.find("the thirteenth"), std::string::npos);
  EXPECT_NE(text.find("data error: data/x.json: a.b: missing"), std::string::npos);
  EXPECT_EQ(text.find("LEVEL 1 WIN"), std::string::npos);
  EXPECT_EQ(files_in(dir.path, "pathwarden-").size(), 10u);
  EXPECT_FALSE(files::file_exists((dir.path / "pathwarden-20260100-00000-1.log").string()));  // the oldest went
}

TEST(Analytics, TheLogIsRotatedAtOneMegabyte) {
  TempDir dir("analytics");
  std::string path = dir.str() + "/analytics.jsonl";
  write_text(path, std::string(1024 * 1024 - 10, 'x') + "\n");
  Analytics a;
  a.set_path(path);
  a.event("run", {{"level", 1}});  // still under the cap before this line
  EXPECT_FALSE(files::file_exists(path + ".1"));
  a.event("run", {{"level", 2}});
  ASSERT_TRUE(files::file_exists(path + ".1"));
  EXPECT_GT(fs::file_size(path + ".1"), 1024u * 1024u);
  std::string fresh = slurp(path);
  EXPECT_NE(fresh.find("\"level\":2"), std::string::npos);
  EXPECT_EQ(fresh.find("xxx"), std::string::npos);
}

TEST(Pictures, PngAndJpegAreOpaque) {
  TempDir dir("pictures");
  std::vector<uint8_t> rgba(4 * 4 * 4, 0);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 200;
    rgba[i + 3] = (uint8_t)(i * 4);  // the alpha a frame leaves on outlines
  }
  ASSERT_TRUE(write_image(dir.str() + "/a.png", rgba, {4, 4}, false, 0.9f));
  std::string png = slurp(dir.path / "a.png");
  ASSERT_GT(png.size(), 26u);
  EXPECT_EQ((int)(unsigned char)png[25], 2);  // IHDR colour type 2: RGB, no alpha
  ASSERT_TRUE(write_image(dir.str() + "/a.jpg", rgba, {4, 4}, true, 0.9f));
  EXPECT_EQ(slurp(dir.path / "a.jpg").substr(0, 2), "\xFF\xD8");
}

TEST(Language, StartsInTheFirstLanguageOfTheDesktopThatWeHave) {
  struct Case {
    const char *language, *all, *messages, *lang, *want;
  } cases[] = {
      {"", "", "", "vi_VN.UTF-8", "vi"},
      {"", "", "vi_VN", "en_US.UTF-8", "vi"},  // LC_MESSAGES before LANG
      {"", "en_GB", "vi_VN", "vi_VN", "en"},   // LC_ALL before both
      {"vi:en", "", "", "en_US.UTF-8", "vi"},  // LANGUAGE refines the locale
      {"fr:vi", "", "", "en_US", "vi"},        // the first one we have a table for
      {"fr:de", "", "", "vi_VN", "vi"},        // none of the list: the locale itself
      {"vi", "C", "", "", "en"},               // the C locale ignores LANGUAGE
      {"", "", "", "fr_FR", "en"},
      {"", "", "", "vie", "en"},
  };
  for (const Case& c : cases) {
    EnvVar a("LANGUAGE", c.language), b("LC_ALL", c.all), m("LC_MESSAGES", c.messages), l("LANG", c.lang);
    EXPECT_EQ(Language::system_language(), c.want) << c.language << "/" << c.all << "/" << c.messages << "/" << c.lang;
  }
}

// Damaged bytes in a text become U+FFFD without eating what follows.
constexpr uint32_t R = 0xFFFD;

struct Utf8Case {
  const char* name;
  std::string bytes;
  std::vector<uint32_t> want;
};

TEST(Utf8, DecodesGoodAndBadSequences) {
  const std::vector<Utf8Case> cases = {
      {"ascii", "Ab", {'A', 'b'}},
      {"two bytes", "\xC3\xA9", {0xE9}},
      {"three bytes", "\xE2\x82\xAC", {0x20AC}},
      {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
      {"highest", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
      {"lead then ascii", std::string("\xC3") + "A", {R, 'A'}},
      {"cut three-byte lead", std::string("\xE2\x82") + "A", {R, 'A'}},
      {"cut four-byte lead", std::string("\xF0\x9F\x98") + "x", {R, 'x'}},
      {"lead at the end", "a\xC3", {'a', R}},
      {"lone continuation", "\x80z", {R, 'z'}},
      {"two continuations", "\x80\xBF", {R, R}},
      {"overlong slash", "\xC0\xAF", {R, R}},
      {"overlong C1", "\xC1\xBF", {R, R}},
      {"overlong three", "\xE0\x80\xAF", {R, R, R}},
      {"overlong four", "\xF0\x80\x80\xAF", {R, R, R, R}},
      {"surrogate", "\xED\xA0\x80", {R, R, R}},
      {"past the top", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"F5 lead", "\xF5\x80", {R, R}},
      {"FF",
       "\xFF"
       "a",
       {R, 'a'}},
      {"lead then lead", "\xC3\xC3\xA9", {R, 0xE9}},
      {"lead then NUL", std::string("\xC3\0b", 3), {R, 0, 'b'}},
  };
  for (const Utf8Case& c : cases) EXPECT_EQ(Font::decode_utf8(c.bytes), c.want) << c.name;
}

TEST(SaveFolder, WithoutHomeItIsAPrivateFolderOfThisRun) {
  EnvVar h("HOME", nullptr), x("XDG_DATA_HOME", nullptr);
  files::set_save_dir("");
  std::string dir = files::save_dir();
  files::set_save_dir("");
  EXPECT_NE(dir, (fs::temp_directory_path() / "pathwarden").string());
  EXPECT_EQ(fs::path(dir).filename().string().rfind("pathwarden-", 0), 0u) << dir;
  struct stat st {};
  ASSERT_EQ(stat(dir.c_str(), &st), 0) << dir;
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, getuid());
  fs::remove_all(dir);
}

TEST(NoDisplay, AWindowedRunWithoutADisplayExitsWith2AtOnce) {
  // No display at all, and one that cannot be reached (SDL would settle on its offscreen driver by itself).
  for (const char* display : {(const char*)nullptr, ":4711"}) {
    TempDir saves("nodisplay");
    EnvVar d("DISPLAY", display), w("WAYLAND_DISPLAY", nullptr), v("SDL_VIDEODRIVER", nullptr);
    testing::internal::CaptureStderr();
    int rc = run_app({"--save-dir=" + saves.str(), "--quit-after=600"});
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 2) << (display ? display : "unset");
    EXPECT_NE(err.find("no window could be opened"), std::string::npos) << err;
    EXPECT_NE(err.find("--headless"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
  }
}

TEST(Sound, ADeviceThatWillNotOpenIsOneLineNotAPageOfComplaints) {
  testing::internal::CaptureStderr();
  auto s = SoundOpenAL::create();
  std::string err = testing::internal::GetCapturedStderr();
  if (s) GTEST_SKIP() << "this machine has a sound device";
  EXPECT_NE(err.find("playing without sound"), std::string::npos) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

TEST(BuildInfo, AddressesAreWebAddressesOrNothing) {
  std::string site = build_info::website();
  EXPECT_TRUE(site.empty() || site.rfind("https://", 0) == 0 || site.rfind("http://", 0) == 0) << site;
  EXPECT_EQ(site.find("example"), std::string::npos);
  EXPECT_FALSE(build_info::version().empty());
}

TEST(BuildInfo, TheCreditsListIsTheOneTheCopyrightFileIsMadeFrom) {
  std::vector<std::string> names;
  std::ifstream in(std::string(PW_SOURCE_DIR) + "/packaging/third-party.txt");
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') names.push_back(line.substr(0, line.find(" |")));
  ASSERT_FALSE(names.empty());
  const auto& list = build_info::third_party();
  ASSERT_EQ(list.size(), names.size());
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].name, names[i]);
    EXPECT_FALSE(list[i].licence.empty()) << list[i].name;
  }
}

}  // namespace
