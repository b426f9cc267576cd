#include "app/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace pw {

namespace {
bool starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

bool parse_int(const std::string& v, long long& out) {
  if (v.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long x = std::strtoll(v.c_str(), &end, 10);
  if (errno || !end || *end) return false;
  out = x;
  return true;
}

bool parse_real(const std::string& v, double& out) {
  if (v.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double x = std::strtod(v.c_str(), &end);
  if (errno || !end || *end || !std::isfinite(x)) return false;
  out = x;
  return true;
}

// Options the game shell and the autopilot read; values are checked here only to warn early.
const char* GAME_VALUE_OPTS[] = {"--level=",        "--shots=",    "--shot-times=", "--shot-ext=", "--shot-prefix=",
                                 "--capture-size=", "--menushot=", "--screen=",     "--autotest="};
}  // namespace

Options parse_options(const std::vector<std::string>& args) {
  Options o;
  for (const std::string& a : args) {
    std::string v;
    auto val = [&](const char* p) {
      if (!starts(a, p)) return false;
      v = a.substr(std::string(p).size());
      return true;
    };
    if (a == "--help" || a == "-h")
      o.help = true;
    else if (a == "--version")
      o.version = true;
    else if (a == "--headless")
      o.headless = true;
    else if (a == "--verbose")
      o.verbose = true;
    else if (a == "--validate")
      o.validate = true;
    else if (val("--seed=")) {
      long long s;
      if (parse_int(v, s) && s >= 0)
        o.seed = (unsigned long long)s;
      else
        o.warnings.push_back("ignoring --seed=" + v + ": expected a whole number 0 or more");
    } else if (val("--data-dir=")) {
      if (v.empty())
        o.warnings.push_back("ignoring --data-dir=: expected a folder");
      else
        o.data_dir = v;
    } else if (val("--save-dir=")) {
      if (v.empty())
        o.warnings.push_back("ignoring --save-dir=: expected a folder");
      else
        o.save_dir = v;
    } else if (val("--quit-after=")) {
      double s;
      if (parse_real(v, s) && s >= 0)
        o.quit_after = s;
      else
        o.warnings.push_back("ignoring --quit-after=" + v + ": expected seconds (a number 0 or more)");
    } else if (val("--screenshot=")) {
      if (v.empty())
        o.warnings.push_back("ignoring --screenshot=: expected a file path");
      else
        o.screenshot = v;
    } else if (val("--write-movie=")) {
      if (v.empty())
        o.warnings.push_back("ignoring --write-movie=: expected a file path (.y4m or a PNG pattern)");
      else
        o.write_movie = v;
    } else if (a == "--media" || a == "--nohud" || a == "--autotest") {
      o.game_args.push_back(a);
    } else {
      bool known = false;
      for (const char* p : GAME_VALUE_OPTS)
        if (starts(a, p)) {
          known = true;
          v = a.substr(std::string(p).size());
          if (std::string(p) == "--level=") {
            long long l;
            if (!parse_int(v, l)) {
              o.warnings.push_back("ignoring --level=" + v + ": expected a level number");
              break;
            }
            o.level = (int)l;
          }
          if (std::string(p) == "--autotest=") {
            double s;
            if (!parse_real(v, s) || s < 0) {
              o.warnings.push_back("--autotest=" + v + ": expected seconds; using the default run time");
            }
          }
          o.game_args.push_back(a);
          break;
        }
      if (!known) o.warnings.push_back("ignoring unknown option " + a + " (see --help)");
    }
  }
  return o;
}

std::string usage_text() {
  return R"(Usage: pathwarden [OPTION]...
A 3D tower-defence game: hold the roads against waves of enemies.

Game options:
  --level=N            level for the autopilot and the preview screens (the menu backdrop is always level 1)
  --media              media mode: the autopilot opens with a built-up field and plays at speed 1
  --autotest[=SECONDS] the autopilot plays every level by itself, prints one LEVEL line per level and an
                       AUTOTEST summary, then quits (default run time 600 s)
  --shots=DIR          autopilot screenshots into DIR
  --shot-times=T,T,... when to take them (seconds of autopilot run time)
  --shot-ext=EXT       jpg for JPEG pictures, anything else gives PNG
  --shot-prefix=TEXT   file name prefix of the screenshots
  --nohud              hide the interface (clean screenshots)
  --capture-size=WxH   drawing size of the screenshots and previews
  --menushot=PATH      open a screen, save a picture of it to PATH and quit
  --screen=NAME        the screen for --menushot

Our own options:
  --headless           no window, no OpenGL, no audio: the simulation runs as fast as it can
  --seed=N             make every "random" generator reproducible
  --data-dir=DIR       use DIR/data (and DIR/assets where present) instead of the built-in data
  --save-dir=DIR       keep the save, settings and logs in DIR instead of the user's data folder
  --quit-after=SECONDS quit after that much game time
  --screenshot=PATH    with --quit-after: save a picture of the last frame to PATH, then quit
  --write-movie=PATH   record every drawn frame at 960x540, one 60th of a second of game time each (no
                       real-time pacing): PATH ending in .y4m gives a YUV4MPEG2 stream, otherwise PNG files
                       named by a %d or %05d in PATH, or PATH_00000.png, PATH_00001.png, ...; needs a window
  --verbose            print start-up timings on stderr
  --validate           check the data (ids, summaries, roads, spots, rally points, flags), print every
                       problem and exit with 0 when there is none, 1 otherwise
  --help               show this help and exit
  --version            show the version and exit
)";
}

}  // namespace pw
