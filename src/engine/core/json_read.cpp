#include "engine/core/json_read.h"

#include <filesystem>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include "engine/core/files.h"

namespace pw::jsonio {

std::string cut(std::string_view s, std::size_t keep) {
  if (s.size() <= keep) return std::string(s);
  return std::string(s.substr(0, keep)) + "... (" + std::to_string(s.size()) + " characters)";
}

namespace {

// Builds the record from the parser's events. The library's own builder inserts into an ordered object by a
// linear search, which makes a record of many keys quadratic to load; here large objects get a hash index for
// the load only. Depth is refused when a container opens, before anything below it is read.
template <class J>
class Builder {
 public:
  using number_integer_t = typename J::number_integer_t;
  using number_unsigned_t = typename J::number_unsigned_t;
  using number_float_t = typename J::number_float_t;
  using string_t = typename J::string_t;
  using binary_t = typename J::binary_t;

  Builder(const Limits& lim, const std::string& root) : _lim(lim), _root(root) {}

  J root;
  std::string error;
  std::string pruned;  // where the first value dropped for its depth was

  bool null() { return put(J(nullptr)); }
  bool boolean(bool v) { return put(J(v)); }
  bool number_integer(number_integer_t v) { return put(J(v)); }
  bool number_unsigned(number_unsigned_t v) { return put(J(v)); }
  bool number_float(number_float_t v, const string_t&) { return put(J(v)); }
  bool string(string_t& v) { return put(J(std::move(v))); }
  bool binary(binary_t&) { return fail_here("binary values are not JSON"); }
  bool start_object(std::size_t) { return open(J::object(), true); }
  bool start_array(std::size_t) { return open(J::array(), false); }
  bool key(string_t& k) {
    if (_skip) return true;
    _frames.back().key = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& ex) {
    if (!error.empty()) return false;  // our own refusal came first
    if (ex.id == 406) return fail_here("number out of range (" + cut(token) + ")");
    std::string what = ex.what();
    // "[json.exception.parse_error.101] parse error at line 1, ..." reads better without the bracket.
    if (auto p = what.find("] "); p != std::string::npos && what.rfind("[json.exception", 0) == 0)
      what = what.substr(p + 2);
    error = "not valid JSON (" + cut(what, 300) + ")";
    return false;
  }

 private:
  struct Frame {
    J* node;
    bool obj;
    string_t key;
    std::size_t count = 0;
    std::unique_ptr<std::unordered_map<string_t, std::size_t>> index;
  };

  bool open(J v, bool obj) {
    if (_skip) {
      _skip++;
      return true;
    }
    if ((int)_frames.size() >= _lim.max_depth) {
      if (!_lim.prune_deep) return fail_here("nested deeper than " + std::to_string(_lim.max_depth) + " levels");
      // The parser itself does not recurse: the events below are counted and dropped.
      if (pruned.empty()) pruned = cut(path(), 160);
      place(J(nullptr));
      _skip = 1;
      return true;
    }
    J* slot = place(std::move(v));
    _frames.push_back(Frame{slot, obj, {}, 0, nullptr});
    return true;
  }

  bool put(J v) {
    if (!_skip) place(std::move(v));
    return true;
  }

  bool close() {
    if (_skip)
      _skip--;
    else
      _frames.pop_back();
    return true;
  }

