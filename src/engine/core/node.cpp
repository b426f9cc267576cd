/*
 * Keeps ownership, drawable counts and tree membership in step as nodes are added, moved and
 * freed. Adding or removing a child updates the counts of all its ancestors, then _set_tree
 * carries the change of tree through the subtree, registering nodes on entry and forgetting them
 * on exit.
 */
#include "engine/core/node.h"

#include <algorithm>

#include "engine/core/node_pool.h"
#include "engine/core/scene_tree.h"

namespace pw {

static uint64_t g_next_node_id = 1;
static uint64_t g_next_seq = 1;

// Tokens come from a pool: a battle makes and frees nodes (shots) every step.
Node::Node(std::string name)
    : _name(std::move(name)), _token(std::allocate_shared<NodeToken>(PoolAlloc<NodeToken>())), _id(g_next_node_id++) {
  _token->node = this;
}

Node::~Node() {
  // Cleared first, so loose references already answer null while the children are being destroyed.
  _token->node = nullptr;
  // Children go first, last added first, so nothing sees a half-destroyed parent.
  while (!_children.empty()) _children.pop_back();
  if (_tree) _tree->_forget(this);
}

void Node::_add_child(std::unique_ptr<Node> child) {
  if (!child) return;
  if (child->_parent) {
    // Already owned elsewhere: caller made a mistake, keep ownership safe by refusing.
    return;
  }
  child->_parent = this;
  child->_seq = g_next_seq++;
  // The child's count covers its whole subtree; remove_child must subtract the same amount from
  // the same ancestors.
  if (const uint32_t k = child->_ndraw)
    for (Node* a = this; a; a = a->_parent) a->_ndraw += k;
  Node* raw = child.get();
  _children.push_back(std::move(child));
  if (_tree) raw->_set_tree(_tree);
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
  auto it = std::find_if(_children.begin(), _children.end(), [&](auto& c) { return c.get() == child; });
  if (it == _children.end()) return nullptr;
  std::unique_ptr<Node> out = std::move(*it);
  _children.erase(it);
  if (const uint32_t k = out->_ndraw)
    for (Node* a = this; a; a = a->_parent) a->_ndraw -= k;
  out->_parent = nullptr;
  if (out->_tree) out->_set_tree(nullptr);
  return out;
}

void Node::reparent(Node* new_parent) {
  if (!_parent || !new_parent || new_parent == _parent) return;
  // `self` owns the node between the two parents. Inside a tree, the exit and enter hooks both
  // run.
  auto self = _parent->remove_child(this);
  new_parent->_add_child(std::move(self));
}

Node* Node::find_child(const std::string& name, bool recursive) const {
  for (auto& c : _children)
    if (c->_name == name) return c.get();
  if (recursive)
    for (auto& c : _children)
      if (auto* f = c->find_child(name, true)) return f;
  return nullptr;
}

void Node::queue_free() {
  if (_queued) return;
  _queued = true;
  // Outside a tree only the flag is kept; _set_tree hands the node over when it joins one.
  if (_tree) _tree->_queue_free(this);
}

void Node::_set_tree(SceneTree* t) {
  if (_tree == t) return;
  if (_tree && !t) {
    // Children leave before their parent, and exit_tree still sees the tree.
    for (auto& c : _children) c->_set_tree(nullptr);
    exit_tree();
    _tree->_forget(this);
    _tree = nullptr;
    return;
  }
  _tree = t;
  if (_queued && t) t->_queue_free(this);
  t->_enter(this);
  enter_tree();
  // Indexed because enter_tree may add children and reallocate the vector. Those have joined
  // already, so their second call returns at once.
  for (size_t i = 0; i < _children.size(); i++) _children[i]->_set_tree(t);
}

ProcessMode Node::_effective_mode() const {
  const Node* n = this;
  while (n) {
    if (n->process_mode != ProcessMode::INHERIT) return n->process_mode;
    n = n->_parent;
  }
  return ProcessMode::PAUSABLE;
}

bool Node::can_process() const {
  ProcessMode m = _effective_mode();
  if (m == ProcessMode::DISABLED) return false;
  if (m == ProcessMode::ALWAYS) return true;
  // A node outside any tree counts as not paused.
  return !(_tree && _tree->paused);
}

void Node::add_tag(const std::string& t) {
  if (!has_tag(t)) _tags.push_back(t);
}

bool Node::has_tag(const std::string& t) const { return std::find(_tags.begin(), _tags.end(), t) != _tags.end(); }

}  // namespace pw
