#pragma once
// A typed list of callbacks: what a class "announces" to whoever listens.
#include <functional>
#include <utility>
#include <vector>

namespace pw {

template <class... A>
class Signal {
 public:
  using Fn = std::function<void(A...)>;
  int connect(Fn f) {
    _slots.push_back({++_next, std::move(f)});
    return _next;
  }
  void disconnect(int id) {
    for (size_t i = 0; i < _slots.size(); i++)
      if (_slots[i].first == id) {
        _slots.erase(_slots.begin() + i);
        return;
      }
  }
  void clear() { _slots.clear(); }
  bool empty() const { return _slots.empty(); }
  // A listener may connect or disconnect while it runs: emit walks a copy.
  void emit(A... args) const {
    if (_slots.empty()) return;
    auto copy = _slots;
    for (auto& s : copy) s.second(args...);
  }

 private:
  std::vector<std::pair<int, Fn>> _slots;
  int _next = 0;
};

}  // namespace pw
