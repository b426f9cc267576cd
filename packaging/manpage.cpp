// Writes the manual page pathwarden(6) to stdout from the option table behind --help.
// Usage: pw_manpage VERSION > pathwarden.6
#include <iostream>
#include <string>

#include "app/options.h"

namespace {
// roff: a backslash and a leading dot or quote would be read as markup.
std::string esc(const std::string& s) {
  std::string out;
  // A backslash comes out as \e and a hyphen as \-, so "--level" is written as "\-\-level" and
  // roff prints real minus signs that can be copied into a shell.
  for (char c : s) {
    if (c == '\\')
      out += "\\e";
    else if (c == '-')
      out += "\\-";
    else
      out += c;
  }
  // The loop leaves dots and quotes alone, so the first character of out still shows whether s
  // began with one. \& has no width: it prints nothing but keeps the dot or quote from being the
  // first thing on the line. The empty test guards out[0].
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  std::string version = argc > 1 ? argv[1] : "";
  std::cout << ".TH PATHWARDEN 6 \"\" \"pathwarden " << esc(version) << "\" \"Games\"\n"
            << ".SH NAME\npathwarden \\- 3D tower\\-defence game: hold the roads against waves of enemies\n"
            << ".SH SYNOPSIS\n.B pathwarden\n[\\fIOPTION\\fR]...\n"
            << ".SH DESCRIPTION\n"
            << "Build towers beside the roads, upgrade them and buy their powers, move the hero and cast spells "
               "so that no enemy walks the whole road. Stars won in battle buy lasting upgrades. Everything "
               "works with the mouse or a touch screen alone.\n.PP\n"
            << "Options that take a value accept both \\fB\\-\\-name\\fR=\\fIVALUE\\fR and \\fB\\-\\-name\\fR "
               "\\fIVALUE\\fR; \\fB\\-\\-autotest\\fR takes its seconds only after \"=\". An unknown option or a "
               "malformed value stops the game with one line on standard error and exit status 2.\n";
  // Two passes over the same table, game options first, keep the table's order inside each
  // section, as usage_text() does for --help.
  for (int game = 1; game >= 0; --game) {
    std::cout << (game ? ".SH GAME OPTIONS\n" : ".SH OTHER OPTIONS\n");
    for (const pw::OptionInfo& o : pw::option_table()) {
      if (o.game != (game == 1)) continue;
      std::string v = o.value;
      std::cout << ".TP\n.B " << esc(o.name);
      if (!v.empty()) {
        // A leading bracket marks an optional value. "[=SECONDS]" has 10 characters, so substr(2,
        // 7) leaves "SECONDS", and the brackets and "=" are written again in roman type around the
        // italic word.
        if (v[0] == '[')
          std::cout << "\\fR[=\\fI" << esc(v.substr(2, v.size() - 3)) << "\\fR]";
        else
          std::cout << "\\fR=\\fI" << esc(v) << "\\fR";
      }
      // The help starts an output line of its own, which is where a leading dot or quote would be
      // taken as a request, so it has to pass through esc().
      std::cout << "\n" << esc(o.help) << "\n";
    }
  }
  // This fixed text does not go through esc(), so its hyphens and font changes are escaped by
  // hand. The exit statuses are also worded in usage_text() and need changing in both places.
  std::cout << ".SH EXIT STATUS\n"
               ".TP\n0\nthe run ended normally\n"
               ".TP\n1\na picture or movie could not be written, or \\fB\\-\\-validate\\fR found problems\n"
               ".TP\n2\na refused command line, bad data, or no window where one is needed\n"
               ".SH ENVIRONMENT\n"
               ".TP\n.B PW_QUALITY\n\\fBlow\\fR or \\fBhigh\\fR drawing quality (the game picks low on a "
               "software renderer)\n"
               ".TP\n.B SDL_VIDEODRIVER\n\\fBoffscreen\\fR draws without a display\n"
               ".TP\n.B SDL_AUDIODRIVER\n\\fBdummy\\fR plays without sound\n"
               ".SH FILES\n"
               ".TP\n.I $XDG_DATA_HOME/pathwarden/\nthe save (\\fIsave.json\\fR), settings and "
               "\\fIanalytics.jsonl\\fR (usually \\fI~/.local/share/pathwarden/\\fR)\n"
               ".TP\n.I $XDG_STATE_HOME/pathwarden/logs/\na log of each of the last ten runs and crash reports "
               "(usually \\fI~/.local/state/pathwarden/logs/\\fR); with \\fB\\-\\-save\\-dir\\fR=\\fIDIR\\fR, "
               "\\fIDIR/logs/\\fR\n"
               ".SH COPYRIGHT\nThe code is under the MIT licence; the game's models, sounds, music, icons, levels "
               "and texts under CC BY 4.0. See \\fI/usr/share/doc/pathwarden/copyright\\fR.\n";
  return 0;
}
