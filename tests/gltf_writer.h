/*
 * Two separate builders produce glTF 2.0 JSON around a single growing byte buffer. make turns a
 * Spec into complete text with the buffer embedded as base64, and write saves that text. With Doc
 * the caller appends data, meshes, animations and other items, gets back the index of each for
 * later items to refer to, names the root nodes with roots, and then writes either form. Numbers
 * are copied as they lie in memory, which matches glTF's little-endian layout on little-endian
 * hosts.
 */
#pragma once
// Writes tiny glTF files for model tests: boxes spanning chosen heights, optionally skinned to a two-bone rig
// with named clips of chosen lengths; and a free-form document builder (Doc) for files with textures, any
// sampler mode and odd clip names, written as .gltf (embedded or external buffer) or .glb.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace gltf_writer {

// An unskinned box spans y0 * node_scale + node_y to y1 * node_scale + node_y: the default heights
// with scale 2 and node_y 0.5 reach from 0.5 to 2.5. For a skinned mesh glTF ignores the mesh
// node's own transform.
struct Box {
  float y0 = 0.0f, y1 = 1.0f;
  float half_width = 0.5f;
  float node_scale = 1.0f;  // scale of the node holding the mesh
  float node_y = 0.0f;      // translation of that node
};

// The clips need the rig: make writes them only when skinned is set and there is at least one box.
struct Spec {
  std::vector<Box> boxes;  // one mesh node each, each with its own material
  bool skinned = false;    // first box skinned to bones "root" and "tip" under an "Armature" node
  std::vector<std::pair<std::string, float>> clips;  // name, length in seconds (rotating "tip")
};

inline std::string base64(const std::vector<uint8_t>& d) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string o;
  size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap round for inputs shorter than two bytes.
  // One or two leftover bytes are padded with '=': the single byte 0x4D becomes "TQ==".
  for (; i + 2 < d.size(); i += 3) {
    uint32_t v = d[i] << 16 | d[i + 1] << 8 | d[i + 2];
    o += t[v >> 18 & 63], o += t[v >> 12 & 63], o += t[v >> 6 & 63], o += t[v & 63];
  }
  if (i + 1 == d.size()) {
    uint32_t v = d[i] << 16;
    o += t[v >> 18 & 63], o += t[v >> 12 & 63], o += "==";
  } else if (i + 2 == d.size()) {
    uint32_t v = d[i] << 16 | d[i + 1] << 8;
    o += t[v >> 18 & 63], o += t[v >> 12 & 63], o += t[v >> 6 & 63], o += '=';
  }
  return o;
}

