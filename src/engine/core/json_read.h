#pragma once
// The one way we read JSON from disk or from outside: bounded in size and nesting, numbers within the double
// range, objects built in linear time, and every failure turned into one message with the key path.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace pw::jsonio {

struct Limits {
  std::size_t max_bytes;
  int max_depth = 64;
  // Deeper values are dropped (stored as null) instead of refusing the file: a save keeps its progress.
  bool prune_deep = false;
};

// Caps per kind of file (the README's data section lists them).
inline constexpr Limits CATALOGUE{4u << 20};        // each of the eight catalogue files
inline constexpr Limits LEVEL{4u << 20};            // each level file
inline constexpr Limits SAVE{16u << 20, 64, true};  // save.json and its backups
inline constexpr Limits SETTINGS{1u << 20};         // remote configuration and other small records
inline constexpr Limits LANGUAGE{4u << 20};         // one language table
inline constexpr Limits REPLAY{64u << 20};          // recorded runs

// Parses `text`. On failure returns false and sets `error` to "key.path: what" (the path starts at `root`, or
// is left out when `root` is empty and the fault is at the top). `out` is untouched on failure. When values were
// dropped for their depth, the parse succeeds and `error` says where the first one was.
bool parse(std::string_view text, const Limits& lim, nlohmann::ordered_json& out, std::string* error,
           const std::string& root = "");
bool parse(std::string_view text, const Limits& lim, nlohmann::json& out, std::string* error,
           const std::string& root = "");

// Reads and parses a real file; refuses it by its size before reading. nullopt with `error` set on failure;
// `missing` (when given) tells a file that is not there from one that is damaged.
std::optional<nlohmann::ordered_json> read_file(const std::string& path, const Limits& lim, std::string* error,
                                                const std::string& root = "", bool* missing = nullptr);

// A value for an error line: at most `keep` characters, and the full length when it was cut.
std::string cut(std::string_view s, std::size_t keep = 64);

}  // namespace pw::jsonio
