/*
 * Turns the command line into an Options value and writes the help text, both from one table of
 * options. parse_options looks each name up in specs(), finds its value, and lets check() or
 * set_switch() test it and store it. Options marked as game options are also passed on as text in
 * game_args, in the form --name=value, for the shell to read. The first error stops the parsing
 * and is kept in Options::error, which the caller must look at before using the rest. usage_text
 * and the manual page read the same rows through option_table.
 */
#include "app/options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace pw {

namespace {

// What a value must look like.
enum class Val {
  // parse_options tests for this kind itself: such an option refuses "=" and goes to set_switch()
  // instead of check().
  NONE,     // a switch
  LEVEL,    // a whole number that fits a level id
  SEED,     // a whole number 0 or more
  SECONDS,  // a real 0 or more
  TIMES,    // reals 0 or more separated by ","
  SIZE,     // WIDTHxHEIGHT
  PATH,     // a file or folder: not empty
  NAME,     // a word: not empty
  TEXT,     // anything, empty included
};

// One row of the table: the public part shown in the help, and how the value is tested. Rows that
// leave out the last field get cut = false.
struct Spec {
  OptionInfo info;
  Val val;
  // The autopilot's options and --level follow its rule: a value ends at the next "=". The preview, replay and
  // model options keep the whole text (a path may hold "="), as their readers in the shell do.
  bool cut = false;
};

// The order here is the order of --help and the manual page.
const std::vector<Spec>& specs() {
  // Built on the first call and not changed afterwards, so the pointers find_spec() returns stay
  // valid for the whole run.
  static const std::vector<Spec> s = {
      {{"--level", "N", "level for the autopilot and the preview screens (the menu backdrop is always level 1)", true},
       Val::LEVEL,
       true},
      {{"--media", "", "media mode: the autopilot opens with a built-up field and plays at speed 1", true}, Val::NONE},
      {{"--autotest", "[=SECONDS]",
        "the autopilot plays every level by itself, prints one LEVEL line per level and an AUTOTEST summary, "
        "then quits (default run time 600 s); the seconds are given only with \"=\"",
        true},
       Val::SECONDS},
      {{"--shots", "DIR", "with --autotest: screenshots into DIR", true}, Val::PATH, true},
      {{"--shot-times", "T,T,...", "when to take them, in seconds of autopilot run time (default 3,8,15,30)", true},
       Val::TIMES,
       true},
      {{"--shot-ext", "EXT", "jpg for JPEG pictures, anything else gives PNG", true}, Val::TEXT, true},
      {{"--shot-prefix", "TEXT", "file name prefix of the screenshots (default shot_)", true}, Val::TEXT, true},
      {{"--nohud", "", "hide the interface (clean screenshots)", true}, Val::NONE},
      {{"--capture-size", "WxH", "drawing size of the screenshots and previews, e.g. 1280x720", true}, Val::SIZE},
      {{"--menushot", "PATH", "open the screens named by --screen, save a picture of them to PATH and quit", true},
       Val::PATH},
      {{"--screen", "NAME",
        "a screen for --menushot, staged in the order given: menu, map, level, upgrades, detail, shop-detail, "
        "encyclopedia, settings, sound, display, controls, credits, quit-confirm, towers, hud, ring, info, "
        "card-tower, card-power, card-enemy, wave-preview, spell-aim, meteor-aim, toast, advert, pause, win, lose",
        true},
       Val::NAME},
      {{"--record", "FILE", "write a replay of every battle played in this run to FILE", true}, Val::PATH},
      {{"--replay", "FILE", "play the replay in FILE back and check that it ends as recorded", true}, Val::PATH},
      {{"--model-info", "FILE",
        "print a model file's nodes, meshes, skins, bones, clips with their lengths, textures and bounds, then "
        "quit",
        true},
       Val::PATH},
      {{"--model-shot", "PNG",
        "with --model-info: also save a picture of the model, posed at the middle of its first "
        "clip, to PNG",
        true},
       Val::PATH},
      {{"--headless", "",
        "no window, OpenGL or sound: the simulation runs as fast as it can; needs something to do (--autotest, "
        "--quit-after, --replay or --validate)",
        false},
       Val::NONE},
      {{"--seed", "N", "make every \"random\" generator reproducible", false}, Val::SEED},
      {{"--data-dir", "DIR", "use DIR/data (and DIR/assets where it has the file) instead of the built-in data", false},
       Val::PATH},
      {{"--save-dir", "DIR", "keep the save, settings and logs in DIR instead of the user's folders", false},
       Val::PATH},
      {{"--quit-after", "SECONDS", "quit after that much game time", false}, Val::SECONDS},
      {{"--screenshot", "PATH", "with --quit-after: save a picture of the last frame to PATH, then quit", false},
       Val::PATH},
      {{"--write-movie", "PATH",
        "record every drawn frame at 960x540, one 60th of a second of game time each (no real-time pacing): PATH "
        "ending in .y4m gives a YUV4MPEG2 stream, otherwise PNG files named by a %d or %05d in PATH, or "
        "PATH_00000.png, PATH_00001.png, ...; needs a window",
        false},
       Val::PATH},
      {{"--verbose", "", "print start-up timings and the log's lines on stderr", false}, Val::NONE},
      {{"--validate", "",
        "check the data (ids, summaries, roads, spots, rally points, flags), print every problem and exit with 0 "
        "when there is none, 1 otherwise",
        false},
       Val::NONE},
      {{"--help", "", "show this help and exit (also -h)", false}, Val::NONE},
      {{"--version", "", "show the version and exit", false}, Val::NONE},
  };
  return s;
}

// rfind with position 0 can match only at the start, which makes it a prefix test.
bool starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// An empty string is refused, so callers need no test of their own for a missing number.
bool all_digits(const std::string& v) {
  if (v.empty()) return false;
  for (char c : v)
    if (c < '0' || c > '9') return false;
  return true;
}

bool parse_int(const std::string& v, long long& out) {
  // An optional sign, then digits only: no spaces, no "0x", nothing after.
  std::string d = (!v.empty() && (v[0] == '-' || v[0] == '+')) ? v.substr(1) : v;
  if (!all_digits(d)) return false;
  // strtoll reports overflow only through errno and never clears it, so an old error has to be
  // wiped first. out is written only on success.
  errno = 0;
  long long x = std::strtoll(v.c_str(), nullptr, 10);
  if (errno) return false;  // out of range
  out = x;
  return true;
}

bool parse_real(const std::string& v, double& out) {
  // strtod would skip leading spaces by itself, so " 5" has to be refused before the call.
  if (v.empty() || std::isspace((unsigned char)v[0])) return false;
  char* end = nullptr;
  errno = 0;
  double x = std::strtod(v.c_str(), &end);
  // *end refuses trailing text such as "5s", errno catches overflow such as "1e999", and isfinite
  // turns away "inf" and "nan", which strtod accepts.
  if (errno || !end || *end || !std::isfinite(x)) return false;
  out = x;
  return true;
}

bool parse_size(const std::string& v, int& w, int& h) {
  size_t x = v.find('x');
  if (x == std::string::npos) return false;
  std::string a = v.substr(0, x), b = v.substr(x + 1);
  // At most five digits each keeps atoi within int; the real limit of 16384 is tested afterwards.
  // In "1280x720x2" the second part is "720x2", which fails the digit test.
  if (!all_digits(a) || !all_digits(b) || a.size() > 5 || b.size() > 5) return false;
  w = std::atoi(a.c_str());
  h = std::atoi(b.c_str());
  return w >= 1 && h >= 1 && w <= 16384 && h <= 16384;
}

// Linear search for the exact name, dashes included; null when the table has no such option.
const Spec* find_spec(const std::string& name) {
  for (const Spec& s : specs())
    if (name == s.info.name) return &s;
  return nullptr;
}

// Checks one value; returns what was expected when it does not fit, "" when it does.
std::string check(const Spec& s, const std::string& v, Options& o) {
  // Several options share a kind, so the name decides which field is filled. Kinds without an
  // assignment here are only tested, and their value reaches the shell through game_args.
  const std::string name = s.info.name;
  switch (s.val) {
    case Val::NONE:
      return "";
    case Val::LEVEL: {
      long long l;
      // The sign is taken off so that a signed number is told apart from a word: "abc" expected a
      // level number, while "-3" and "0" are numbers but no such level. Whether the level exists
      // in the data is checked by run_app after loading.
      std::string digits = (!v.empty() && (v[0] == '-' || v[0] == '+')) ? v.substr(1) : v;
      if (!all_digits(digits)) return "expected a level number";
      if (!parse_int(v, l)) return "no such level";  // beyond any whole number we keep
      if (l < 1 || l > INT_MAX) return "no such level";
      o.level = (int)l;
      return "";
    }
    case Val::SEED: {
      // Digits only, because strtoull would accept "-1" and wrap it to a huge value. The largest
      // seed is 18446744073709551615; one more sets errno.
      if (!all_digits(v)) return "expected a whole number 0 or more";
      errno = 0;
      unsigned long long x = std::strtoull(v.c_str(), nullptr, 10);
      if (errno) return "expected a whole number 0 or more that fits 64 bits";
      o.seed = x;
      return "";
    }
    case Val::SECONDS: {
      double x;
      if (!parse_real(v, x) || x < 0) return "expected seconds (a number 0 or more)";
      // The seconds of --autotest are tested here but not stored; they travel inside game_args.
      if (name == "--quit-after") o.quit_after = x;
      return "";
    }
    case Val::TIMES: {
      size_t a = 0;
      while (true) {
        size_t b = v.find(',', a);
        double x;
        // Takes the piece from a up to the next comma, or to the end. For "3,8" the pieces are "3"
        // and "8". An empty piece fails in parse_real, so "3,,8", "3," and an empty value are all
        // refused.
        if (!parse_real(v.substr(a, b == std::string::npos ? std::string::npos : b - a), x) || x < 0)
          return "expected seconds separated by \",\"";
        if (b == std::string::npos) return "";
        a = b + 1;
      }
    }
    case Val::SIZE: {
      int w, h;
      if (!parse_size(v, w, h)) return "expected WIDTHxHEIGHT, e.g. 1280x720 (1 to 16384 each)";
      return "";
    }
    case Val::PATH:
      if (v.empty())
        return name == "--shots" || name == "--data-dir" || name == "--save-dir" ? "expected a folder"
                                                                                 : "expected a file path";
      // A new path option needs its own line here; without one its value passes the test but fills
      // no field. If an option is repeated, the last value wins.
      if (name == "--data-dir") o.data_dir = v;
      if (name == "--save-dir") o.save_dir = v;
      if (name == "--screenshot") o.screenshot = v;
      if (name == "--write-movie") o.write_movie = v;
      if (name == "--record") o.record = v;
      if (name == "--replay") o.replay = v;
      if (name == "--model-info") o.model_info = v;
      if (name == "--model-shot") o.model_shot = v;
      if (name == "--menushot") o.menushot = v;
      if (name == "--shots") o.shots = v;
      return "";
    case Val::NAME:
      if (v.empty()) return "expected a name";
      // Screens add up instead of replacing each other, in the order given. Unknown names are
      // accepted here and reported later by run_app.
      if (name == "--screen") o.screens.push_back(v);
      return "";
    case Val::TEXT:
      return "";
  }
  return "";
}

// Switches not named here, --media and --nohud, set no field and reach the shell only through
// game_args.
void set_switch(const std::string& name, Options& o) {
  if (name == "--help") o.help = true;
  if (name == "--version") o.version = true;
  if (name == "--headless") o.headless = true;
  if (name == "--verbose") o.verbose = true;
  if (name == "--validate") o.validate = true;
}

// Wraps one paragraph to the width, every line after the first indented.
std::string wrap(const std::string& text, size_t indent, size_t width) {
  std::string out, line;
  size_t a = 0;
  bool first = true;
  // Moves the gathered line to the output. The first line gets no indent, since the caller has
  // already filled its left column.
  auto flush = [&] {
    if (!first) out += "\n" + std::string(indent, ' ');
    out += line;
    line.clear();
    first = false;
  };
  while (a < text.size()) {
    size_t b = text.find(' ', a);
    if (b == std::string::npos) b = text.size();
    std::string word = text.substr(a, b - a);
    // The 1 is the space before the word. With indent 23 and width 110 a line holds 87 characters:
    // after 80 of them a word of 6 still fits and one of 7 starts a new line. A word longer than a
    // whole line is not split.
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) flush();
    line += (line.empty() ? "" : " ") + word;
    a = b + 1;
  }
  // The last line has no word after it to push it out.
  if (!line.empty()) flush();
  return out;
}

}  // namespace

