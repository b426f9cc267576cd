/*
 * Checks that an address is http or https, then hands it to the replacement opener if one is set,
 * or else to SDL.
 */
#include "engine/platform/open_url.h"

#include <cctype>
#include <iostream>

#include <SDL.h>

namespace pw::platform {

namespace {
// Function-local, so it is constructed on first use, whenever that is.
std::function<bool(const std::string&)>& opener() {
  static std::function<bool(const std::string&)> f;
  return f;
}

// Only `s` is folded to lower case, so `p` must already be lower case.
bool starts_nocase(const std::string& s, const char* p) {
  size_t i = 0;
  for (; p[i]; i++)
    if (i >= s.size() || std::tolower((unsigned char)s[i]) != p[i]) return false;
  return true;
}
}  // namespace

bool is_web_address(const std::string& url) {
  size_t rest = 0;
  if (starts_nocase(url, "https://"))
    rest = 8;
  else if (starts_nocase(url, "http://"))
    rest = 7;
  else
    return false;
  if (url.size() <= rest || url[rest] == '/') return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

bool open_url(const std::string& url) {
  if (!is_web_address(url)) {
    // The address comes from outside: show it without its control characters.
    std::string shown;
    // At most 200 bytes are echoed.
    for (unsigned char c : url.substr(0, 200)) shown += (c < 0x20 || c == 0x7f) ? '?' : (char)c;
    std::cerr << "pathwarden: not opening \"" << shown << "\": only http and https addresses are opened\n";
    return false;
  }
  // Runs after the check, so a replacement opener also receives only accepted addresses.
  if (opener()) return opener()(url);
#if SDL_VERSION_ATLEAST(2, 0, 14)
  if (SDL_OpenURL(url.c_str()) == 0) return true;
  std::cerr << "pathwarden: could not open " << url << ": " << SDL_GetError() << "\n";
#else
  std::cerr << "pathwarden: this build cannot open " << url << "\n";
#endif
  return false;
}

void set_url_opener(std::function<bool(const std::string&)> f) { opener() = std::move(f); }

}  // namespace pw::platform
