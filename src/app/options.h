#pragma once
// The command line: our own options and the game's, checked once so that bad values warn instead of surprising.
#include <optional>
#include <string>
#include <vector>

namespace pw {

struct Options {
  bool help = false, version = false, headless = false, verbose = false, validate = false;
  std::optional<unsigned long long> seed;
  std::string data_dir, save_dir, screenshot;
  // --write-movie=PATH: record every drawn frame (a .y4m stream or a PNG sequence); empty when not asked for.
  std::string write_movie;
  double quit_after = -1.0;
  std::optional<int> level;
  // Every argument the game shell reads itself, in order (--level=, --media, --autotest, ...).
  std::vector<std::string> game_args;
  std::vector<std::string> warnings;
};

Options parse_options(const std::vector<std::string>& args);
std::string usage_text();

}  // namespace pw
