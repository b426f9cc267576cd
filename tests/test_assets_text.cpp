// Shipped text, icon and sound assets: what the interface and the sound player
// load by name must be there, well-formed and usable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <stb_image.h>
#include <vorbis/vorbisfile.h>
#include <nlohmann/json.hpp>

namespace {

// Asset paths are built from this build-time macro, so the tests do not depend on the directory
// they are started in.
const std::string ROOT = PW_SOURCE_DIR;

// Binary mode keeps the bytes as stored, which the PNG signature check needs because the signature
// contains CR and LF. A file that cannot be opened gives an empty string, not an error, so callers
// notice it later by a failed parse or a size check.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// --- text -----------------------------------------------------------------

// The conversions a format text uses, in order ("dd" for two %d). "%%" is a
// literal percent; anything else after '%' is reported as '?' so a typo such
// as "%i" or a lone '%' shows up as a mismatch.
std::string placeholders(const std::string& s) {
  std::string sig;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] != '%') continue;
    char n = i + 1 < s.size() ? s[i + 1] : '\0';
    if (n == '%') {
      // Steps over the second '%' so it is not read as the start of another conversion: "100%% %s"
      // gives "s", not "?s".
      i++;
    } else if (n == 'd' || n == 's') {
      sig += n;
      i++;
    } else {
      sig += '?';
    }
  }
  return sig;
}

// Decodes UTF-8; false on any malformed, overlong or surrogate sequence.
bool decode_utf8(const std::string& s, std::vector<uint32_t>& out) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    uint8_t c = s[i];
    // The top bits of the lead byte give the sequence length: 0xe1 >> 4 is 14, so three bytes. A
    // stray continuation byte such as 0x80, or a lead of 0xf8 and above, matches nothing and gets
    // 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Must come before the loop below, which reads s[i + 1] up to s[i + len - 1] without checking
    // bounds again.
    if (len == 0 || i + len > s.size()) return false;
    // The shift leaves just the payload bits of the lead byte: 0x1f for two bytes, 0x0f for three,
    // 0x07 for four. Bytes e1 ba bf start from 1, then take 0x3a and 0x3f six bits at a time to
    // give U+1EBF.
    uint32_t cp = len == 1 ? c : c & (0x7f >> len);
    for (int k = 1; k < len; k++) {
      uint8_t cc = s[i + k];
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // Indexed by sequence length: a smaller code point would have fitted a shorter form. Bytes c0
    // af decode to 0x2f, below the 0x80 a two-byte form needs, so they are refused as overlong.
    static const uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for_len[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
    out.push_back(cp);
    i += len;
  }
  return true;
}

// Our fonts are drawn without a shaper, so every accented letter must be a
// single precomposed code point: a combining mark means the text is not NFC
// (or at least will not render as one glyph).
bool is_combining_mark(uint32_t cp) {
  return (cp >= 0x0300 && cp <= 0x036f) || (cp >= 0x1ab0 && cp <= 0x1aff) || (cp >= 0x1dc0 && cp <= 0x1dff) ||
         (cp >= 0x20d0 && cp <= 0x20ff) || (cp >= 0xfe20 && cp <= 0xfe2f);
}

// Empty when the text is fine, else what is wrong with it.
std::string text_problem(const std::string& s) {
  // Reports the first problem found and stops. An empty text passes, so tests that need a text to
  // be present check that themselves.
  std::vector<uint32_t> cps;
  if (!decode_utf8(s, cps)) return "invalid UTF-8";
  for (uint32_t cp : cps) {
    if (is_combining_mark(cp)) {
      char buf[64];
      snprintf(buf, sizeof buf, "combining mark U+%04X (not NFC)", cp);
      return buf;
    }
    // Line breaks are allowed because a text may span lines; tab and carriage return are refused
    // with the other codes below 0x20.
    if (cp < 0x20 && cp != '\n') return "control character";
  }
  return "";
}

// Failures are recorded but do not stop the caller, who gets whatever could be read, possibly an
// empty map. The order argument receives the accepted keys as they stand in the file, which the
// sorted map cannot tell.
std::map<std::string, std::string> load_lang(const std::string& code, std::vector<std::string>* order = nullptr) {
  std::string path = ROOT + "/assets/lang/" + code + ".json";
  // With exceptions switched off, bad JSON comes back as a discarded value, which is not an
  // object. A missing file arrives as an empty string and ends the same way, so the check below
  // covers both.
  auto j = nlohmann::ordered_json::parse(read_file(path), nullptr, false);
  EXPECT_TRUE(j.is_object()) << path << " must be one JSON object of texts";
  std::map<std::string, std::string> t;
  if (!j.is_object()) return t;
  for (auto it = j.begin(); it != j.end(); ++it) {
    EXPECT_TRUE(it->is_string()) << path << ": " << it.key() << " is not a text";
    if (!it->is_string()) continue;
    t[it.key()] = it->get<std::string>();
    if (order) order->push_back(it.key());
  }
  return t;
}