const std::vector<OptionInfo>& option_table() {
  // Copies the public part of each row once, on the first call, so callers see neither the value
  // kinds nor the cut flag. The reference stays valid for the whole run.
  static const std::vector<OptionInfo> t = [] {
    std::vector<OptionInfo> v;
    for (const Spec& s : specs()) v.push_back(s.info);
    return v;
  }();
  return t;
}

std::string shown_value(const std::string& v) {
  if (v.size() <= 64) return v;
  // Keeps error messages short: a value of 70 characters shows its first 64 and then "... (70
  // characters)".
  return v.substr(0, 64) + "... (" + std::to_string(v.size()) + " characters)";
}

Options parse_options(const std::vector<std::string>& args) {
  Options o;
  // Only the first reason is kept, and the loop condition ends the parsing once it is set.
  auto fail = [&](const std::string& why) {
    if (o.error.empty()) o.error = why + " (see --help)";
  };
  for (size_t i = 0; i < args.size() && o.error.empty(); ++i) {
    const std::string& a = args[i];
    if (a == "-h") {
      // Parsing goes on after a help request, so a bad argument later on still sets the error,
      // which run_app answers before the help.
      o.help = true;
      continue;
    }
    // Any argument that begins with "--autotest" is that option, and it takes its seconds only after "=".
    if (starts(a, "--autotest")) {
      size_t eq = a.find('=');
      if (eq != std::string::npos) {
        size_t next = a.find('=', eq + 1);
        // Takes the text between the first and second "=": for "--autotest=60=x" the positions are
        // 10 and 13, giving the 2 characters "60". With "--autotest 60" the number is left for the
        // next round and refused as an unexpected argument.
        std::string v = a.substr(eq + 1, next == std::string::npos ? std::string::npos : next - eq - 1);
        // The result of find_spec is used without a test, so the table must keep its --autotest
        // row.
        std::string why = check(*find_spec("--autotest"), v, o);
        if (!why.empty()) {
          fail("--autotest=" + shown_value(v) + ": " + why);
          break;
        }
      }
      o.autotest = true;
      o.game_args.push_back(a);
      continue;
    }
    if (!starts(a, "--") || a == "--") {
      fail("unexpected argument '" + shown_value(a) + "'");
      break;
    }
    size_t eq = a.find('=');
    // Without "=" eq is npos, and substr then returns the whole argument.
    std::string name = a.substr(0, eq);
    const Spec* s = find_spec(name);
    if (!s) {
      fail("unknown option " + shown_value(name));
      break;
    }
    if (s->val == Val::NONE) {
      if (eq != std::string::npos) {
        fail(name + " takes no value");
        break;
      }
      set_switch(name, o);
      if (s->info.game) o.game_args.push_back(name);
      continue;
    }
    std::string v;
    if (eq != std::string::npos) {
      v = a.substr(eq + 1);
      if (s->cut) v = v.substr(0, v.find('='));
    } else if (i + 1 < args.size() && !starts(args[i + 1], "--")) {
      // Steps over the value so that the loop does not read it as an argument. Only a following
      // "--" stops this, so "--level -3" takes "-3" as its value, while a path that begins with
      // "--" has to be given with "=".
      v = args[++i];
    } else {
      fail(name + " needs a value (" + name + "=" + s->info.value + ")");
      break;
    }
    std::string why = check(*s, v, o);
    if (!why.empty()) {
      fail(name + "=" + shown_value(v) + ": " + why);
      break;
    }
    // Both ways of writing a value become one form for the shell: "--level 3" is passed on as
    // "--level=3".
    if (s->info.game) o.game_args.push_back(name + "=" + v);
  }
  return o;
}

