// The text decoder turns damaged bytes into U+FFFD without eating what follows.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/font.h"

using pw::Font;

namespace {
// Runs Font::decode_utf8 over one table of byte strings and compares the code points. A well-begun
// sequence that is cut short yields one replacement mark, while bytes that cannot form a sequence
// yield one each: E2 82 before a letter gives one, E0 80 AF gives three.
constexpr uint32_t R = 0xFFFD;

struct Case {
  const char* name;
  std::string bytes;
  std::vector<uint32_t> want;
};

TEST(Utf8, DecodesGoodAndBadSequences) {
  // Some literals are split because a hex escape swallows following hex digits, so \xC3A would not
  // be two characters. The NUL case passes its length, or the string would stop early.
  const std::vector<Case> cases = {
      {"ascii", "Ab", {'A', 'b'}},
      {"two bytes", "\xC3\xA9", {0xE9}},
      {"three bytes", "\xE2\x82\xAC", {0x20AC}},
      {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
      {"highest", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
      {"lead then ascii", std::string("\xC3") + "A", {R, 'A'}},
      {"cut three-byte lead", std::string("\xE2\x82") + "A", {R, 'A'}},
      {"cut four-byte lead", std::string("\xF0\x9F\x98") + "x", {R, 'x'}},
      {"lead at the end", "a\xC3", {'a', R}},
      {"lone continuation", "\x80z", {R, 'z'}},
      {"two continuations", "\x80\xBF", {R, R}},
      {"overlong slash", "\xC0\xAF", {R, R}},
      {"overlong C1", "\xC1\xBF", {R, R}},
      {"overlong three", "\xE0\x80\xAF", {R, R, R}},
      {"overlong four", "\xF0\x80\x80\xAF", {R, R, R, R}},
      {"surrogate", "\xED\xA0\x80", {R, R, R}},
      {"past the top", "\xF4\x90\x80\x80", {R, R, R, R}},
      {"F5 lead", "\xF5\x80", {R, R}},
      {"FF",
       "\xFF"
       "a",
       {R, 'a'}},
      {"lead then lead", "\xC3\xC3\xA9", {R, 0xE9}},
      {"lead then NUL", std::string("\xC3\0b", 3), {R, 0, 'b'}},
  };
  for (const Case& c : cases) EXPECT_EQ(Font::decode_utf8(c.bytes), c.want) << c.name;
}

}  // namespace
