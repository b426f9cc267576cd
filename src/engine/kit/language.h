#pragma once
// The language service: the current language code, switching, and translation of text keys.
#include <map>
#include <string>
#include <vector>

#include "engine/core/signal.h"

namespace pw {

class Language {
 public:
  static Language& get();
  // "vi" when the system locale (LC_ALL, else LANG) is Vietnamese, else "en"; the language a first run starts in.
  static std::string system_language();
  const std::string& current() const { return _current; }
  // Switches to a language code; loads "assets/lang/<code>.json" on first use.
  void set_current(const std::string& code);
  // Cycles through the known languages ("en", "vi").
  void toggle();
  // The text of a key in the current language, then English, then the key itself.
  std::string tr(const std::string& key);
  // tr() with printf-style %d / %s filled in order. A group "{road|roads}" in the text is the counted noun's
  // forms: the number filled in nearest before it (else the first after it) picks one by the language's plural
  // rule; a placeholder filled with a word is passed over.
  std::string trf(const std::string& key, const std::vector<std::string>& args);
  const std::vector<std::string>& languages() const { return _langs; }
  Signal<> changed;

  // Tests and packs can install a table directly.
  void set_table(const std::string& code, std::map<std::string, std::string> table);

 private:
  const std::map<std::string, std::string>& _table(const std::string& code);
  // The text of a key as written in the table (current language, then English, then the key).
  std::string _raw(const std::string& key);
  Language() : _current(system_language()) {}
  std::string _current;
  std::vector<std::string> _langs = {"en", "vi"};
  std::map<std::string, std::map<std::string, std::string>> _tables;
};

// Fills %d, %s (and %%) in order from already formatted values.
std::string format_placeholders(const std::string& fmt, const std::vector<std::string>& args);
// Which of a plural group's forms a number takes in a language: "en" has one (exactly 1) and other; "vi" has
// no plural, so always its last form. Returns an index into the forms, clamped to their count.
size_t plural_form(const std::string& code, double n, size_t forms);
// format_placeholders() that also resolves plural groups ("{one|other}") for a language.
std::string format_counted(const std::string& fmt, const std::vector<std::string>& args, const std::string& code);
// Only the plural groups resolved; the placeholders stay for a later fill. A group without a number to count
// by takes its last (general) form.
std::string resolve_plurals(const std::string& fmt, const std::vector<std::string>& args, const std::string& code);

}  // namespace pw
