#pragma once
// Portraits: a model drawn offscreen by a renderer of its own (its own camera, sun and sky, no interface) into a
// square picture with a see-through background, for the interface to show as an image.
//
// The background is recovered exactly: the model is drawn twice, over black and over white; where the two differ
// the model let the background through. Pictures are kept in memory for the session and, when a disk folder is
// set, as PNG files keyed by the model file (path, size, change time), the picture size and the pose.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace pw {

class Node3D;
class Renderer;
class Texture2D;

class Portraits {
 public:
  static Portraits& get();
  Portraits();
  ~Portraits();

  // What to draw: `make` builds the model (called only when the picture is not cached); `clip` is the clip whose
  // first frame poses it (empty: the model as loaded); `yaw` turns it (radians) toward the viewer's left.
  struct Request {
    std::string key;   // unique per model, tint and pose
    std::string file;  // the model's file on disk, for the disk cache's key (empty: memory only)
    int size = 256;
    std::string clip;
    float yaw = 0.5f;
    std::function<std::unique_ptr<Node3D>()> make;
    // False: only what memory or the disk holds (no model is loaded or drawn now), e.g. during a battle.
    bool draw = true;
  };

  // Whether pictures can be drawn here: the game's renderer runs on a GL context.
  static bool available();
  // The picture for the request: from memory, from the disk cache, or drawn now. Null when nothing can draw here
  // or the model is empty; the same texture every time for the same key and size.
  std::shared_ptr<Texture2D> get(const Request& r);
  // Only from memory (null when not drawn yet).
  std::shared_ptr<Texture2D> cached(const std::string& key, int size) const;
  // Draws one model now (not cached). Null when nothing can draw here.
  std::shared_ptr<Texture2D> draw(std::unique_ptr<Node3D> model, int size, const std::string& clip, float yaw);

  // The disk cache's folder; empty (the default) keeps pictures in memory only. The game sets it beside its
  // other caches.
  std::string disk_dir;
  // Pictures drawn and pictures read from disk since start (tests, timings).
  int drawn = 0, from_disk = 0;
  void forget();

 private:
  std::string _disk_path(const Request& r) const;
  std::unique_ptr<Renderer> _r;
  Renderer* _owner = nullptr;  // the game's renderer whose context ours shares
  bool _failed = false;
  std::map<std::string, std::shared_ptr<Texture2D>> _mem;
};

}  // namespace pw
