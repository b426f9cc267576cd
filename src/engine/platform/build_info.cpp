#include "engine/platform/build_info.h"

#include "engine/platform/open_url.h"

// Set on this file alone by CMake, so that changing an address rebuilds one file.
#ifndef PW_WEBSITE
#define PW_WEBSITE ""
#endif
#ifndef PW_MAINTAINER
#define PW_MAINTAINER ""
#endif
#ifndef PW_VERSION
#define PW_VERSION "0"
#endif

namespace pw::build_info {

std::string version() { return PW_VERSION; }

std::string website() {
  std::string url = PW_WEBSITE;
  // Only web addresses are ever opened; anything else counts as no address.
  return platform::is_web_address(url) ? url : std::string();
}

std::string maintainer() { return PW_MAINTAINER; }

const std::vector<ThirdParty>& third_party() {
  static const std::vector<ThirdParty> list = {
#ifdef PW_THIRD_PARTY_INC
#include PW_THIRD_PARTY_INC
#endif
  };
  return list;
}

}  // namespace pw::build_info