inline std::string make(const Spec& s) {
  using nlohmann::json;
  std::vector<uint8_t> buf;
  json views = json::array(), accs = json::array();
  // Appends bytes as a new buffer view and returns its index. Starting each view on a multiple of
  // 4 meets the alignment glTF asks of float and 16-bit data.
  auto put = [&](const void* p, size_t n) {
    while (buf.size() % 4) buf.push_back(0);
    size_t off = buf.size();
    buf.insert(buf.end(), (const uint8_t*)p, (const uint8_t*)p + n);
    views.push_back({{"buffer", 0}, {"byteOffset", off}, {"byteLength", n}});
    return (int)views.size() - 1;
  };
  // Entries of extra are merged into the accessor; min and max arrive this way, which glTF
  // requires for positions and animation times.
  auto acc = [&](int view, int ctype, size_t count, const char* type, json extra = json::object()) {
    json a = {{"bufferView", view}, {"componentType", ctype}, {"count", count}, {"type", type}};
    for (auto& [k, v] : extra.items()) a[k] = v;
    accs.push_back(a);
    return (int)accs.size() - 1;
  };
  json meshes = json::array(), nodes = json::array(), mats = json::array(), roots = json::array();
  for (size_t b = 0; b < s.boxes.size(); b++) {
    const Box& bx = s.boxes[b];
    float w = bx.half_width;
    std::vector<float> pos;
    for (int i = 0; i < 8; i++) {
      // Bits 0, 1 and 2 of i choose the x, y and z side, so corner 6 is (-w, y1, w). The index
      // table below and the joint choice further down depend on this numbering.
      pos.push_back(i & 1 ? w : -w);
      pos.push_back(i & 2 ? bx.y1 : bx.y0);
      pos.push_back(i & 4 ? w : -w);
    }
    std::vector<uint16_t> idx = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    int pv = put(pos.data(), pos.size() * 4);
    int pa = acc(pv, 5126, 8, "VEC3", {{"min", {-w, bx.y0, -w}}, {"max", {w, bx.y1, w}}});
    int iv = put(idx.data(), idx.size() * 2);
    int ia = acc(iv, 5123, idx.size(), "SCALAR");
    json attrs = {{"POSITION", pa}};
    if (s.skinned && b == 0) {
      std::vector<uint8_t> joints;
      std::vector<float> weights;
      for (int i = 0; i < 8; i++) {
        // Upper corners follow joint 1 and lower ones joint 0, at full weight. These are positions
        // in the skin's joints list {r, t}, not node indices.
        bool top = i & 2;
        joints.insert(joints.end(), {(uint8_t)(top ? 1 : 0), 0, 0, 0});
        weights.insert(weights.end(), {1, 0, 0, 0});
      }
      attrs["JOINTS_0"] = acc(put(joints.data(), joints.size()), 5121, 8, "VEC4");
      attrs["WEIGHTS_0"] = acc(put(weights.data(), weights.size() * 4), 5126, 8, "VEC4");
    }
    mats.push_back(
        {{"name", "mat" + std::to_string(b)},
         {"pbrMetallicRoughness", {{"baseColorFactor", {0.5, 0.4 + 0.1 * b, 0.3, 1.0}}, {"metallicFactor", 0.0}}}});
    meshes.push_back({{"name", "box" + std::to_string(b)},
                      {"primitives", {{{"attributes", attrs}, {"indices", ia}, {"material", (int)b}}}}});
    json node = {{"name", "Box" + std::to_string(b)}, {"mesh", (int)b}};
    if (bx.node_scale != 1.0f) node["scale"] = {bx.node_scale, bx.node_scale, bx.node_scale};
    if (bx.node_y != 0.0f) node["translation"] = {0.0, bx.node_y, 0.0};
    nodes.push_back(node);
  }
  json skins = json::array(), anims = json::array();
  if (s.skinned && !s.boxes.empty()) {
    // Armature (a) holds the mesh node 0 and bone "root" (r), which holds "tip" (t) one unit up.
    int r = (int)nodes.size(), t = r + 1, a = r + 2;
    nodes.push_back({{"name", "root"}, {"children", {t}}});
    nodes.push_back({{"name", "tip"}, {"translation", {0.0, 1.0, 0.0}}});
    nodes.push_back({{"name", "Armature"}, {"children", {0, r}}});
    nodes[0]["skin"] = 0;
    // Two column-major matrices, one per joint in the same order: identity for "root", and a move
    // of -1 in y for "tip" that cancels its rest offset of 1.
    float ibm[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
    int ib = acc(put(ibm, sizeof ibm), 5126, 2, "MAT4");
    skins.push_back({{"joints", {r, t}}, {"inverseBindMatrices", ib}});
    // Box 0 is already a child of the Armature and a node may have only one parent, so the loop
    // below lists roots from box 1.
    roots.push_back(a);
    for (size_t b = 1; b < s.boxes.size(); b++) roots.push_back((int)b);
    for (auto& [name, len] : s.clips) {
      float times[3] = {0.0f, len * 0.5f, len};
      // Quaternions in x, y, z, w order: rest, a 90 degree turn about z at half time, then rest
      // again, so the clip ends in the pose it began with.
      float q[12] = {0, 0, 0, 1, 0, 0, 0.7071068f, 0.7071068f, 0, 0, 0, 1};
      int ta = acc(put(times, sizeof times), 5126, 3, "SCALAR", {{"min", {0.0}}, {"max", {len}}});
      int qa = acc(put(q, sizeof q), 5126, 3, "VEC4");
      anims.push_back({{"name", name},
                       {"samplers", {{{"input", ta}, {"output", qa}, {"interpolation", "LINEAR"}}}},
                       {"channels", {{{"sampler", 0}, {"target", {{"node", t}, {"path", "rotation"}}}}}}});
    }
  } else {
    for (size_t b = 0; b < s.boxes.size(); b++) roots.push_back((int)b);
  }
  json g = {{"asset", {{"version", "2.0"}}}, {"scene", 0}, {"scenes", {{{"nodes", roots}}}}, {"nodes", nodes}};
  // glTF does not allow empty arrays here, so these keys are left out when there is nothing to
  // list.
  if (!meshes.empty()) g["meshes"] = meshes, g["materials"] = mats;
  if (!skins.empty()) g["skins"] = skins;
  if (!anims.empty()) g["animations"] = anims;
  if (!buf.empty()) {
    g["buffers"] = {{{"byteLength", buf.size()}, {"uri", "data:application/octet-stream;base64," + base64(buf)}}};
    g["bufferViews"] = views;
    g["accessors"] = accs;
  }
  return g.dump(1);
}

// An existing file is replaced, and a path that cannot be opened gives false.
inline bool write(const std::string& path, const Spec& s) {
  std::ofstream o(path);
  o << make(s);
  return (bool)o;
}

// A glTF document under construction: binary data goes into one buffer, accessors and views are appended.
struct Doc {
  // Lists such as "accessors" need no setup: indexing a missing key yields null, and push_back
  // turns null into an array.
  nlohmann::json g = {{"asset", {{"version", "2.0"}}}, {"scene", 0}};
  std::vector<uint8_t> buf;

  int view(const void* p, size_t n) {
    while (buf.size() % 4) buf.push_back(0);
    size_t off = buf.size();
    buf.insert(buf.end(), (const uint8_t*)p, (const uint8_t*)p + n);
    g["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", off}, {"byteLength", n}});
    return (int)g["bufferViews"].size() - 1;
  }
  // per is the number of floats in one element and has to agree with type: 12 floats as "VEC3"
  // with per 3 give a count of 4.
  int accessor(const std::vector<float>& v, const char* type, int per,
               nlohmann::json extra = nlohmann::json::object()) {
    nlohmann::json a = {{"bufferView", view(v.data(), v.size() * 4)},
                        {"componentType", 5126},
                        {"count", v.size() / per},
                        {"type", type}};
    for (auto& [k, x] : extra.items()) a[k] = x;
    g["accessors"].push_back(a);
    return (int)g["accessors"].size() - 1;
  }
  int indices(const std::vector<uint16_t>& v) {
    g["accessors"].push_back({{"bufferView", view(v.data(), v.size() * 2)},
                              {"componentType", 5123},
                              {"count", v.size()},
                              {"type", "SCALAR"}});
    return (int)g["accessors"].size() - 1;
  }
  // what is a top-level glTF key such as "nodes" or "materials"; the item goes in unchecked.
  int add(const char* what, nlohmann::json item) {
    g[what].push_back(std::move(item));
    return (int)g[what].size() - 1;
  }
  // An animation with one sampler per channel: {node, path, mode, times, values}.
  struct Channel {
    int node;
    std::string path, mode;
    std::vector<float> times, values;
  };
  int animation(const std::string& name, const std::vector<Channel>& chans) {
    nlohmann::json a = {{"samplers", nlohmann::json::array()}, {"channels", nlohmann::json::array()}};
    if (!name.empty()) a["name"] = name;
    for (auto& c : chans) {
      // A rotation takes four floats per value and any other path is written as three. With the
      // CUBICSPLINE mode glTF expects three values for each key time.
      int per = c.path == "rotation" ? 4 : 3;
      // The range is read from the ends, so times must be non-empty and ascending.
      float t0 = c.times.front(), t1 = c.times.back();
      int in = accessor(c.times, "SCALAR", 1, {{"min", {t0}}, {"max", {t1}}});
      int out = accessor(c.values, per == 4 ? "VEC4" : "VEC3", per);
      a["samplers"].push_back({{"input", in}, {"output", out}, {"interpolation", c.mode}});
      // The index points at the sampler pushed just above, so the sampler has to go in before its
      // channel.
      a["channels"].push_back(
          {{"sampler", (int)a["samplers"].size() - 1}, {"target", {{"node", c.node}, {"path", c.path}}}});
    }
    return add("animations", a);
  }
  // A unit quad in the xy plane from (0,0) to (1,1) with uvs; returns the mesh index.
  int quad(int material) {
    std::vector<float> pos = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    // glTF puts v = 0 at the top of the image, so the bottom corners get v = 1 and a texture
    // appears upright.
    std::vector<float> uv = {0, 1, 1, 1, 1, 0, 0, 0};
    std::vector<float> nrm = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    int pa = accessor(pos, "VEC3", 3, {{"min", {0, 0, 0}}, {"max", {1, 1, 0}}});
    int na = accessor(nrm, "VEC3", 3);
    int ta = accessor(uv, "VEC2", 2);
    int ia = indices({0, 1, 2, 0, 2, 3});
    nlohmann::json prim = {{"attributes", {{"POSITION", pa}, {"NORMAL", na}, {"TEXCOORD_0", ta}}}, {"indices", ia}};
    // A negative material leaves the key out, and glTF's default material applies.
    if (material >= 0) prim["material"] = material;
    return add("meshes", {{"primitives", {prim}}});
  }
  // A cube from -0.5 to 0.5; returns the mesh index.
  int cube() {
    std::vector<float> pos;
    for (int i = 0; i < 8; i++)
      pos.insert(pos.end(), {i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
    int pa = accessor(pos, "VEC3", 3, {{"min", {-0.5, -0.5, -0.5}}, {"max", {0.5, 0.5, 0.5}}});
    int ia = indices(
        {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1, 2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3});
    return add("meshes", {{"primitives", {{{"attributes", {{"POSITION", pa}}}, {"indices", ia}}}}});
  }
  // Replaces any earlier list with a single scene, the one that "scene": 0 selects. Nodes not
  // reachable from these roots are not part of it.
  void roots(const std::vector<int>& nodes) { g["scenes"] = {{{"nodes", nodes}}}; }

  // Text form; the buffer embedded as a data URI, or written next to the file as `bin_name`.
  bool write_gltf(const std::string& path, const std::string& bin_name = "") {
    // The buffer entry goes into a copy, so g stays unchanged and one Doc can be written in
    // several forms.
    nlohmann::json d = g;
    if (!buf.empty()) {
      std::string uri = bin_name.empty() ? "data:application/octet-stream;base64," + base64(buf) : bin_name;
      d["buffers"] = {{{"byteLength", buf.size()}, {"uri", uri}}};
      if (!bin_name.empty()) {
        // "out/a.gltf" gives "out/". With no slash, npos + 1 wraps to 0 and dir is empty, so the
        // buffer lands in the working directory.
        std::string dir = path.substr(0, path.find_last_of('/') + 1);
        std::ofstream b(dir + bin_name, std::ios::binary);
        b.write((const char*)buf.data(), (std::streamsize)buf.size());
      }
    }
    std::ofstream o(path);
    o << d.dump(1);
    return (bool)o;
  }
  // Single-file form: JSON chunk, then the buffer as the binary chunk.
  bool write_glb(const std::string& path) {
    nlohmann::json d = g;
    // A buffer without a uri refers to the file's binary chunk. Its byteLength is the unpadded
    // size, up to 3 bytes less than the chunk.
    if (!buf.empty()) d["buffers"] = {{{"byteLength", buf.size()}}};
    // GLB chunks must end on a multiple of 4, so the text is padded with spaces, which JSON
    // ignores, and the binary data with zeros.
    std::string js = d.dump();
    while (js.size() % 4) js += ' ';
    std::vector<uint8_t> bin = buf;
    while (bin.size() % 4) bin.push_back(0);
    // 12 bytes of file header plus 8 for each chunk's own header: 100 bytes of text and 33 of data
    // padded to 36 make 12 + 8 + 100 + 8 + 36 = 164.
    uint32_t total = 12 + 8 + (uint32_t)js.size() + (bin.empty() ? 0 : 8 + (uint32_t)bin.size());
    std::ofstream o(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { o.write((const char*)&v, 4); };
    // The comma operator runs these left to right, which fixes the header order: magic, version,
    // total length, then the JSON chunk's length and type.
    u32(0x46546C67), u32(2), u32(total);
    u32((uint32_t)js.size()), u32(0x4E4F534A);
    o.write(js.data(), (std::streamsize)js.size());
    if (!bin.empty()) {
      u32((uint32_t)bin.size()), u32(0x004E4942);
      o.write((const char*)bin.data(), (std::streamsize)bin.size());
    }
    return (bool)o;
  }
};

}  // namespace gltf_writer
