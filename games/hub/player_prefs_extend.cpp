/*
 * Keeps arrays in a key-value store as one joined text and turns them back into arrays. The
 * setters format their elements and pass through write, which joins them; the number and truth
 * getters pass through read, which checks the stored type, splits and parses. Texts skip the
 * parsing, and a vector is stored as a float array of three. The object holds only references, so
 * the store and log must outlive it.
 */
#include "games/hub/player_prefs_extend.h"

#include "engine/core/world.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "games/hub/text_parse.h"

namespace hub {

// A text with n separators gives n + 1 pieces, and neighbouring separators give an empty one:
// "a||b" becomes "a", "", "b". The pieces own their characters, so they may outlive the text.
std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    // The second argument is a length, not an end position; npos takes everything that is left.
    // For "12|7" the first pass cuts 2 characters from 0, the second the rest from 3.
    out.emplace_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    // After a trailing separator, start equals the text's size. That is still a valid position for
    // substr, which yields the final empty piece.
    start = at + 1;
  }
}

PlayerPrefsExtend::PlayerPrefsExtend(eng::World& w) : PlayerPrefsExtend(eng::store(w), w.log()) {}

bool PlayerPrefsExtend::write(std::string_view key, const std::vector<std::string>& pieces,
                              char separator) {
  // Joined, no pieces at all would look the same as one empty piece, so the two could not be told
  // apart on reading. A caller therefore cannot clear an array by writing an empty one.
  if (pieces.empty()) return false;  // the old value stays
  std::string text;
  for (size_t i = 0; i < pieces.size(); ++i) {
    // The separator goes before each piece except the first; one at the end would read back as an
    // extra empty piece.
    if (i) text += separator;
    text += pieces[i];
  }
  store_.set_text(key, text);
  return true;
}

// Tells three cases apart: an absent key is an empty vector, a damaged value is nullopt, and
// otherwise there is one element per piece. The parser returns something optional-like, and kind
// only words the warning.
template <class T, class Parse>
std::optional<std::vector<T>> PlayerPrefsExtend::read(std::string_view key, Parse parse,
                                                      const char* kind) {
  if (!store_.has(key)) return std::vector<T>{};
  if (store_.type_of(key) != eng::ValueType::text) {
    log_.warn("stored array {} is not a text; the step that reads it is skipped", key);
    return std::nullopt;
  }
  std::vector<T> out;
  for (const std::string& piece : split(store_.get_text(key), '|')) {
    auto v = parse(piece);
    // One bad piece discards the whole array: "4|x|6" yields nullopt, not the 4 already converted,
    // so no caller works on a partial array.
    if (!v) {
      log_.warn(
          "stored array {} has a piece \"{}\" that is not {}; the step that reads it is "
          "skipped",
          key, piece, kind);
      return std::nullopt;
    }
    out.push_back(*v);
  }
  return out;
}

// For example, {3, -1, 20} is stored as "3|-1|20".
bool PlayerPrefsExtend::SetIntArray(std::string_view key, std::span<const int32_t> intArray) {
  std::vector<std::string> pieces;
  for (int32_t v : intArray) pieces.push_back(std::to_string(v));
  return write(key, pieces, '|');
}

std::optional<std::vector<int32_t>> PlayerPrefsExtend::GetIntArray(std::string_view key) {
  return read<int32_t>(key, parse_int32, "an integer");
}

std::optional<std::vector<int32_t>> PlayerPrefsExtend::GetIntArray(std::string_view key,
                                                                   int32_t defaultValue,
                                                                   int defaultSize) {
  // The clamp matters because a negative size would convert to a huge unsigned count. The presence
  // test comes first since the plain getter answers an absent key with an empty vector, which
  // would hide the default.
  if (!store_.has(key)) return std::vector<int32_t>(std::max(defaultSize, 0), defaultValue);
  return GetIntArray(key);
}

bool PlayerPrefsExtend::SetFloatArray(std::string_view key, std::span<const float> floatArray) {
  std::vector<std::string> pieces;
  for (float v : floatArray) pieces.push_back(to_text(v));
  return write(key, pieces, '|');
}

std::optional<std::vector<float>> PlayerPrefsExtend::GetFloatArray(std::string_view key) {
  return read<float>(key, parse_float, "a number");
}

std::optional<std::vector<float>> PlayerPrefsExtend::GetFloatArray(std::string_view key,
                                                                   float defaultValue,
                                                                   int defaultSize) {
  if (!store_.has(key)) return std::vector<float>(std::max(defaultSize, 0), defaultValue);
  return GetFloatArray(key);
}

bool PlayerPrefsExtend::SetBoolArray(std::string_view key, const std::vector<bool>& boolArray) {
  std::vector<std::string> pieces;
  for (bool v : boolArray) pieces.push_back(v ? "True" : "False");
  return write(key, pieces, '|');
}

std::optional<std::vector<bool>> PlayerPrefsExtend::GetBoolArray(std::string_view key) {
  return read<bool>(key, parse_truth, "True or False");
}

std::optional<std::vector<bool>> PlayerPrefsExtend::GetBoolArray(std::string_view key,
                                                                 bool defaultValue,
                                                                 int defaultSize) {
  if (!store_.has(key)) return std::vector<bool>(std::max(defaultSize, 0), defaultValue);
  return GetBoolArray(key);
}

// Stored in the order x, y, z, which GetVector3 relies on.
bool PlayerPrefsExtend::SetVector3(std::string_view key, eng::Vec3 vector) {
  const float xyz[3] = {vector.x, vector.y, vector.z};
  return SetFloatArray(key, xyz);
}

std::optional<eng::Vec3> PlayerPrefsExtend::GetVector3(std::string_view key) {
  auto xyz = GetFloatArray(key);
  if (!xyz) return std::nullopt;
  // This also covers an absent key, which arrives as an empty array; numbers after the third are
  // ignored.
  if (xyz->size() < 3) return eng::Vec3(0);
  return eng::Vec3((*xyz)[0], (*xyz)[1], (*xyz)[2]);
}

bool PlayerPrefsExtend::SetStringArray(std::string_view key, char separator,
                                       std::span<const std::string> stringArray) {
  // The braces build a vector from the iterator pair, copying the strings, because write takes a
  // vector.
  return write(key, {stringArray.begin(), stringArray.end()}, separator);
}

std::vector<std::string> PlayerPrefsExtend::GetStringArray(std::string_view key, char separator) {
  // Absent gives no elements, while a stored empty text gives one empty string.
  if (!store_.has(key)) return {};
  return split(store_.get_text(key), separator);
}

std::vector<std::string> PlayerPrefsExtend::GetStringArray(std::string_view key, char separator,
                                                           std::string_view defaultValue,
                                                           int defaultSize) {
  if (!store_.has(key))
    return std::vector<std::string>(std::max(defaultSize, 0), std::string(defaultValue));
  return GetStringArray(key, separator);
}

}  // namespace hub
