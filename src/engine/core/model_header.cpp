/*
 * Tests the lengths, offsets and indices a glTF model states and refuses at the first that does
 * not fit the bytes behind it. check_model_file picks the route from the size, the extension and
 * the first four bytes: a binary file has its chunks walked by check_glb_in, a text one goes
 * straight to the JSON parse, and both end in check_gltf. There buffers come before views and
 * views before accessors, because each stage tests its indices against the list built by the one
 * before. A refusal comes back as false, with one message in `why`.
 */
#include "engine/core/model_header.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/core/files.h"
#include "engine/core/json_read.h"

namespace fs = std::filesystem;

namespace pw {

namespace {

using json = nlohmann::ordered_json;

// Little-endian whatever the host, and at any alignment; four bytes must be there. The top byte is
// cast first because shifting an int of 128 or more by 24 would overflow it.
uint32_t u32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24); }

// A missing key or a parent that is no object gives one shared null, so callers can chain lookups
// and test only the type they want. The result points into `d`, which must outlive it.
const json& at_key(const json& d, const char* key) {
  static const json none;
  if (!d.is_object()) return none;
  auto it = d.find(key);
  return it == d.end() ? none : *it;
}

bool fail(std::string* why, const std::string& what) {
  if (why) *why = what;
  return false;
}

// A whole number of bytes or items: present or not, never negative, never past the file's own bound.
bool size_of(const json& d, const char* key, double fallback, double& out, const std::string& at, std::string* why) {
  auto it = d.is_object() ? d.find(key) : d.end();
  if (!d.is_object() || it == d.end()) {
    // An absent key is no error. Callers pass -1 for an index, which no stated value can equal
    // since negatives are refused below.
    out = fallback;
    return true;
  }
  if (!it->is_number()) return fail(why, at + "." + key + ": expected a number");
  out = it->get<double>();
  // Doubles let 12 and 12.0 both pass while 12.5 fails. With each value capped at 2^28, the sums
  // and products made from them later cannot wrap around.
  if (!std::isfinite(out) || out < 0 || out > (double)MODEL_FILE_MAX || out != std::floor(out))
    return fail(why, at + "." + key + ": " + jsonio::cut(it->dump()) + " is not a size within the file");
  return true;
}

int components(const std::string& type) {
  static const std::pair<const char*, int> table[] = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4},
                                                      {"MAT2", 4},   {"MAT3", 9}, {"MAT4", 16}};
  for (auto& [name, n] : table)
    if (type == name) return n;
  // Zero marks an unknown type, which check_gltf refuses.
  return 0;
}

int component_bytes(int type) {
  switch (type) {
    case 5120:
    case 5121:
      return 1;
    case 5122:
    case 5123:
      return 2;
    case 5125:
    case 5126:
      return 4;
    default:
      return 0;
  }
}

// A buffer or image named by a relative path beside the model: never absolute, never climbing out.
bool uri_ok(const std::string& uri, std::string* why) {
  // A data URI carries its bytes in itself, so the path rules do not apply.
  if (uri.rfind("data:", 0) == 0) return true;
  fs::path p(uri);
  if (p.is_absolute() || uri.find(':') != std::string::npos)
    return fail(why, "uri \"" + jsonio::cut(uri) + "\" is not a file beside the model");
  // Whole path parts are compared: "../a.bin" is refused, "a..b.bin" is not.
  for (auto& part : p)
    if (part == "..") return fail(why, "uri \"" + jsonio::cut(uri) + "\" climbs out of the model's folder");
  return true;
}

