// The model file check in front of the importer: every shipped model passes, and files whose stated lengths or
// paths reach past what they hold are refused before anything is allocated for them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/core/model_header.h"
#include "test_support.h"

using namespace pw;
using namespace pwtest;

namespace {

// Shifting the bytes out lowest first gives little-endian order on any host, so 2 becomes 02 00 00
// 00.
std::string le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[i] = (char)((v >> (8 * i)) & 0xff);
  return s;
}

// A binary glTF from a JSON record and a binary chunk, with the lengths stated honestly.
std::string glb(const std::string& gltf, const std::string& bin) {
  // Chunks in a binary glTF are padded to a multiple of four bytes, JSON with spaces and binary
  // data with zeros. Padding comes before the lengths are taken, so they include it.
  std::string j = gltf;
  while (j.size() % 4) j += ' ';
  std::string b = bin;
  while (b.size() % 4) b += '\0';
  std::string body = le32((uint32_t)j.size()) + "JSON" + j;
  // The explicit length of 4 keeps the zero byte that ends the chunk type; built from the bare
  // literal, the string would stop after three characters and shift the data. Empty binary data
  // writes no chunk.
  if (!b.empty()) body += le32((uint32_t)b.size()) + std::string("BIN\0", 4) + b;
  // The 12 bytes are the magic, the version and the total length. That puts the version at offset
  // 4, the total at 8, the JSON length at 12 and the JSON type at 16, the offsets where the cases
  // below cut and patch.
  return "glTF" + le32(2) + le32((uint32_t)(12 + body.size())) + body;
}

// Three VEC3 items of 4-byte floats take 3 * 12 = 36 bytes, which exactly fills the view and the
// buffer. With no slack, any larger count or length reaches past the end.
const char* TRIANGLE = R"({"asset": {"version": "2.0"}, "buffers": [{"byteLength": 36}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}]})";

bool check_bytes(const std::string& bytes, std::string* why) {
  return check_glb(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), why);
}

}  // namespace

TEST(ModelHeader, EveryShippedModelPasses) {
  int n = 0;
  for (auto& e : fs::recursive_directory_iterator(fs::path(PW_SOURCE_DIR) / "assets")) {
    std::string ext = e.path().extension().string();
    if (ext != ".glb" && ext != ".gltf") continue;
    std::string why;
    EXPECT_TRUE(check_model_file(e.path().string(), &why)) << e.path() << ": " << why;
    n++;
  }
  // A scan that finds no model would pass without checking anything, so at least one is required.
  EXPECT_GT(n, 0);
}

TEST(ModelHeader, StatedLengthsBeyondTheFileAreRefused) {
  std::string bin(36, '\0');
  std::string good = glb(TRIANGLE, bin);
  std::string why;
  // The untouched file has to pass first; only then can a refusal below be put down to the damage
  // done to it.
  ASSERT_TRUE(check_bytes(good, &why)) << why;
  // Parses a fresh copy for each edit, so edits never add up. The result is framed again by glb()
  // with matching lengths, which leaves the JSON content as the only thing wrong.
  auto with = [&](const std::function<void(nlohmann::ordered_json&)>& edit) {
    auto g = nlohmann::ordered_json::parse(TRIANGLE);
    edit(g);
    return glb(g.dump(), bin);
  };
  // The want text is a fragment of the expected reason. It shows that a file was refused for the
  // fault planted in it and not for some other one.
  struct Case {
    const char* name;
    std::string bytes;
    const char* want;
  } cases[] = {
      {"JSON chunk claiming 4 GB", good.substr(0, 12) + le32(0xffff0884u) + good.substr(16),
       "runs past the end of the file"},
      {"file claiming more than it has", good.substr(0, 8) + le32(1u << 30) + good.substr(12), "states"},
      {"not binary glTF", "GLTF" + good.substr(4), "not a binary glTF"},
      {"version 1", good.substr(0, 4) + le32(1) + good.substr(8), "version 1"},
      {"too short", good.substr(0, 10), "shorter than"},
      {"buffer larger than the binary chunk", with([](auto& g) { g["buffers"][0]["byteLength"] = 1 << 20; }),
       "buffers[0].byteLength"},
      {"view past its buffer", with([](auto& g) { g["bufferViews"][0]["byteLength"] = 64; }), "bufferViews[0]"},
      {"accessor past its view", with([](auto& g) { g["accessors"][0]["count"] = 100000000; }), "accessors[0]"},
      {"accessor without a view of 1e9 items", with([](auto& g) {
         // Without a view there are no stored bytes to measure the count against, so the count
         // itself has to be limited: 1e9 VEC3 float items would need 12 GB.
         g["accessors"][0].erase("bufferView");
         g["accessors"][0]["count"] = 1e9;
       }),
       "accessors[0].count"},
      {"negative length", with([](auto& g) { g["bufferViews"][0]["byteOffset"] = -8; }), "bufferViews[0].byteOffset"},
      {"buffer outside the model's folder", with([](auto& g) { g["buffers"][0]["uri"] = "../../etc/passwd"; }),
       "climbs out"},
      {"absolute image path", with([](auto& g) {
         // The braces build an array holding one object with a uri key.
         g["images"] = {{{"uri", "/etc/shadow"}}};
       }),
       "not a file beside"},
      {"JSON nested 100000 deep", glb(std::string(100000, '[') + std::string(100000, ']'), bin), "nested deeper"},
  };
  for (const Case& c : cases) {
    // A fresh string for each case keeps an earlier reason from matching a later one.
    std::string w;
    EXPECT_FALSE(check_bytes(c.bytes, &w)) << c.name;
    EXPECT_NE(w.find(c.want), std::string::npos) << c.name << ": " << w;
  }
}
