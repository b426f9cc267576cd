#pragma once
// Start-up and the main loop, from the command line to the exit status.
#include <string>
#include <vector>

namespace pw {

// Runs the game with the user arguments (argv without the program name); returns the exit status:
// 0 normal, 2 bad data or a refused option value.
int run_app(const std::vector<std::string>& args);

}  // namespace pw
