// GlobalValue: named properties over the hub's stored values, and the few
// values the hub keeps in memory across scene loads (the record array and
// the lottery times). Every get reads the store and every set writes it at
// once; the keys are those of keys.h.
//
//   hub::GlobalValue g(world);
//   if (g.VideoAppear() == 1) show_video_button();
//   g.add_Coin(500);
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace eng {
class World;
class Store;
}  // namespace eng

namespace hub {

/// A wall-clock date and time in local time, to the second.
struct LocalDateTime {
  int year = 1, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0;
  friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

/// "2026-12-23T04:48:39": the one form the lottery times are written in.
std::string format_date_time(const LocalDateTime& t);
/// Reads that form (also with a blank for the "T"), and the older
/// "12/23/2026 4:48:39 PM" form with or without AM/PM; nullopt for anything
/// else or for a date that does not exist.
std::optional<LocalDateTime> parse_date_time(std::string_view text);
/// The same time one calendar day earlier.
LocalDateTime minus_one_day(LocalDateTime t);

/// What GlobalValue keeps in memory; lives as long as the world.
struct GlobalValueState {
  /// The in-memory copy of the stored "TheRecordNumber"; element 6 is 1 once
  /// the rating has opened game 5. Always ten elements.
  std::array<int32_t, 10> TheRecordNumber{};
  LocalDateTime LastChoujiangTime;
  LocalDateTime LastAutoOpenChoujiangTime;
  /// The local wall clock; tests put a fixed one here.
  std::function<LocalDateTime()> now;
};

class GlobalValue {
 public:
  explicit GlobalValue(eng::World& w);

  int32_t Coin() const;  ///< 0 when absent
  void set_Coin(int32_t v);
  /// Adds `amount` (a grant, or a cost when negative) and stores the sum,
  /// held at the ends of the 32-bit range instead of wrapping; returns it.
  int32_t add_Coin(int32_t amount);
  int32_t SevenDayValue() const;
  void set_SevenDayValue(int32_t v);
  int32_t Apple() const;
  void set_Apple(int32_t v);
  /// 1: the host offers rewarded videos. Stores 0 when absent.
  int32_t VideoAppear() const;
  void set_VideoAppear(int32_t v);
  /// Hub layout, 1 or 2. Stores 1 when absent.
  int32_t UITpyeAppear() const;
  void set_UITpyeAppear(int32_t v);
  /// 1: game 5 waits for a rating. Stores 0 when absent.
  int32_t CommentAppear() const;
  void set_CommentAppear(int32_t v);
  /// True when the player switched all sound off (stored 1).
  bool AllSoundPlay() const;
  void set_AllSoundPlay(bool off);
  int32_t GetShowAdsLevel() const;
  void set_GetShowAdsLevel(int32_t v);

  std::array<int32_t, 10>& TheRecordNumber();
  /// Reloads the record array from the store. A damaged or short stored
  /// array never stops the caller: bad pieces read 0 (logged), missing ones
  /// are 0, extra ones are ignored; the stored text is left as it is.
  void LoadTheRecordNumber();
  /// Stores the record array ("0|0|0|0|0|0|1|0|0|0").
  void SaveTheRecordNumber();

  LocalDateTime& LastChoujiangTime();
  LocalDateTime& LastAutoOpenChoujiangTime();
  /// Empty stored text: the field becomes now minus one day and is stored.
  /// A text that does not parse leaves the field as it was.
  void ReadLastChoujiangTime();
  void RefreshLastChoujiangTime();
  void ReadLastAutoOpenChoujiangTime();
  void RefreshLastAutoOpenChoujiangTime();

 private:
  int32_t get_or_store(std::string_view key, int32_t fallback) const;
  void read_time(std::string_view key, LocalDateTime& field);
  LocalDateTime now() const;

  eng::World& world_;
  eng::Store& store_;
  GlobalValueState& state_;
};

}  // namespace hub
