/*
 * Walks the look table and collects a line for each fault, testing that the file exists, then that
 * it loads, then its clips. A fault in either of the first two ends that look's checks, since
 * clips cannot be looked up without a scene.
 */
#include "game/view/model_check.h"

#include <map>
#include <memory>

#include "engine/core/files.h"
#include "engine/scene/model.h"
#include "game/view/looks.h"

namespace pw {

std::vector<std::string> check_look_models() {
  std::vector<std::string> out;
  struct Loaded {
    std::shared_ptr<ModelScene> scene;
    std::string error;
  };
  std::map<std::string, Loaded> files_read;
  for (auto& [id, look] : Looks::LOOKS) {
    std::string file = Looks::path_of(look.model);
    std::string where = "look \"" + id + "\": model file " + file;
    if (!files::exists(file)) {
      out.push_back(where + " is missing");
      continue;
    }
    auto it = files_read.find(file);
    if (it == files_read.end()) {
      Loaded l;
      // A failed load is kept as well, so other looks on the same file report its error without a
      // second read.
      l.scene = ModelScene::load(files::resolve(file), &l.error);
      it = files_read.emplace(file, std::move(l)).first;
    }
    const Loaded& l = it->second;
    if (!l.scene) {
      out.push_back(where + " cannot be read (" + (l.error.empty() ? "unknown error" : l.error) + ")");
      continue;
    }
    if (!look.anims) continue;
    for (auto& [action, clip] : *look.anims) {
      if (clip.empty()) continue;
      if (!l.scene->clips || l.scene->clips->find(clip) < 0)
        out.push_back(where + " has no clip \"" + clip + "\" (action \"" + action + "\")");
    }
  }
  return out;
}

}  // namespace pw