std::string usage_text() {
  std::string out =
      "Usage: pathwarden [OPTION]...\n"
      "A 3D tower-defence game: hold the roads against waves of enemies.\n"
      "Options that take a value accept --name=VALUE and --name VALUE (--autotest only the first).\n";
  // Help texts start at column 23, counted from 0, and lines are wrapped at 110 characters.
  const size_t col = 23, width = 110;
  for (int game = 1; game >= 0; --game) {
    out += game ? "\nGame options:\n" : "\nOur own options:\n";
    for (const OptionInfo& o : option_table()) {
      if (o.game != (game == 1)) continue;
      std::string head = "  " + std::string(o.name);
      // An optional value brings its own "=" inside the brackets, as in "--autotest[=SECONDS]";
      // the others get one added.
      if (*o.value) head += (o.value[0] == '[' ? "" : "=") + std::string(o.value);
      // At least one space must remain before the help. "  --shot-times=T,T,..." has 22 characters
      // and just fits; from 23 on the help moves to the next line, indented to the same column.
      if (head.size() + 1 > col)
        head += "\n" + std::string(col, ' ');
      else
        head += std::string(col - head.size(), ' ');
      out += head + wrap(o.help, col, width) + "\n";
    }
  }
  // The same exit statuses are spelled out in the manual page's own text, so a change here has to
  // be made there too.
  out +=
      "\nExit status: 0 when the run ended normally, 1 when a picture or movie could not be written or --validate\n"
      "found problems, 2 for a refused command line, bad data or no window where one is needed.\n";
  return out;
}

}  // namespace pw
