/*
 * Reports missing clips on stderr, remembering the pairs already told in a process-wide set.
 */
#include "engine/scene/clip_warnings.h"

#include <iostream>
#include <mutex>
#include <set>
#include <utility>

#include "engine/scene/animation.h"

namespace pw {

bool warn_missing_clip(const std::string& model, const std::string& clip) {
  static std::mutex lock;
  static std::set<std::pair<std::string, std::string>> told;
  {
    // The insert both tests and records the pair under the lock, so when two threads race, one
    // prints.
    std::lock_guard<std::mutex> g(lock);
    if (!told.emplace(model, clip).second) return false;
  }
  std::cerr << "model: " << model << " has no clip \"" << clip
            << "\" that its look names; the figure plays its idle clip there, or stands still\n";
  return true;
}

void warn_missing_clips(const std::string& model, const AnimationPlayer* player,
                        const std::map<std::string, std::string>& anims) {
  // An action with an empty clip name asks for nothing and is skipped.
  for (auto& [action, clip] : anims)
    if (!clip.empty() && !(player && player->has_animation(clip))) warn_missing_clip(model, clip);
}

}  // namespace pw
