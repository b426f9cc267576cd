#pragma once
// The clock formatter: seconds as the short clock text the interface shows ("0:45", "12:03", "1:02:03").
#include <string>

namespace pw {

struct Clock {
  // Whole seconds, rounded up so a wait of 0.2 s still reads "0:01"; negative or invalid times read "0:00".
  static std::string format(double seconds);
};

}  // namespace pw
