// PlayerPrefsExtend: arrays kept as one stored text. Integers and floats are
// joined by "|", truth values as "True"/"False", texts by a separator of the
// caller's choosing (a line feed when none is given).
//
// A read whose stored text has a piece that does not convert yields nullopt
// and logs a warning: the caller leaves its step undone, as the games expect
// of a damaged value, and the stored text stays as it was. A key holding a
// number instead of a text counts as such a damaged value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace eng {
class Log;
class Store;
class World;
}  // namespace eng

namespace hub {

class PlayerPrefsExtend {
 public:
  PlayerPrefsExtend(eng::Store& store, eng::Log& log) : store_(store), log_(log) {}
  /// Over the world's store and log.
  explicit PlayerPrefsExtend(eng::World& w);

  /// False, and nothing stored, for an empty array.
  bool SetIntArray(std::string_view key, std::span<const int32_t> intArray);
  /// Absent: empty. A piece that is not a 32-bit decimal integer: nullopt.
  std::optional<std::vector<int32_t>> GetIntArray(std::string_view key);
  /// Present: as above, whatever its length. Absent: `defaultSize` copies of
  /// `defaultValue`, not stored.
  std::optional<std::vector<int32_t>> GetIntArray(std::string_view key, int32_t defaultValue,
                                                  int defaultSize);

  bool SetFloatArray(std::string_view key, std::span<const float> floatArray);
  std::optional<std::vector<float>> GetFloatArray(std::string_view key);
  std::optional<std::vector<float>> GetFloatArray(std::string_view key, float defaultValue,
                                                  int defaultSize);

  bool SetBoolArray(std::string_view key, const std::vector<bool>& boolArray);
  /// Pieces read as "true"/"false" in any letter case.
  std::optional<std::vector<bool>> GetBoolArray(std::string_view key);
  std::optional<std::vector<bool>> GetBoolArray(std::string_view key, bool defaultValue,
                                                int defaultSize);

  bool SetVector3(std::string_view key, eng::Vec3 vector);
  /// The zero vector when fewer than three numbers are stored.
  std::optional<eng::Vec3> GetVector3(std::string_view key);

  /// Joined by `separator`; a text that holds the separator reads back as two.
  bool SetStringArray(std::string_view key, char separator,
                      std::span<const std::string> stringArray);
  bool SetStringArray(std::string_view key, std::span<const std::string> stringArray) {
    return SetStringArray(key, '\n', stringArray);
  }
  /// Absent: empty; present: the text split at every separator.
  std::vector<std::string> GetStringArray(std::string_view key, char separator);
  std::vector<std::string> GetStringArray(std::string_view key) {
    return GetStringArray(key, '\n');
  }
  std::vector<std::string> GetStringArray(std::string_view key, char separator,
                                          std::string_view defaultValue, int defaultSize);
  std::vector<std::string> GetStringArray(std::string_view key, std::string_view defaultValue,
                                          int defaultSize) {
    return GetStringArray(key, '\n', defaultValue, defaultSize);
  }

 private:
  template <class T, class Parse>
  std::optional<std::vector<T>> read(std::string_view key, Parse parse, const char* kind);
  bool write(std::string_view key, const std::vector<std::string>& pieces, char separator);

  eng::Store& store_;
  eng::Log& log_;
};

/// `text` cut at every `separator`; "" gives one empty piece.
std::vector<std::string> split(std::string_view text, char separator);

}  // namespace hub
