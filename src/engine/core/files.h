#pragma once
// Packaged files (data/, assets/) found under one resource root, and run-time files under the XDG folders.
#include <optional>
#include <string>

namespace pw::files {

// The folder that holds data/ and assets/; --data-dir overrides data/ (and assets/ when the folder has one).
void set_resource_root(const std::string& dir);
const std::string& resource_root();
void set_data_override(const std::string& dir);
const std::string& data_override();

// "data/towers.json" -> a real path, looking in the override first, then the built-in root.
std::string resolve(const std::string& res_path);
bool exists(const std::string& res_path);
std::optional<std::string> read_text(const std::string& res_path);

// Run-time folder for save, config, analytics log and screenshots. --save-dir overrides it.
void set_save_dir(const std::string& dir);
const std::string& save_dir();

// Plain file helpers on real paths.
bool file_exists(const std::string& path);
bool is_dir(const std::string& path);
std::optional<std::string> read_file(const std::string& path);
bool make_dirs(const std::string& path);
// Writes atomically: temp file in the same folder, flush, fsync, rename over. False on any failure.
bool write_atomic(const std::string& path, const std::string& content);

}  // namespace pw::files