  // Stores a value where the parser stands; the returned pointer stays valid while its container is the
  // innermost one (a container only grows after its open child has closed).
  J* place(J v) {
    if (_frames.empty()) {
      root = std::move(v);
      return &root;
    }
    Frame& f = _frames.back();
    if (!f.obj) {
      auto& arr = f.node->template get_ref<typename J::array_t&>();
      arr.push_back(std::move(v));
      f.count++;
      return &arr.back();
    }
    f.count++;
    if constexpr (std::is_same_v<J, nlohmann::ordered_json>) {
      auto& obj = f.node->template get_ref<typename J::object_t&>();
      auto& vec = static_cast<typename J::object_t::Container&>(obj);
      // A key given twice keeps its last value, as the library does.
      if (f.index) {
        auto it = f.index->find(f.key);
        if (it != f.index->end()) return &(vec[it->second].second = std::move(v));
      } else {
        for (auto& kv : vec)
          if (kv.first == f.key) return &(kv.second = std::move(v));
        if (vec.size() >= 32) {
          f.index = std::make_unique<std::unordered_map<string_t, std::size_t>>();
          for (std::size_t i = 0; i < vec.size(); i++) f.index->emplace(vec[i].first, i);
        }
      }
      if (f.index) f.index->emplace(f.key, vec.size());
      vec.emplace_back(f.key, std::move(v));
      return &vec.back().second;
    } else {
      J& slot = (*f.node)[f.key];
      slot = std::move(v);
      return &slot;
    }
  }

  std::string path() const {
    std::string p = _root;
    for (std::size_t i = 0; i < _frames.size(); i++) {
      const Frame& f = _frames[i];
      bool inner = i + 1 == _frames.size();
      if (f.obj) {
        if (inner && f.key.empty() && f.count == 0) continue;
        p += (p.empty() ? "" : ".") + cut(f.key);
      } else {
        std::size_t at = inner ? f.count : (f.count ? f.count - 1 : 0);
        p += "[" + std::to_string(at) + "]";
      }
    }
    return p;
  }

  bool fail_here(const std::string& what) {
    std::string p = cut(path(), 160);
    error = p.empty() ? what : p + ": " + what;
    return false;
  }

  const Limits& _lim;
  const std::string& _root;
  std::vector<Frame> _frames;
  std::size_t _skip = 0;  // depth inside a dropped value
};

template <class J>
bool parse_as(std::string_view text, const Limits& lim, J& out, std::string* error, const std::string& root) {
  auto refuse = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (text.size() > lim.max_bytes)
    return refuse("larger than " + std::to_string(lim.max_bytes) + " bytes (" + std::to_string(text.size()) + ")");
  // Every failure of the library, or of memory, ends here as a message.
  try {
    Builder<J> b(lim, root);
    bool ok = J::sax_parse(text.data(), text.data() + text.size(), &b);
    if (!ok) return refuse(b.error.empty() ? std::string("not valid JSON") : b.error);
    out = std::move(b.root);
    if (!b.pruned.empty() && error)
      *error = b.pruned + ": nested deeper than " + std::to_string(lim.max_depth) + " levels; dropped";
    return true;
  } catch (const nlohmann::json::exception& e) {
    return refuse("not valid JSON (" + cut(e.what(), 300) + ")");
  } catch (const std::bad_alloc&) {
    return refuse("too large to read into memory");
  } catch (const std::exception& e) {
    return refuse(std::string("could not be read (") + cut(e.what(), 300) + ")");
  }
}

}  // namespace

bool parse(std::string_view text, const Limits& lim, nlohmann::ordered_json& out, std::string* error,
           const std::string& root) {
  return parse_as(text, lim, out, error, root);
}

bool parse(std::string_view text, const Limits& lim, nlohmann::json& out, std::string* error, const std::string& root) {
  return parse_as(text, lim, out, error, root);
}

std::optional<nlohmann::ordered_json> read_file(const std::string& path, const Limits& lim, std::string* error,
                                                const std::string& root, bool* missing) {
  if (missing) *missing = false;
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    if (missing) *missing = !std::filesystem::exists(path, ec);
    if (error) *error = "cannot be read";
    return std::nullopt;
  }
  if (size > lim.max_bytes) {
    if (error) *error = "larger than " + std::to_string(lim.max_bytes) + " bytes (" + std::to_string(size) + ")";
    return std::nullopt;
  }
  auto text = files::read_file(path);
  if (!text) {
    if (error) *error = "cannot be read";
    return std::nullopt;
  }
  nlohmann::ordered_json out;
  if (!parse(*text, lim, out, error, root)) return std::nullopt;
  return out;
}

}  // namespace pw::jsonio
