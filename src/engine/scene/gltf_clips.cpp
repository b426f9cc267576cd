/*
 * Reads animation clips and the node tree from .gltf and .glb files, keeping step and cubic keys
 * as written. read_clips opens a Doc, which holds the parsed JSON and loads buffers on demand;
 * each channel's sampler is turned into float arrays and then into part of an AnimTrack. A channel
 * with damaged keys is skipped, while an unreadable buffer source or a wrongly typed field fails
 * the whole read. Two further functions work on clip lists alone: one makes names unique, the
 * other joins clips that share a name.
 */
#include "engine/scene/gltf_clips.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

namespace pw {

namespace gltf {

namespace {

using nlohmann::json;

constexpr uint32_t GLB_MAGIC = 0x46546C67, CHUNK_JSON = 0x4E4F534A, CHUNK_BIN = 0x004E4942;

bool read_file(const std::string& path, std::string* out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  out->assign(std::istreambuf_iterator<char>(f), {});
  return !f.bad();
}

// Copies the bytes because the offset may be unaligned. The result is in the machine's byte order,
// which matches the file on little-endian hosts. The caller must have checked that four bytes
// exist.
uint32_t u32_at(const std::string& d, size_t at) {
  uint32_t v;
  std::memcpy(&v, d.data() + at, 4);
  return v;
}

// The JSON text and, for .glb, the binary chunk.
bool split(const std::string& data, std::string* js, std::string* bin, std::string* error) {
  // Anything without the binary header is taken to be JSON text as a whole.
  if (data.size() >= 12 && u32_at(data, 0) == GLB_MAGIC) {
    // The length in the header is capped by the real size, so a cut-off file is not read past its
    // end.
    size_t at = 12, total = std::min<size_t>(u32_at(data, 8), data.size());
    bool have_json = false;
    while (at + 8 <= total) {
      size_t len = u32_at(data, at), type = u32_at(data, at + 4);
      // Compared by subtraction because at + 8 + len could wrap where size_t is 32 bits; the loop
      // condition keeps the right side from going below zero.
      if (len > total - at - 8) {
        if (error) *error = "a chunk runs past the end of the file";
        return false;
      }
      if (type == CHUNK_JSON && !have_json) js->assign(data, at + 8, len), have_json = true;
      if (type == CHUNK_BIN && bin->empty()) bin->assign(data, at + 8, len);
      at += 8 + len;
    }
    if (!have_json && error) *error = "no JSON chunk";
    return have_json;
  }
  *js = data;
  return true;
}

// A non-negative whole number under `key`, or `def` when absent; false when it is anything else.
bool uint_at(const json& o, const char* key, size_t def, size_t* out) {
  auto it = o.find(key);
  if (it == o.end()) return *out = def, true;
  // A fraction or a float such as 4.0 is refused, and *out is then left as it was.
  if (!it->is_number_unsigned() && !(it->is_number_integer() && it->get<int64_t>() >= 0)) return false;
  *out = it->get<size_t>();
  return true;
}

// Accepts the standard and the URL-safe alphabet; -1 marks a character that the decoder skips.
int b64(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

bool decode_data_uri(const std::string& uri, std::string* out) {
  size_t comma = uri.find(',');
  if (comma == std::string::npos) return false;
  std::string head = uri.substr(0, comma);
  // Only base64 data URIs are read; percent-encoded ones are refused.
  if (head.size() < 7 || head.compare(head.size() - 7, 7, ";base64") != 0) return false;
  out->clear();
  uint32_t acc = 0;
  int bits = 0;
  for (size_t i = comma + 1; i < uri.size(); i++) {
    int v = b64(uri[i]);
    if (v < 0) continue;  // padding and line breaks
    acc = acc << 6 | (uint32_t)v;
    bits += 6;
    // A byte is ready once eight bits have gathered. For "TW" the values 19 and 22 make acc 1238
    // with 12 bits; shifting right by 4 gives 77, the letter M, and 4 bits wait for the next
    // character. Bytes already written remain higher up in acc, hence the mask.
    if (bits >= 8) {
      bits -= 8;
      out->push_back((char)(acc >> bits & 0xff));
    }
  }
  return true;
}

// One open model file. A non-empty error means a buffer's source could not be read, which fails
// the whole read; other damage just gives a null buffer or an empty float list.
struct Doc {
  json j;
  std::string path, bin;
  std::map<int, std::string> buffers;
  std::string error;

  // Loads a buffer on first use and caches it. Returned pointers stay valid while more buffers
  // load, because std::map does not move its elements.
  const std::string* buffer(int i) {
    auto it = buffers.find(i);
    if (it != buffers.end()) return &it->second;
    const json& bs = j.value("buffers", json::array());
    if (i < 0 || i >= (int)bs.size() || !bs[i].is_object()) return nullptr;
    std::string data;
    if (!bs[i].contains("uri")) {
      // Only buffer 0 may lack a uri: it then means the binary chunk, which is empty for a plain
      // .gltf.
      if (i != 0) return nullptr;
      data = bin;
    } else {
      std::string uri = bs[i]["uri"].is_string() ? bs[i]["uri"].get<std::string>() : "";
      std::string file;
      if (uri.rfind("data:", 0) == 0) {
        if (!decode_data_uri(uri, &data)) return error = "buffer " + std::to_string(i) + " has a bad data URI", nullptr;
      } else if (!resolve_beside(path, uri, &file) || !read_file(file, &data)) {
        return error = "cannot read buffer " + std::to_string(i) + " (" + uri + ")", nullptr;
      }
    }
    return &(buffers[i] = std::move(data));
  }

  // Accessor `a` as floats, `comps` per element (normalised integers scaled as glTF says). Empty on damage.
  std::vector<float> floats(const json& a_index, int comps) {
    std::vector<float> out;
    const json& accs = j.value("accessors", json::array());
    if (!a_index.is_number_integer()) return out;
    int ai = a_index.get<int>();
    if (ai < 0 || ai >= (int)accs.size() || !accs[ai].is_object()) return out;
    const json& a = accs[ai];
    static const std::map<std::string, int> width = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4}};
    auto w = width.find(a.value("type", ""));
    if (w == width.end() || w->second != comps || a.contains("sparse")) return out;
    int ct = a.value("componentType", 0);
    // Bytes per component; 0 stands for any other type, which is refused.
    size_t csize = ct == 5126 ? 4 : ct == 5122 || ct == 5123 ? 2 : ct == 5120 || ct == 5121 ? 1 : 0;
    if (!csize) return out;
    size_t count = 0, stride = 0, voff = 0, vlen = 0, aoff = 0;
    if (!uint_at(a, "count", 0, &count) || count == 0 || count > (1u << 26) || !a.contains("bufferView")) return out;
    const json& views = j.value("bufferViews", json::array());
    int vi = a["bufferView"].is_number_integer() ? a["bufferView"].get<int>() : -1;
    if (vi < 0 || vi >= (int)views.size() || !views[vi].is_object()) return out;
    const json& v = views[vi];
    const std::string* buf = buffer(v.value("buffer", -1));
    if (!buf) return out;
    size_t elem = csize * comps;
    // Strides past 252 bytes are not glTF; the cap also keeps the bounds sums below from overflowing.
    if (!uint_at(v, "byteStride", 0, &stride) || stride > 252 || !uint_at(v, "byteOffset", 0, &voff) ||
        !uint_at(v, "byteLength", 0, &vlen) || !uint_at(a, "byteOffset", 0, &aoff))
      return out;
    // No stride means the elements are tightly packed.
    if (stride == 0) stride = elem;
    // The last element needs only its own bytes, not a full stride: 10 keys of three floats at
    // stride 16 take 9 * 16 + 12 = 156 bytes. Each offset is compared before it is subtracted, so
    // the unsigned differences cannot wrap.
    if (stride < elem || voff > buf->size() || vlen > buf->size() - voff || aoff > vlen ||
        (count - 1) * stride + elem > vlen - aoff)
      return out;
    const uint8_t* p = (const uint8_t*)buf->data() + voff + aoff;
    out.resize(count * comps);
    for (size_t e = 0; e < count; e++)
      for (int c = 0; c < comps; c++) {
        const uint8_t* q = p + e * stride + c * csize;
        float f = 0.0f;
        switch (ct) {
          case 5126:
            std::memcpy(&f, q, 4);
            break;
          case 5120:
            // The lowest value, -128, would give about -1.008, so it is clamped to -1.
            f = std::max((int8_t)*q / 127.0f, -1.0f);
            break;
          case 5121:
            f = *q / 255.0f;
            break;
          case 5122: {
            int16_t s;
            std::memcpy(&s, q, 2);
            f = std::max(s / 32767.0f, -1.0f);
            break;
          }
          case 5123: {
            uint16_t s;
            std::memcpy(&s, q, 2);
            f = s / 65535.0f;
            break;
          }
        }
        // One NaN or infinity empties the whole result, so the channel is dropped rather than a
        // broken key reaching playback.
        if (!std::isfinite(f)) return {};
        out[e * comps + c] = f;
      }
    return out;
  }
};

bool open_doc(const std::string& path, Doc* d, std::string* error) {
  std::string data, js;
  if (!read_file(path, &data)) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  if (!split(data, &js, &d->bin, error)) return false;
  // With exceptions off, a syntax error comes back as a discarded value, tested below.
  d->j = json::parse(js, nullptr, false);
  if (d->j.is_discarded() || !d->j.is_object()) {
    if (error) *error = "not a glTF document";
    return false;
  }
  d->path = path;
  return true;
}

}  // namespace

// Searches the JSON text for the quoted mode names without parsing it, so the same quoted word
// used elsewhere, such as a node's name, also gives true. For a .glb only the first chunk is
// searched.
bool needs_exact_clips(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  char head[20] = {};
  f.read(head, sizeof head);
  std::string js;
  uint32_t magic, len;
  // head is zero-filled, so these copies are defined even for a file under 20 bytes; the gcount
  // test then sends such a file to the plain-text branch.
  std::memcpy(&magic, head, 4);
  std::memcpy(&len, head + 12, 4);
  if (f.gcount() == 20 && magic == GLB_MAGIC) {
    f.seekg(0, std::ios::end);
    auto size = (uint64_t)f.tellg();
    // Testing size < 20 first keeps the subtraction from wrapping, and checking len here stops a
    // damaged length from asking for a huge string.
    if (size < 20 || len > size - 20) return false;  // damaged: the importer reports it
    f.seekg(20);
    js.resize(len);
    f.read(js.data(), len);
    js.resize((size_t)f.gcount());
  } else {
    // A short read leaves the stream in a failed state, in which seekg would do nothing.
    f.clear();
    f.seekg(0);
    js.assign(std::istreambuf_iterator<char>(f), {});
  }
  return js.find("\"STEP\"") != std::string::npos || js.find("\"CUBICSPLINE\"") != std::string::npos;
}

static bool read_clips_unguarded(const std::string& path, Clips* out, std::string* error);

bool read_clips(const std::string& path, Clips* out, std::string* error) {
  // A field of the wrong type (a name that is a number, say) throws inside the JSON library.
  try {
    return read_clips_unguarded(path, out, error);
  } catch (const std::exception& e) {
    // The throw may come halfway through, so the partly filled result is emptied as well.
    if (error) *error = std::string("malformed glTF: ") + e.what();
    *out = Clips();
    return false;
  }
}

static bool read_clips_unguarded(const std::string& path, Clips* out, std::string* error) {
  Doc d;
  if (!open_doc(path, &d, error)) return false;
  *out = Clips();
  const json& nodes = d.j.value("nodes", json::array());
  NodeTree& tree = out->tree;
  // children and names are indexed by node number, as is is_child.
  tree.children.resize(nodes.size());
  tree.names.resize(nodes.size());
  std::vector<char> is_child(nodes.size(), 0);
  for (size_t i = 0; i < nodes.size(); i++) {
    const json& n = nodes[i];
    if (!n.is_object()) continue;
    std::string name = n.value("name", "");
    // An unnamed node 5 becomes "nodes[5]", so its tracks still have a target to name.
    tree.names[i] = name.empty() ? "nodes[" + std::to_string(i) + "]" : name;
    for (auto& c : n.value("children", json::array()))
      if (c.is_number_integer() && c.get<int>() >= 0 && c.get<int>() < (int)nodes.size()) {
        tree.children[i].push_back(c.get<int>());
        is_child[c.get<int>()] = 1;
      }
  }
  const json& scenes = d.j.value("scenes", json::array());
  int si = d.j.value("scene", 0);
  // A file that names no scene uses scene 0. If that does not exist, every node that is nobody's
  // child becomes a root.
  if (si >= 0 && si < (int)scenes.size() && scenes[si].is_object()) {
    for (auto& r : scenes[si].value("nodes", json::array()))
      if (r.is_number_integer() && r.get<int>() >= 0 && r.get<int>() < (int)nodes.size())
        tree.roots.push_back(r.get<int>());
  } else {
    for (size_t i = 0; i < nodes.size(); i++)
      if (!is_child[i]) tree.roots.push_back((int)i);
  }

  const json& anims = d.j.value("animations", json::array());
  for (auto& an : anims) {
    Animation clip;
    std::vector<int> track_nodes;
    if (!an.is_object()) {
      // A malformed entry still takes a slot, so clip indices keep matching the file's animations
      // array, and clips and nodes stay parallel.
      out->clips.push_back(std::move(clip));
      out->nodes.push_back({});
      continue;
    }
    clip.name = an.value("name", "");
    const json& samplers = an.value("samplers", json::array());
    std::map<int, size_t> track_of;  // node -> track index
    for (auto& ch : an.value("channels", json::array())) {
      if (!ch.is_object() || !ch.contains("target") || !ch["target"].is_object()) continue;
      const json& tg = ch["target"];
      int node = tg.value("node", -1), si2 = ch.value("sampler", -1);
      std::string what = tg.value("path", "");
      if (node < 0 || node >= (int)nodes.size() || si2 < 0 || si2 >= (int)samplers.size()) continue;
      if (what != "translation" && what != "rotation" && what != "scale") continue;  // no morph targets here
      const json& sm = samplers[si2];
      if (!sm.is_object()) continue;
      std::string mode = sm.value("interpolation", "LINEAR");
      // An unknown mode is treated as linear.
      Interp ip = mode == "STEP" ? Interp::STEP : mode == "CUBICSPLINE" ? Interp::CUBIC : Interp::LINEAR;
      std::vector<float> times = d.floats(sm.value("input", json()), 1);
      int comps = what == "rotation" ? 4 : 3;
      std::vector<float> vals = d.floats(sm.value("output", json()), comps);
      if (!d.error.empty()) {
        if (error) *error = d.error;
        // Clips finished earlier are still in *out here, so its contents count only when the
        // result is true.
        return false;
      }
      // Five cubic rotation keys, for example, need 5 * 3 * 4 = 60 floats.
      size_t n = times.size(), per = ip == Interp::CUBIC ? 3 : 1;
      // Keys must be in order and match the values one for one (three for one with tangents).
      if (n == 0 || vals.size() != n * per * comps || !std::is_sorted(times.begin(), times.end())) continue;
      // Reached only after all checks, so a node whose channels are all rejected gets no empty
      // track. The stored index is that of the track pushed next; later channels of the same node
      // find it again and fill in their own part.
      auto [it, fresh] = track_of.emplace(node, clip.tracks.size());
      if (fresh) {
        AnimTrack tr;
        tr.target = tree.names[node];
        clip.tracks.push_back(std::move(tr));
        track_nodes.push_back(node);
      }
      // Taken after the push_back, which may move the tracks.
      AnimTrack& tr = clip.tracks[it->second];
      if (comps == 4) {
        tr.rot_interp = ip;
        tr.rot_times = times;
        tr.rot_values.resize(n * per);
        for (size_t k = 0; k < n * per; k++) {
          // The file stores x, y, z, w, while this constructor takes w first.
          glm::quat q(vals[4 * k + 3], vals[4 * k], vals[4 * k + 1], vals[4 * k + 2]);
          // Cubic entries come as in-tangent, value, out-tangent, so the keys sit at k = 1, 4, 7
          // and so on.
          bool is_value = per == 1 || k % 3 == 1;
          // Tangents stay as written; keys are unit rotations (a zero key stays the identity).
          tr.rot_values[k] = is_value ? (glm::length(q) > 1e-12f ? glm::normalize(q) : glm::quat(1, 0, 0, 0)) : q;
        }
      } else {
        auto& ts = what == "translation" ? tr.pos_times : tr.scale_times;
        auto& vs = what == "translation" ? tr.pos_values : tr.scale_values;
        (what == "translation" ? tr.pos_interp : tr.scale_interp) = ip;
        ts = times;
        vs.resize(n * per);
        for (size_t k = 0; k < n * per; k++) vs[k] = {vals[3 * k], vals[3 * k + 1], vals[3 * k + 2]};
      }
      // The clip lasts until the latest key of any channel, counted from time 0 even if its first
      // key comes later.
      clip.length = std::max(clip.length, (double)times.back());
    }
    out->clips.push_back(std::move(clip));
    // Entry k is the node that track k moves, which stays exact even when two nodes share a name.
    out->nodes.push_back(std::move(track_nodes));
  }
  return true;
}

// Decodes a uri found in a model and joins it to the model's folder. Absolute paths, colons
// (drives and schemes), NUL characters and ".." segments are refused, and *out is then left alone.
// The tests run on the decoded text, so "%2e%2e/x" is refused just as "../x" is.
bool resolve_beside(const std::string& model_path, const std::string& uri, std::string* out) {
  std::string s;
  for (size_t i = 0; i < uri.size(); i++) {
    char c = uri[i];
    // "a%20b" becomes "a b"; a percent sign without two hex digits after it is kept as it stands.
    if (c == '%' && i + 2 < uri.size() + 0 && std::isxdigit((unsigned char)uri[i + 1]) &&
        std::isxdigit((unsigned char)uri[i + 2])) {
      s += (char)std::stoi(uri.substr(i + 1, 2), nullptr, 16);
      i += 2;
    } else {
      s += c == '\\' ? '/' : c;
    }
  }
  if (s.empty() || s[0] == '/' || s.find(':') != std::string::npos || s.find('\0') != std::string::npos) return false;
  size_t at = 0;
  // Compares whole segments, so "a/../b" is refused but "a..b" passes. Using <= is harmless at the
  // end, where the segment is empty.
  while (at <= s.size()) {
    size_t e = s.find('/', at);
    if (e == std::string::npos) e = s.size();
    if (s.compare(at, e - at, "..") == 0 && e - at == 2) return false;
    at = e + 1;
  }
  size_t slash = model_path.find_last_of('/');
  *out = slash == std::string::npos ? s : model_path.substr(0, slash + 1) + s;
  return true;
}

}  // namespace gltf