// Every key the interface asks for, with the conversions its call fills in.
const std::vector<std::pair<std::string, std::string>> UI_KEYS = {
    {"TITLE", ""},        {"SUBTITLE", ""},    {"PLAY", ""},         {"UPGRADES", ""},       {"SETTINGS", ""},
    {"UPDATE_AVAIL", ""}, {"MAP_TITLE", ""},   {"LEVEL_N", "d"},     {"LEVEL_INFO", "dddd"}, {"DIFFICULTY", ""},
    {"DIFF_CASUAL", ""},  {"DIFF_NORMAL", ""}, {"DIFF_VETERAN", ""}, {"BATTLE", ""},         {"BACK", ""},
    {"OWNED", ""},        {"BUY_STARS", "d"},  {"NEED_PREV", ""},    {"RESET_UPS", ""},      {"MAP", ""},
    {"SOUND", ""},        {"ON", ""},          {"OFF", ""},          {"LANGUAGE", ""},       {"VISIT_SITE", ""},
    {"CREDITS", ""},      {"PAUSED", ""},      {"RESUME", ""},       {"RESTART", ""},        {"QUIT_MAP", ""},
    {"VICTORY", ""},      {"DEFEAT", ""},      {"NEW_BEST", ""},     {"KILLS", ""},          {"LIVES", ""},
    {"CONTINUE", ""},     {"RETRY", ""},       {"AD_REVIVE", ""},    {"AD_FAIL", "d"},       {"WAVE_N", "dd"},
    {"START", ""},        {"HERO_TAP", ""},    {"SPELL_TAP", ""},    {"NEED_ROAD", ""},      {"RALLY", ""},
    {"RALLY_TAP", ""},    {"RALLY_FAR", ""},   {"SELL", ""},         {"EARLY_BONUS", "d"},   {"BOSS_COMING", "s"},
    {"HERO_LEVEL", "d"},  {"HEADSHOT", ""},
};

// The settings pages, the quit confirmation and the screenshot toast.
const std::vector<std::pair<std::string, std::string>> SETTINGS_KEYS = {
    {"SOUND_PAGE", ""},        {"DISPLAY", ""},      {"CONTROLS", ""},
    {"CREDITS_PAGE", ""},      {"MUSIC", ""},        {"EFFECTS", ""},
    {"MUSIC_PAUSES", ""},      {"FULLSCREEN", ""},   {"VSYNC", ""},
    {"QUALITY", ""},           {"AUTO", ""},         {"QUALITY_LOW", ""},
    {"QUALITY_HIGH", ""},      {"QUALITY_ENV", "s"}, {"UI_SCALE", ""},
    {"PAUSE_FOCUS", ""},       {"KEY_PAUSE", ""},    {"KEY_CALL_WAVE", ""},
    {"KEY_SPEED_1", ""},       {"KEY_SPEED_2", ""},  {"KEY_METEOR", ""},
    {"KEY_REINFORCE", ""},     {"KEY_HERO", ""},     {"KEY_SCREENSHOT", ""},
    {"KEY_FULLSCREEN", ""},    {"KEY_BACK", ""},     {"PRESS_KEY", ""},
    {"KEY_CONFLICT", "s"},     {"RESET_KEYS", ""},   {"QUIT", ""},
    {"QUIT_ASK", ""},          {"QUIT_NO", ""},      {"SCREENSHOT_SAVED", "s"},
    {"SCREENSHOT_FAILED", ""}, {"CREDITS_TEAM", ""}, {"CREDITS_MUSIC", ""},
    {"CREDITS_LIBS", ""},
};

