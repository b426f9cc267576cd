#pragma once
// Facts fixed when the game is built: the version and the project's addresses. The addresses come from the
// CMake cache (PW_WEBSITE, PW_MAINTAINER) and are empty unless the builder set them; nothing else in the game
// holds an address of its own.
#include <string>
#include <vector>

namespace pw::build_info {

std::string version();
// The project's web page ("https://..."), or empty: a link to it is then shown disabled.
std::string website();
// "Name <mail>" of whoever builds the package, or empty.
std::string maintainer();

// What the game is built with or uses, for the credits: the list the copyright file is made from
// (packaging/third-party.txt). `how` is "built in", "linked" or "font".
struct ThirdParty {
  std::string name, licence, how;
};
const std::vector<ThirdParty>& third_party();

}  // namespace pw::build_info