// Returns one unique name per clip, in the same order: "Run", "", "Run" becomes "Run",
// "animation_1", "Run_2". The first clip with a given name keeps it.
std::vector<std::string> reachable_clip_names(const std::vector<std::string>& given) {
  // Generated names avoid every given name, including those further on: "Run", "Run", "Run_2"
  // becomes "Run", "Run_3", "Run_2", so the third clip keeps its own.
  std::set<std::string> taken(given.begin(), given.end());
  std::set<std::string> used;
  std::vector<std::string> out(given.size());
  for (size_t i = 0; i < given.size(); i++) {
    std::string base = given[i].empty() ? "animation_" + std::to_string(i) : given[i];
    if (!given[i].empty() && !used.count(base)) {
      out[i] = base;
    } else if (given[i].empty() && !taken.count(base) && !used.count(base)) {
      out[i] = base;
    } else {
      for (int k = 2;; k++) {
        std::string cand = base + "_" + std::to_string(k);
        if (!taken.count(cand) && !used.count(cand)) {
          out[i] = cand;
          break;
        }
      }
    }
    used.insert(out[i]);
  }
  return out;
}

// Joins clips of the same name when no target appears twice among them: a "Walk" of 1.0 s for the
// arms and one of 1.2 s for the legs become one clip of 1.2 s. Unnamed clips form a group too.
// This has to run before names are made unique, or no names would match. Removing clips shifts
// later indices, so a list kept parallel to the old order no longer fits.
void merge_split_clips(std::vector<Animation>& clips) {
  std::map<std::string, std::vector<size_t>> groups;
  for (size_t i = 0; i < clips.size(); i++) groups[clips[i].name].push_back(i);
  std::vector<char> gone(clips.size(), 0);
  for (auto& [name, idx] : groups) {
    if (idx.size() < 2) continue;
    std::set<std::string> targets;
    bool disjoint = true;
    for (size_t i : idx)
      for (auto& tr : clips[i].tracks) disjoint = disjoint && targets.insert(tr.target).second;
    if (!disjoint) continue;
    // The first clip of the group keeps its place and its loop flag, and takes over the others'
    // tracks.
    Animation& into = clips[idx[0]];
    for (size_t k = 1; k < idx.size(); k++) {
      Animation& from = clips[idx[k]];
      into.length = std::max(into.length, from.length);
      for (auto& tr : from.tracks) into.tracks.push_back(std::move(tr));
      gone[idx[k]] = 1;
    }
  }
  std::vector<Animation> kept;
  for (size_t i = 0; i < clips.size(); i++)
    if (!gone[i]) kept.push_back(std::move(clips[i]));
  // The remaining clips keep their relative order.
  clips = std::move(kept);
}

}  // namespace pw
