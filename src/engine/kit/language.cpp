#include "engine/kit/language.h"

#include <cstdlib>
#include <iostream>

#include <nlohmann/json.hpp>

#include "engine/core/files.h"
#include "engine/core/json_read.h"

namespace pw {

Language& Language::get() {
  static Language l;
  return l;
}

std::string Language::system_language() {
  // LC_ALL overrides LANG; an empty variable counts as unset.
  const char* v = std::getenv("LC_ALL");
  if (!v || !*v) v = std::getenv("LANG");
  std::string loc = v ? v : "";
  if (loc.size() >= 2 && (loc[0] == 'v' || loc[0] == 'V') && (loc[1] == 'i' || loc[1] == 'I') &&
      (loc.size() == 2 || loc[2] == '_' || loc[2] == '.' || loc[2] == '-' || loc[2] == '@'))
    return "vi";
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
  return format_placeholders(tr(key), args);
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