// The glTF record: buffers within the bytes behind them, views within their buffers, accessors within their views.
bool check_gltf(const json& g, double bin_size, const std::string& dir, std::string* why) {
  // A negative `bin_size` means there is no binary chunk; an empty `dir` means there is no folder
  // in which to measure named files.
  if (!g.is_object()) return fail(why, "the glTF record is not an object");
  std::vector<double> buffers;
  const json& bs = at_key(g, "buffers");
  // A section that is missing or not an array counts as empty, here and in the loops below.
  for (size_t i = 0; bs.is_array() && i < bs.size(); i++) {
    std::string at = "buffers[" + std::to_string(i) + "]";
    double len = 0;
    if (!size_of(bs[i], "byteLength", 0, len, at, why)) return false;
    const json& uri = at_key(bs[i], "uri");
    if (uri.is_string()) {
      const std::string& u = uri.get_ref<const std::string&>();
      if (!uri_ok(u, why)) return false;
      if (u.rfind("data:", 0) == 0) {
        auto comma = u.find(',');
        // Base64 packs 3 bytes into 4 characters, so 16 characters after the comma allow 12 bytes.
        // Padding is counted too, which makes this an upper limit.
        double have = comma == std::string::npos ? 0 : (double)(u.size() - comma - 1) * 3.0 / 4.0;
        if (len > have) return fail(why, at + ".byteLength: more than its data holds");
      } else if (!dir.empty()) {
        std::error_code ec;
        auto have = fs::file_size(fs::path(dir) / u, ec);
        if (!ec && len > (double)have) return fail(why, at + ".byteLength: more than its file holds");
      }
    } else if (i == 0 && bin_size >= 0) {
      // Only the first buffer may lack a uri; it then stands for the binary chunk, which may be
      // longer than the buffer.
      if (len > bin_size) return fail(why, at + ".byteLength: more than the file's binary chunk holds");
    } else if (bin_size < 0 || i > 0) {
      return fail(why, at + ": no data behind it");
    }
    // One entry per buffer, in file order, so a view's index can be used directly.
    buffers.push_back(len);
  }
  struct View {
    double len, stride;
  };
  std::vector<View> views;
  const json& vs = at_key(g, "bufferViews");
  for (size_t i = 0; vs.is_array() && i < vs.size(); i++) {
    std::string at = "bufferViews[" + std::to_string(i) + "]";
    double buf = 0, off = 0, len = 0, stride = 0;
    if (!size_of(vs[i], "buffer", -1, buf, at, why) || !size_of(vs[i], "byteOffset", 0, off, at, why) ||
        !size_of(vs[i], "byteLength", 0, len, at, why) || !size_of(vs[i], "byteStride", 0, stride, at, why))
      return false;
    if (buf < 0 || buf >= (double)buffers.size()) return fail(why, at + ".buffer: no such buffer");
    if (off + len > buffers[(size_t)buf]) return fail(why, at + ": runs past the end of its buffer");
    // The view's own offset is not kept: accessor offsets count from the start of the view, so its
    // length is enough.
    views.push_back({len, stride});
  }
  const json& as = at_key(g, "accessors");
  for (size_t i = 0; as.is_array() && i < as.size(); i++) {
    std::string at = "accessors[" + std::to_string(i) + "]";
    const json& a = as[i];
    const json& type = at_key(a, "type");
    int comps = type.is_string() ? components(type.get<std::string>()) : 0;
    const json& ct = at_key(a, "componentType");
    int bytes = ct.is_number_integer() ? component_bytes(ct.get<int>()) : 0;
    if (!comps || !bytes) return fail(why, at + ": unknown type or component type");
    double count = 0, off = 0, view = -1;
    if (!size_of(a, "count", 0, count, at, why) || !size_of(a, "byteOffset", 0, off, at, why) ||
        !size_of(a, "bufferView", -1, view, at, why))
      return false;
    // Bytes of one element: a VEC3 of component type 5126 takes 3 * 4 = 12.
    double elem = (double)comps * bytes;
    if (view < 0) {
      // No view: the importer fills zeros, so the count alone must stay within a file's worth.
      if (count * elem > (double)MODEL_FILE_MAX) return fail(why, at + ".count: too large for a model");
    } else {
      if (view >= (double)views.size()) return fail(why, at + ".bufferView: no such view");
      const View& v = views[(size_t)view];
      double stride = v.stride > 0 ? v.stride : elem;
      // The last element needs its own bytes, not a full stride. With offset 4, stride 16, count 3
      // and 12-byte elements the end is 4 + 32 + 12 = 48, so a view of 48 bytes is enough. A count
      // of 0 reads nothing and is skipped.
      if (count > 0 && off + stride * (count - 1) + elem > v.len)
        return fail(why, at + ": runs past the end of its view");
    }
    const json& sparse = at_key(a, "sparse");
    if (sparse.is_object()) {
      double n = 0;
      if (!size_of(sparse, "count", 0, n, at + ".sparse", why)) return false;
      if (n > count) return fail(why, at + ".sparse.count: more than the accessor's count");
      for (const char* part : {"indices", "values"}) {
        double pv = -1;
        if (!size_of(at_key(sparse, part), "bufferView", -1, pv, at + ".sparse." + part, why)) return false;
        // Unlike the accessor's own view, these two are required, so the -1 of a missing one is
        // refused.
        if (pv < 0 || pv >= (double)views.size()) return fail(why, at + ".sparse." + part + ": no such view");
      }
    }
  }
  const json& images = at_key(g, "images");
  for (size_t i = 0; images.is_array() && i < images.size(); i++) {
    const json& uri = at_key(images[i], "uri");
    if (uri.is_string() && !uri_ok(uri.get<std::string>(), why)) return false;
    // An image may have no view; its -1 passes the test below.
    double view = -1;
    if (!size_of(images[i], "bufferView", -1, view, "images[" + std::to_string(i) + "]", why)) return false;
    if (view >= (double)views.size()) return fail(why, "images[" + std::to_string(i) + "].bufferView: no such view");
  }
  return true;
}

