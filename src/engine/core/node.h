#pragma once
// Base of the scene tree: owns its children, steps each frame, frees itself at the end of a frame.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pw {

class SceneTree;
class Node;

// Whether a node steps while the tree is paused.
enum class ProcessMode { INHERIT, PAUSABLE, ALWAYS, DISABLED };

// Liveness token shared between a node and the handles that point at it.
struct NodeToken {
  Node* node = nullptr;
};

// A loose reference to a node: answers null once the node is freed. Never keep raw pointers across frames.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* n);  // defined below Node
  T* get() const { return _tok && _tok->node ? static_cast<T*>(_tok->node) : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool valid() const { return get() != nullptr; }
  void reset() { _tok.reset(); }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  // The same handle (or both empty), told without looking at the node.
  bool same_as(const Ref& o) const { return _tok == o._tok; }
  template <class U>
  Ref<U> cast() const {
    Ref<U> r;
    if (dynamic_cast<U*>(get())) r._tok = _tok;
    return r;
  }

 private:
  template <class U>
  friend class Ref;
  std::shared_ptr<NodeToken> _tok;
};

class Node {
 public:
  explicit Node(std::string name = "");
  virtual ~Node();
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;

  const std::string& name() const { return _name; }
  void set_name(std::string n) { _name = std::move(n); }

  Node* parent() const { return _parent; }
  SceneTree* tree() const { return _tree; }
  bool is_inside_tree() const { return _tree != nullptr; }

  // Adds a child and returns it typed; the node takes ownership.
  template <class T>
  T* add_child(std::unique_ptr<T> child) {
    T* raw = child.get();
    _add_child(std::unique_ptr<Node>(std::move(child)));
    return raw;
  }
  template <class T, class... A>
  T* make_child(A&&... args) {
    return add_child(std::make_unique<T>(std::forward<A>(args)...));
  }
  // Detaches a child and hands back ownership (nullptr if it is not a child).
  std::unique_ptr<Node> remove_child(Node* child);
  // Moves this node under another parent, keeping it alive.
  void reparent(Node* new_parent);
  const std::vector<std::unique_ptr<Node>>& children() const { return _children; }
  int child_count() const { return (int)_children.size(); }
  Node* child(int i) const { return (i >= 0 && i < (int)_children.size()) ? _children[i].get() : nullptr; }
  Node* find_child(const std::string& name, bool recursive = true) const;
  template <class T>
  T* find_child_of_type(bool recursive = true) const {
    for (auto& c : _children) {
      if (auto* t = dynamic_cast<T*>(c.get())) return t;
      if (recursive)
        if (auto* t = c->find_child_of_type<T>(true)) return t;
    }
    return nullptr;
  }

  // Frees the node (with its children) at the end of the current frame.
  void queue_free();
  bool is_queued_for_deletion() const { return _queued; }

  ProcessMode process_mode = ProcessMode::INHERIT;
  // True when the node would step now, given the tree's pause state.
  bool can_process() const;

  // Per-frame hook; dt is already scaled by the tree's time scale. The base version only notes that the class
  // has no step of its own, so the tree stops calling it.
  virtual void process(double dt) {
    (void)dt;
    _inert = true;
  }
  // Called when the node (or an ancestor) joins or leaves a tree.
  virtual void enter_tree() {}
  virtual void exit_tree() {}

  // Marker tags ("no_toon", groups...).
  void add_tag(const std::string& t);
  bool has_tag(const std::string& t) const;
  const std::vector<std::string>& tags() const { return _tags; }

  const std::shared_ptr<NodeToken>& token() const { return _token; }
  uint64_t id() const { return _id; }
  // Nodes in this subtree (this one included) of the classes that draw in 3D, kept by add_child and remove_child:
  // a walk after what to draw passes over the interface, the game's logic nodes and a figure's bones.
  uint32_t drawables() const { return _ndraw; }

 private:
  friend class SceneTree;
  void _add_child(std::unique_ptr<Node> child);
  void _set_tree(SceneTree* t);
  ProcessMode _effective_mode() const;

  std::string _name;
  Node* _parent = nullptr;
  SceneTree* _tree = nullptr;
  std::vector<std::unique_ptr<Node>> _children;
  std::vector<std::string> _tags;
  std::shared_ptr<NodeToken> _token;
  uint64_t _id;
  // Order among siblings: children are only ever appended, so a later child has a larger number.
  uint64_t _seq = 0;
  // Place in the tree's list of stepping nodes (-1: not in it), and whether it waits to join that list.
  int32_t _slot = -1;
  bool _pending = false;
  bool _queued = false;
  bool _inert = false;

 protected:
  bool _is3d = false;  // set by Node3D, so finding a 3D parent needs no dynamic_cast
  // Set by a constructor, before the node has a parent: the class draws in 3D (see drawables()).
  void _count_as_drawable() { _ndraw = 1; }

 private:
  uint32_t _ndraw = 0;
  friend class Node3D;
};

template <class T>
Ref<T>::Ref(T* n) {
  if (n) _tok = static_cast<const Node*>(n)->token();
}

template <class T>
Ref<T> ref(T* n) {
  return Ref<T>(n);
}

// Plain pointers and loose references read the same where either may come back.
template <class T>
T* ptr_of(T* p) {
  return p;
}
template <class T>
T* ptr_of(const Ref<T>& r) {
  return r.get();
}

}  // namespace pw
