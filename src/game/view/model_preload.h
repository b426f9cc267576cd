#pragma once
// Models read ahead on a thread of their own while the window opens: the ones the last run needed before its
// first frame, kept as a list in the cache folder. The main thread takes each one when it first needs it.
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/model.h"

namespace pw::model_preload {

// Starts reading these resource paths in order on a thread of its own (a second call is ignored until stop()).
void start(std::vector<std::string> paths);
// The scene read ahead for `path` (waiting while it is being read), or null: not asked for, or it failed (the
// caller then loads it and reports why).
std::shared_ptr<ModelScene> take(const std::string& path);
// Waits for a read under way and drops what was not taken.
void stop();
// Waits until every path asked for has been read or skipped (tests).
void wait();

// Resource paths first loaded in this run, in order (MeshLibLite notes them).
void note_loaded(const std::string& path);
std::vector<std::string> loaded();

// The kept list: one resource path a line. Lines that are not plain paths under assets/ are skipped.
std::vector<std::string> read_list(const std::string& file);
bool write_list(const std::string& file, const std::vector<std::string>& paths);

}  // namespace pw::model_preload
