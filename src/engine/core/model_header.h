#pragma once
// A model file checked before the importer reads it. The importer trusts the lengths a file states: a binary
// glTF whose chunk claims 4 GB makes it allocate 4 GB. Here every length must lie within the bytes the file holds.
#include <cstddef>
#include <string>

namespace pw {

inline constexpr std::size_t MODEL_FILE_MAX = 256u << 20;  // bytes of one model file (and of a buffer it names)

// Binary glTF: magic, version 2, stated length within the file, chunks within the file with JSON first; the JSON
// bounded like our data (depth 64); every buffer, buffer view and accessor within the bytes behind it. A text
// glTF gets the same checks of its JSON, its buffers measured on disk. Other formats: the size only.
// False with `why` set when the file must not reach the importer.
bool check_model_file(const std::string& path, std::string* why);

// The same for a binary glTF held in memory (`size` bytes).
bool check_glb(const unsigned char* data, std::size_t size, std::string* why);

}  // namespace pw
