// The display face: a bold rounded face of its own for titles and headings, with every letter our languages
// use, drawn from its own atlas; the body face stays as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "engine/ui/font.h"
#include "test_support.h"

using namespace pw;

namespace {

// Every letter of every text in a translation file.
std::set<uint32_t> letters_of(const std::string& file) {
  std::ifstream in(file);
  nlohmann::json j = nlohmann::json::parse(in);
  std::set<uint32_t> out;
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& v) {
    if (v.is_string())
      for (uint32_t cp : Font::decode_utf8(v.get<std::string>())) out.insert(cp);
    else if (v.is_object() || v.is_array())
      for (const auto& e : v) walk(e);
  };
  walk(j);
  return out;
}

}  // namespace

TEST(DisplayFace, IsItsOwnRoundedFaceBesideTheBodyFace) {
  Font& body = Font::get();
  Font& display = Font::display();
  ASSERT_TRUE(body.ok());
  ASSERT_TRUE(display.ok());
  EXPECT_NE(&display, &body);
  EXPECT_NE(display.path().find("Comfortaa"), std::string::npos) << display.path();
  EXPECT_NE(body.path().find("DejaVuSans-Bold"), std::string::npos) << body.path();
  EXPECT_NE(display.atlas(), body.atlas());
  // Different letter shapes, different widths.
  EXPECT_NE(display.measure("PATHWARDEN", 100), body.measure("PATHWARDEN", 100));
  EXPECT_GT(display.measure("PATHWARDEN", 100), 300.0f);
}

TEST(DisplayFace, DrawsEveryLetterOfEveryLanguage) {
  // Vietnamese stacks tone marks on vowels that already carry one: the whole table must be in the face.
  std::set<uint32_t> all;
  for (const char* lang : {"en", "vi"})
    for (uint32_t cp : letters_of(std::string(PW_SOURCE_DIR) + "/assets/lang/" + lang + ".json")) all.insert(cp);
  for (uint32_t cp = 0x1EA0; cp <= 0x1EF9; cp++) all.insert(cp);
  for (uint32_t cp :
       {0x102u, 0x103u, 0xC2u, 0xE2u, 0x110u, 0x111u, 0xCAu, 0xEAu, 0xD4u, 0xF4u, 0x1A0u, 0x1A1u, 0x1AFu, 0x1B0u})
    all.insert(cp);
  std::string missing;
  for (uint32_t cp : all) {
    // Spacing and symbols the body face draws (stars, arrows) are not the display face's work.
    bool letter = (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z') || (cp >= '0' && cp <= '9') ||
                  (cp >= 0xC0 && cp <= 0x24F) || (cp >= 0x1E00 && cp <= 0x1EFF);
    if (letter && !Font::display().has_glyph(cp)) missing += " U+" + std::to_string(cp);
  }
  EXPECT_EQ(missing, "");
  EXPECT_FALSE(Font::display().has_glyph(0xE000));  // a private-use code point: no face has it
}