// Tries the helpers on known good and bad input first: a checker that accepted everything would
// let the asset tests below pass without proving anything.
TEST(AssetsText, CheckersCatchBadText) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"Ti\xe1\xba\xbfng Vi\xe1\xbb\x87t", true},  // precomposed
      {"Tie\xcc\x82\xcc\x81ng", false},            // e + circumflex + acute
      {"a\xcc\xa3", false},                        // a + dot below (U+0323)
      {"\xc3\x28", false},                         // broken sequence
      {"\xc0\xaf", false},                         // overlong '/'
  };
  for (const auto& c : cases) EXPECT_EQ(text_problem(c.text).empty(), c.ok) << c.text;
  EXPECT_EQ(placeholders("Wave %d / %d"), "dd");
  EXPECT_EQ(placeholders("100%% %s"), "s");
  EXPECT_EQ(placeholders("%i left, 5%"), "??");
}

// The key tables in this file are the reference. The check runs one way: a key in en.json that the
// tables do not list is not reported here.
TEST(AssetsText, EnglishHasEveryInterfaceKeyWithItsPlaceholders) {
  auto en = load_lang("en");
  std::vector<std::pair<std::string, std::string>> keys = UI_KEYS;
  keys.insert(keys.end(), SETTINGS_KEYS.begin(), SETTINGS_KEYS.end());
  for (const auto& [key, sig] : keys) {
    auto it = en.find(key);
    if (it == en.end()) {
      ADD_FAILURE() << "en.json lacks " << key;
      // Carries on with the next key, so that one run lists all the missing ones.
      continue;
    }
    EXPECT_FALSE(it->second.empty()) << key;
    // Compares number, kind and order of the conversions, since arguments are filled in by
    // position. LEVEL_INFO has to hold exactly four %d.
    EXPECT_EQ(placeholders(it->second), sig) << key << ": " << it->second;
  }
  // The map's [] adds an empty text for a missing key, so a lost title shows as a failed
  // comparison and not as a crash.
  EXPECT_EQ(en["TITLE"], "Pathwarden");
}

// Compares against the English file, not the key tables. Since the test above ties English to the
// tables, the two together cover the Vietnamese texts the interface asks for.
TEST(AssetsText, VietnameseMatchesEnglishKeysAndPlaceholders) {
  std::vector<std::string> en_order, vi_order;
  auto en = load_lang("en", &en_order);
  auto vi = load_lang("vi", &vi_order);
  // Without this an unreadable English file would leave the main loop with nothing to compare.
  ASSERT_FALSE(en.empty());
  for (const auto& [key, text] : en) {
    auto it = vi.find(key);
    if (it == vi.end()) {
      ADD_FAILURE() << "vi.json lacks " << key;
      continue;
    }
    EXPECT_FALSE(it->second.empty()) << key;
    // A translation may not swap its conversions either: "%s ... %d" in place of "%d ... %s" gives
    // "sd" against "ds" and fails, because the call passes its arguments in one fixed order.
    EXPECT_EQ(placeholders(it->second), placeholders(text))
        << key << ": \"" << it->second << "\" vs \"" << text << "\"";
  }
  for (const auto& [key, text] : vi) EXPECT_TRUE(en.count(key)) << "vi.json has a key English lacks: " << key;
  // a repeated key silently drops one of its texts when parsed
  EXPECT_EQ(std::set<std::string>(en_order.begin(), en_order.end()).size(), en_order.size());
  EXPECT_EQ(std::set<std::string>(vi_order.begin(), vi_order.end()).size(), vi_order.size());
  EXPECT_EQ(vi["TITLE"], "Pathwarden");
}

TEST(AssetsText, EveryTextIsValidPrecomposedUtf8) {
  for (const char* code : {"en", "vi"}) {
    for (const auto& [key, text] : load_lang(code)) {
      std::string p = text_problem(text);
      EXPECT_TRUE(p.empty()) << code << ".json " << key << ": " << p;
    }
  }
}

// Localised names and descriptions in the catalogue are drawn by the same
// fonts, so they follow the same rule.
void check_localised(const nlohmann::json& j, const std::string& where, int& seen) {
  // Walks the JSON tree to any depth. The where text grows with each level, so an item of a
  // top-level array is reported as, say, towers/0/name/en.
  if (j.is_object()) {
    for (auto it = j.begin(); it != j.end(); ++it) {
      const auto& v = it.value();
      // An object under "name" or "desc" counts as localised when it has an "en" entry. A plain
      // string name, or an object without "en", goes to the recursion below, where strings are not
      // checked.
      if ((it.key() == "name" || it.key() == "desc") && v.is_object() && v.contains("en")) {
        for (auto t = v.begin(); t != v.end(); ++t) {
          if (!t->is_string()) continue;
          std::string p = text_problem(t->get<std::string>());
          EXPECT_TRUE(p.empty()) << where << "/" << it.key() << "/" << t.key() << ": " << p;
          seen++;
        }
      } else {
        check_localised(v, where + "/" + it.key(), seen);
      }
    }
  } else if (j.is_array()) {
    for (size_t i = 0; i < j.size(); i++) check_localised(j[i], where + "/" + std::to_string(i), seen);
  }
}

