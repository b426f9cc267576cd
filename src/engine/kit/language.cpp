#include "engine/kit/language.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include <SDL.h>
#include <nlohmann/json.hpp>

#include "engine/core/files.h"
#include "engine/core/json_read.h"

namespace pw {

Language& Language::get() {
  static Language l;
  return l;
}

namespace {
// "vi_VN.UTF-8", "vi@latin", "vi" -> "vi"; lower case.
std::string language_part(const std::string& loc) {
  std::string code;
  for (char c : loc) {
    if (c == '_' || c == '.' || c == '-' || c == '@') break;
    code += (char)std::tolower((unsigned char)c);
  }
  return code;
}

bool have_table(const std::string& code) { return code == "en" || code == "vi"; }

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

std::string Language::system_language() {
  // The usual precedence of the desktop: LC_ALL, then LC_MESSAGES, then LANG name the locale; LANGUAGE, a list
  // tried in order, refines it unless the locale is plain C. (SDL 2.26's preferred-locale list reads LANG before
  // LANGUAGE and skips LC_ALL, so it is asked only where none of these is set.) Empty variables count as unset.
  std::string loc = env("LC_ALL");
  if (loc.empty()) loc = env("LC_MESSAGES");
  if (loc.empty()) loc = env("LANG");
  std::vector<std::string> wanted;
  std::string list = env("LANGUAGE");
  if (!list.empty() && loc != "C" && loc != "POSIX") {
    size_t a = 0;
    while (a <= list.size()) {
      size_t b = list.find(':', a);
      if (b == std::string::npos) b = list.size();
      if (b > a) wanted.push_back(list.substr(a, b - a));
      a = b + 1;
    }
  }
  if (!loc.empty()) wanted.push_back(loc);
  if (wanted.empty()) {
    SDL_Locale* sys = SDL_GetPreferredLocales();
    for (SDL_Locale* l = sys; l && l->language; ++l) wanted.push_back(l->language);
    SDL_free(sys);
  }
  for (const std::string& w : wanted)
    if (std::string code = language_part(w); have_table(code)) return code;
  return "en";
}

void Language::set_current(const std::string& code) {
  if (code == _current) return;
  _current = code;
  changed.emit();
}

void Language::toggle() {
  size_t i = 0;
  for (; i < _langs.size(); i++)
    if (_langs[i] == _current) break;
  set_current(_langs[(i + 1) % _langs.size()]);
}

void Language::set_table(const std::string& code, std::map<std::string, std::string> table) {
  _tables[code] = std::move(table);
}

const std::map<std::string, std::string>& Language::_table(const std::string& code) {
  auto it = _tables.find(code);
  if (it != _tables.end()) return it->second;
  std::map<std::string, std::string> t;
  std::string path = "assets/lang/" + code + ".json";
  if (auto text = files::read_text(path)) {
    nlohmann::json j;
    if (!jsonio::parse(*text, jsonio::LANGUAGE, j, nullptr)) j = nullptr;
    if (j.is_object()) {
      for (auto e = j.begin(); e != j.end(); ++e)
        if (e->is_string()) t[e.key()] = e->get<std::string>();
    } else {
      std::cerr << "language: " << path << " is not a JSON object of texts; using English\n";
    }
  }
  return _tables[code] = std::move(t);
}

std::string Language::tr(const std::string& key) {
  std::string raw = _raw(key);
  // A counted text asked for without a number takes its general form rather than showing the braces.
  return resolve_plurals(raw, {}, _current);
}

std::string Language::_raw(const std::string& key) {
  const auto& t = _table(_current);
  auto it = t.find(key);
  if (it != t.end()) return it->second;
  if (_current != "en") {
    const auto& en = _table("en");
    auto e = en.find(key);
    if (e != en.end()) return e->second;
  }
  return key;
}

std::string Language::trf(const std::string& key, const std::vector<std::string>& args) {
  return format_counted(_raw(key), args, _current);
}

size_t plural_form(const std::string& code, double n, size_t forms) {
  if (forms == 0) return 0;
  size_t i = forms - 1;
  if (code == "en" && std::fabs(n) == 1.0) i = 0;
  return std::min(i, forms - 1);
}

namespace {
// The value of a filled %d as a number; NaN for a text that is not one.
double as_number(const std::string& s) {
  if (s.empty()) return std::nan("");
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  return end && *end == '\0' ? v : std::nan("");
}

// The forms of a group starting at fmt[open] == '{', and where it ends; false when it is no group (no '|'
// before its '}', or unclosed), so ordinary braces stay as written.
bool plural_group(const std::string& fmt, size_t open, std::vector<std::string>& forms, size_t& close) {
  forms.assign(1, "");
  for (size_t i = open + 1; i < fmt.size(); i++) {
    char c = fmt[i];
    if (c == '{') return false;
    if (c == '}') {
      close = i;
      return forms.size() > 1;
    }
    if (c == '|')
      forms.emplace_back();
    else
      forms.back() += c;
  }
  return false;
}
}  // namespace

std::string format_counted(const std::string& fmt, const std::vector<std::string>& args, const std::string& code) {
  return format_placeholders(resolve_plurals(fmt, args, code), args);
}

std::string resolve_plurals(const std::string& fmt, const std::vector<std::string>& args, const std::string& code) {
  if (fmt.find('{') == std::string::npos) return fmt;
  // The numbers of the %d placeholders by their place in the text, to find the one a group counts.
  std::vector<std::pair<size_t, double>> counts;
  size_t ai = 0;
  for (size_t i = 0; i + 1 < fmt.size(); i++) {
    if (fmt[i] != '%') continue;
    char n = fmt[i + 1];
    if (n == '%') {
      i++;
    } else if (n == 'd' || n == 's') {
      // A %s counts too when what fills it is a number (the cards pass their figures as text).
      double v = ai < args.size() ? as_number(args[ai]) : std::nan("");
      if (!std::isnan(v)) counts.push_back({i, v});
      ai++;
      i++;
    }
  }
  std::string picked;
  std::vector<std::string> forms;
  for (size_t i = 0; i < fmt.size(); i++) {
    size_t close = 0;
    if (fmt[i] != '{' || !plural_group(fmt, i, forms, close)) {
      picked += fmt[i];
      continue;
    }
    double n = std::nan("");
    for (const auto& [at, v] : counts)
      if (at < i) n = v;
    if (std::isnan(n))
      for (const auto& [at, v] : counts)
        if (at > i) {
          n = v;
          break;
        }
    // No number to count by: the general form.
    picked += std::isnan(n) ? forms.back() : forms[plural_form(code, n, forms.size())];
    i = close;
  }
  return picked;
}

std::string format_placeholders(const std::string& fmt, const std::vector<std::string>& args) {
  std::string out;
  size_t ai = 0;
  for (size_t i = 0; i < fmt.size(); i++) {
    char c = fmt[i];
    if (c == '%' && i + 1 < fmt.size()) {
      char n = fmt[i + 1];
      if (n == '%') {
        out += '%';
        i++;
        continue;
      }
      if (n == 'd' || n == 's') {
        if (ai < args.size()) out += args[ai++];
        i++;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace pw
