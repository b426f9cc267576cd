/*
 * Passes the arguments after the program name to pw::run_app and returns its exit status.
 */
#include <string>
#include <vector>

#include "app/app.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return pw::run_app(args);
}