TEST(AssetsText, CatalogueNamesAreValidPrecomposedUtf8) {
  int seen = 0;
  for (const char* f : {"towers", "enemies", "meta", "levels"}) {
    std::string path = ROOT + "/data/" + f + ".json";
    auto j = nlohmann::json::parse(read_file(path), nullptr, false);
    // Stops at the first file that is missing or malformed, before the walk starts.
    ASSERT_FALSE(j.is_discarded()) << path;
    check_localised(j, f, seen);
  }
  // Guards against a change of layout: if no localised object were recognised, the walk would
  // check nothing and still pass.
  EXPECT_GT(seen, 0);
}

// --- icons ----------------------------------------------------------------

uint32_t be32(const std::string& s, size_t at) {
  // PNG stores its integers with the high byte first. Each char goes through uint8_t because a
  // signed char of 0x80 or more would otherwise spread its sign over the upper bits. The caller
  // must make sure that at + 3 is inside the string.
  return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) | (uint32_t(uint8_t(s[at + 2])) << 8) |
         uint32_t(uint8_t(s[at + 3]));
}

TEST(AssetsIcons, EveryNamedIconIsA256PxTransparentPng) {
  const char* icons[] = {"icon_coin", "ic_power",    "ic_pause", "ic_gear",      "ic_home",      "ic_locked",
                         "ic_heart",  "ic_skull",    "ic_hero",  "ic_meteor",    "ic_reinforce", "ic_flag",
                         "ic_archer", "ic_barracks", "ic_mage",  "ic_artillery", "pathwarden"};
  for (const char* name : icons) {
    std::string path = ROOT + "/assets/ui/" + name + ".png";
    std::string png = read_file(path);
    // 33 bytes are the 8-byte signature plus the whole IHDR chunk: 4 length, 4 type, 13 data and 4
    // checksum. The fixed offsets read below rely on this check.
    ASSERT_GE(png.size(), 33u) << path << " missing or truncated";
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << path;
    EXPECT_EQ(be32(png, 8), 13u) << path;
    EXPECT_EQ(png.substr(12, 4), "IHDR") << path;
    EXPECT_EQ(be32(png, 16), 256u) << path << " width";
    EXPECT_EQ(be32(png, 20), 256u) << path << " height";

    // decodes, and its corner is see-through so it sits on any panel
    int w = 0, h = 0, n = 0;
    // The last argument asks for four channels whatever the file holds, so the alpha of pixel i is
    // at i * 4 + 3. An image stored without alpha comes back fully opaque and fails the corner
    // check.
    unsigned char* px =
        stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()), int(png.size()), &w, &h, &n, 4);
    ASSERT_NE(px, nullptr) << path << ": " << stbi_failure_reason();
    EXPECT_EQ(px[3], 0) << path << " top-left pixel should be transparent";
    size_t opaque = 0;
    // Each comparison adds 0 or 1. For 256 x 256 pixels the limit is 8192, so more than an eighth
    // of the icon must be mostly opaque.
    for (int i = 0; i < w * h; i++) opaque += px[i * 4 + 3] > 128;
    EXPECT_GT(opaque, size_t(w * h / 8)) << path << " is almost empty";
    stbi_image_free(px);
  }
  std::ifstream svg(ROOT + "/assets/ui/pathwarden.svg");
  EXPECT_TRUE(svg.good()) << "the application icon keeps its vector source";
}

// --- sounds ---------------------------------------------------------------

struct SoundStats {
  // Apart from the length, these are linear amplitudes of the mono mix, with 1.0 as full scale.
  // first and last are the absolute values of the two end samples.
  double seconds = 0, peak = 0, loudest_rms = 0, first = 0, last = 0;
};

