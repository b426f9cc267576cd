// The command line: the input split at NUL bytes into arguments.
#include <cstdint>
#include <string>
#include <vector>

#include "app/options.h"

using namespace pw;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string cur;
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0) {
      args.push_back(cur);
      cur.clear();
    } else {
      cur += (char)data[i];
    }
  }
  if (!cur.empty() || args.empty()) args.push_back(cur);
  Options o = parse_options(args);
  (void)o;
  return 0;
}
