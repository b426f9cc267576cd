#pragma once
// The command line: one table of options drives the parsing, --help and the manual page. A mistyped option or
// a malformed value is an error (exit status 2), never a silent default. No window or SDL code here: the
// simulation binary and the manual page generator use it too.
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
  // --record=FILE: a replay of every battle of this run; --replay=FILE: play one back and check it.
  std::string record, replay;
  // The model tool's modes, passed on to the shell.
  std::string model_info, model_shot;
  // What the game shell reads itself, noted here to decide whether a run needs a window.
  bool autotest = false;
  std::string menushot, shots;
  std::vector<std::string> screens;
  // Every argument the game shell reads itself, in order (--level=, --media, --autotest, ...), each in its
  // "--name=value" form whichever form was typed.
  std::vector<std::string> game_args;
  std::vector<std::string> warnings;
  // The first refused argument, as one line for stderr (empty when the line is sound).
  std::string error;
};

Options parse_options(const std::vector<std::string>& args);
std::string usage_text();

// One row of the option table, for the manual page generator.
struct OptionInfo {
  const char* name;   // "--level"
  const char* value;  // "N", "[=SECONDS]" or "" for a switch
  const char* help;   // one paragraph
  bool game;          // read by the game shell (passed on in game_args)
};
const std::vector<OptionInfo>& option_table();

// A value for an error line: long ones are cut to their first 64 characters and their length.
std::string shown_value(const std::string& v);

}  // namespace pw