// Fills st on success and err on failure. Once the file is open, each way out passes through
// ov_clear, which also closes it.
bool decode_sound(const std::string& path, SoundStats& st, std::string& err) {
  OggVorbis_File vf;
  if (ov_fopen(path.c_str(), &vf) != 0) {
    err = "ov_fopen failed";
    return false;
  }
  vorbis_info* vi = ov_info(&vf, -1);
  // Copied now because vi points into the decoder's state, which ov_clear releases before the rate
  // is used.
  long rate = vi ? vi->rate : 0;
  std::vector<float> mono;
  int section = 0;
  for (;;) {
    float** pcm = nullptr;
    // The samples come as one array per channel, in a buffer owned by the decoder, so they are
    // mixed into mono before the next call. 0 means the end, a negative value a damaged stream.
    long n = ov_read_float(&vf, &pcm, 4096, &section);
    if (n == 0) break;
    if (n < 0) {
      err = "decode error " + std::to_string(n);
      ov_clear(&vf);
      return false;
    }
    int ch = ov_info(&vf, section)->channels;
    for (long i = 0; i < n; i++) {
      float v = 0;
      for (int c = 0; c < ch; c++) v += pcm[c][i];
      // Averaging keeps the mix within the scale of a single channel: 0.8 on the left and 0.4 on
      // the right give 0.6.
      mono.push_back(v / ch);
    }
  }
  ov_clear(&vf);
  if (rate <= 0 || mono.empty()) {
    err = "no audio";
    return false;
  }
  st.seconds = double(mono.size()) / rate;
  for (float v : mono) st.peak = std::max(st.peak, double(std::fabs(v)));
  st.first = std::fabs(mono.front());
  st.last = std::fabs(mono.back());
  // loudest 300 ms: a fair level for one-shots of different lengths
  size_t w = size_t(0.3 * rate);
  double run = 0, best = 0;
  // Slides a window of w samples along, adding the square that enters and taking off the one that
  // leaves. A shorter sound is padded with silence up to w: 0.1 s of tone is averaged over 0.3 s
  // and measures about 4.8 dB lower.
  for (size_t i = 0; i < std::max(w, mono.size()); i++) {
    double v = i < mono.size() ? mono[i] : 0.0;
    run += v * v;
    if (i >= w) run -= double(mono[i - w]) * mono[i - w];
    best = std::max(best, run);
  }
  st.loudest_rms = std::sqrt(best / double(w));
  return true;
}

double to_db(double a) { return 20.0 * std::log10(std::max(a, 1e-9)); }

TEST(AssetsSounds, EverySoundDecodesWithinItsLengthAndLevel) {
  // jingles may run longer than the one-shots
  const std::set<std::string> jingles = {"win", "lose", "wave", "boss"};
  const char* names[] = {"arrow",  "boom", "boss",  "build", "coin",  "hit",   "kill", "levelup", "lose", "magic",
                         "meteor", "sell", "shoot", "spark", "spell", "sword", "wave", "win",     "zap",  "click"};
  std::vector<double> levels;
  for (const char* name : names) {
    std::string path = ROOT + "/assets/sfx/" + name + ".ogg";
    SoundStats st;
    std::string err;
    if (!decode_sound(path, st, err)) {
      ADD_FAILURE() << path << ": " << err;
      continue;
    }
    double limit = jingles.count(name) ? 3.0 : 1.0;
    EXPECT_GT(st.seconds, 0.03) << name;
    EXPECT_LT(st.seconds, limit) << name;
    double peak_db = to_db(st.peak);
    // In amplitude the two limits are about 0.97 and 0.50, so the peak has to lie between them.
    EXPECT_LT(peak_db, -0.3) << name << " clips";
    EXPECT_GT(peak_db, -6.0) << name << " is levelled far below the others";
    // a hard edge at either end clicks when the sound starts or is cut off
    EXPECT_LT(st.first, 0.05) << name << " starts with a click";
    EXPECT_LT(st.last, 0.05) << name << " ends with a click";
    levels.push_back(to_db(st.loudest_rms));
  }
  // levels[i] belongs to names[i] only if no sound was skipped above, so the comparison below must
  // not start after a failure. It also keeps the median from being read out of an empty list.
  ASSERT_EQ(levels.size(), std::size(names));
  // Sorts a copy, because levels has to stay in the order of names. With 20 sounds the median
  // taken is the eleventh, the upper of the two middle values.
  std::vector<double> sorted = levels;
  std::sort(sorted.begin(), sorted.end());
  double median = sorted[sorted.size() / 2];
  // The comparison with the median would accept a set that is uniformly too quiet; this absolute
  // limit does not.
  EXPECT_GT(median, -30.0) << "sounds are near silent";
  for (size_t i = 0; i < levels.size(); i++)
    EXPECT_NEAR(levels[i], median, 6.0) << names[i] << " is out of level with the rest (loudest 300 ms RMS, dB)";
}

}  // namespace
