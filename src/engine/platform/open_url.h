#pragma once
// Opening an address outside the game (the system's browser). Only http and https addresses leave the game:
// the update address comes from a configuration file anyone can edit, and "file:" or custom schemes could
// start other programs.
#include <functional>
#include <string>

namespace pw::platform {

// Whether the address is one we hand to the browser: "http://" or "https://" (any case) followed by a host,
// with no control characters or spaces.
bool is_web_address(const std::string& url);

// Opens a web address; anything else is refused with a line on stderr. False when refused or the platform
// could not open it.
bool open_url(const std::string& url);

// Replaces the system opener (tests record the address instead of starting a browser); empty restores it.
void set_url_opener(std::function<bool(const std::string&)> opener);

}  // namespace pw::platform