bool parse_gltf_json(std::string_view text, json& out, std::string* why) {
  std::string err;
  // Pruning stays off, so JSON nested too deeply is refused instead of being thinned out.
  if (!jsonio::parse(text, jsonio::Limits{MODEL_FILE_MAX, 64}, out, &err)) return fail(why, "JSON: " + err);
  return true;
}

bool check_glb_in(const unsigned char* d, std::size_t size, const std::string& dir, std::string* why) {
  // 12 bytes of file header plus 8 of the first chunk's header, so the fixed reads below stay
  // inside the data.
  if (size < 20) return fail(why, "shorter than a binary glTF header");
  if (std::memcmp(d, "glTF", 4) != 0) return fail(why, "not a binary glTF file");
  if (u32(d + 4) != 2) return fail(why, "binary glTF version " + std::to_string(u32(d + 4)) + ", only 2 is read");
  std::size_t total = u32(d + 8);
  if (total > size)
    return fail(why, "states " + std::to_string(total) + " bytes, the file has " + std::to_string(size));
  std::size_t at = 12;
  json g;
  double bin = -1;
  bool have_json = false;
  while (at + 8 <= total) {
    std::size_t len = u32(d + at);
    uint32_t type = u32(d + at + 4);
    at += 8;
    // The loop test keeps `at` within `total`, so the subtraction cannot wrap. With 80 bytes left,
    // a chunk stating 4 GB stops here.
    if (len > total - at)
      return fail(why, "a chunk of " + std::to_string(len) + " bytes runs past the end of the file");
    if (!have_json) {
      if (type != 0x4E4F534A) return fail(why, "the first chunk is not JSON");
      if (!parse_gltf_json(std::string_view(reinterpret_cast<const char*>(d + at), len), g, why)) return false;
      have_json = true;
    } else if (type == 0x004E4942 && bin < 0) {
      bin = (double)len;
    }
    at += len;
  }
  if (!have_json) return fail(why, "no JSON chunk");
  return check_gltf(g, bin, dir, why);
}

}  // namespace

bool check_glb(const unsigned char* data, std::size_t size, std::string* why) {
  return check_glb_in(data, size, "", why);
}

bool check_model_file(const std::string& path, std::string* why) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return fail(why, "cannot be read");
  // Tested before the read, so an oversized file is never loaded.
  if (size > MODEL_FILE_MAX) return fail(why, "larger than " + std::to_string(MODEL_FILE_MAX) + " bytes");
  std::string ext = fs::path(path).extension().string();
  for (char& c : ext) c = (char)std::tolower((unsigned char)c);
  if (ext != ".glb" && ext != ".gltf") return true;
  auto text = files::read_file(path);
  if (!text) return fail(why, "cannot be read");
  std::string dir = fs::path(path).parent_path().string();
  // The first bytes decide, not the extension: a binary file named .gltf still has its chunks
  // checked.
  if (text->size() >= 4 && text->compare(0, 4, "glTF") == 0)
    return check_glb_in(reinterpret_cast<const unsigned char*>(text->data()), text->size(), dir, why);
  json g;
  if (!parse_gltf_json(*text, g, why)) return false;
  return check_gltf(g, -1, dir, why);
}

}  // namespace pw
