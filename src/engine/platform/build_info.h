#pragma once
// Facts fixed when the game is built: the version and the project's addresses. The addresses come from the
// CMake cache (PW_WEBSITE, PW_MAINTAINER) and are empty unless the builder set them; nothing else in the game
// holds an address of its own.
#include <string>

namespace pw::build_info {

std::string version();
// The project's web page ("https://..."), or empty: a link to it is then shown disabled.
std::string website();
// "Name <mail>" of whoever builds the package, or empty.
std::string maintainer();

}  // namespace pw::build_info
