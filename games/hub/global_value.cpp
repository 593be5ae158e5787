/*
 * Gives typed access to the hub's saved values and keeps the working copies of the record array
 * and two draw times. Plain numbers go straight to the store on each call. The array and the times
 * live in a world state object: a Load or Read call fills them from the store, callers change them
 * through references, and only a Save or Refresh call writes them back. Stored text is parsed
 * defensively, so a damaged save gives zeros or keeps the old time instead of failing.
 */
#include "games/hub/global_value.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "engine/core/world.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "games/hub/keys.h"
#include "games/hub/player_prefs_extend.h"
#include "games/hub/text_parse.h"

namespace hub {

namespace {

// The parsers check only shape, so ranges are checked here. `d.ok()` knows month lengths and leap
// years: February 30 fails, and February 29 passes only in a leap year.
bool valid(const LocalDateTime& t) {
  using namespace std::chrono;
  year_month_day d{year{t.year}, month{unsigned(t.month)}, day{unsigned(t.day)}};
  return t.year >= 1 && t.year <= 9999 && d.ok() && t.hour >= 0 && t.hour < 24 && t.minute >= 0 &&
         t.minute < 60 && t.second >= 0 && t.second < 60;
}

// Reads digits up to `max` of them; advances `s`.
std::optional<int> number(std::string_view& s, size_t min, size_t max) {
  // Takes at most `max` digits and leaves the rest for the next call: with limits 4 and 4,
  // "2024-05" gives 2024 and leaves "-05". With fewer than `min` digits nothing is consumed.
  size_t n = 0;
  while (n < s.size() && n < max && s[n] >= '0' && s[n] <= '9') ++n;
  if (n < min) return std::nullopt;
  auto v = parse_int32(s.substr(0, n));
  s.remove_prefix(n);
  return v;
}

// Consumes `c` only on a match, so a failed attempt can be followed by another, as with 'T' or a
// space in parse_iso.
bool take(std::string_view& s, char c) {
  if (s.empty() || s[0] != c) return false;
  s.remove_prefix(1);
  return true;
}

std::optional<LocalDateTime> parse_iso(std::string_view s) {
  LocalDateTime t;
  auto y = number(s, 4, 4);
  if (!y || !take(s, '-')) return std::nullopt;
  auto mo = number(s, 2, 2);
  if (!mo || !take(s, '-')) return std::nullopt;
  auto d = number(s, 2, 2);
  if (!d || !(take(s, 'T') || take(s, ' '))) return std::nullopt;
  auto h = number(s, 2, 2);
  if (!h || !take(s, ':')) return std::nullopt;
  auto mi = number(s, 2, 2);
  if (!mi || !take(s, ':')) return std::nullopt;
  auto se = number(s, 2, 2);
  // Text left over, such as fractions of a second or a zone, makes the whole parse fail.
  if (!se || !s.empty()) return std::nullopt;
  t = {*y, *mo, *d, *h, *mi, *se};
  return t;
}

// The general form older saves may hold: M/d/yyyy H:mm:ss, or h:mm:ss AM/PM.
std::optional<LocalDateTime> parse_general(std::string_view s) {
  auto mo = number(s, 1, 2);
  if (!mo || !take(s, '/')) return std::nullopt;
  auto d = number(s, 1, 2);
  if (!d || !take(s, '/')) return std::nullopt;
  auto y = number(s, 4, 4);
  if (!y || !take(s, ' ')) return std::nullopt;
  auto h = number(s, 1, 2);
  if (!h || !take(s, ':')) return std::nullopt;
  auto mi = number(s, 2, 2);
  if (!mi || !take(s, ':')) return std::nullopt;
  auto se = number(s, 2, 2);
  if (!se) return std::nullopt;
  int hour = *h;
  // With no suffix the hour is read as 24-hour time and its range is left to `valid`.
  if (!s.empty()) {
    if (s != " AM" && s != " PM") return std::nullopt;
    if (hour < 1 || hour > 12) return std::nullopt;
    // 12 counts as 0 before the half-day is added: 12 AM becomes 0, 12 PM 12 and 3 PM 15.
    hour = hour % 12 + (s == " PM" ? 12 : 0);
  }
  return LocalDateTime{*y, *mo, *d, hour, *mi, *se};
}

LocalDateTime system_now() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  // `tm` counts years from 1900 and months from 0, hence the two additions.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

// Fixed widths with leading zeros, the form parse_iso reads back; 5 March 2024, 07:08:09 becomes
// 2024-03-05T07:08:09.
std::string format_date_time(const LocalDateTime& t) {
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour,
                     t.minute, t.second);
}

std::optional<LocalDateTime> parse_date_time(std::string_view text) {
  auto t = parse_iso(text);
  if (!t) t = parse_general(text);
  if (!t || !valid(*t)) return std::nullopt;
  return t;
}

// Goes through a day count so that month and year ends roll over: 2024-03-01 becomes 2024-02-29.
// The time of day is kept; the date must be a valid one.
LocalDateTime minus_one_day(LocalDateTime t) {
  using namespace std::chrono;
  sys_days d = year_month_day{year{t.year}, month{unsigned(t.month)}, day{unsigned(t.day)}};
  year_month_day e{d - days{1}};
  t.year = int(e.year());
  t.month = int(unsigned(e.month()));
  t.day = int(unsigned(e.day()));
  return t;
}

// Holds only references into the world, so it must not outlive it; objects made for the same world
// share the same array and times.
GlobalValue::GlobalValue(eng::World& w)
    : world_(w), store_(eng::store(w)), state_(w.state<GlobalValueState>()) {}

// Despite being const, the first read of a missing key writes the fallback to the store, so the
// key exists from then on.
int32_t GlobalValue::get_or_store(std::string_view key, int32_t fallback) const {
  if (!store_.has(key)) store_.set_int(key, fallback);
  return store_.get_int(key, fallback);
}

int32_t GlobalValue::Coin() const {
  return store_.get_int(keys::Coin);
}
void GlobalValue::set_Coin(int32_t v) {
  store_.set_int(keys::Coin, v);
}
int32_t GlobalValue::add_Coin(int32_t amount) {
  // Added in 64 bits and then clamped, so 2147483647 + 5 stays 2147483647 instead of overflowing.
  // A negative amount can take the balance below zero.
  int64_t sum = std::clamp<int64_t>(int64_t(Coin()) + amount, INT32_MIN, INT32_MAX);
  set_Coin(static_cast<int32_t>(sum));
  return static_cast<int32_t>(sum);
}
int32_t GlobalValue::SevenDayValue() const {
  return store_.get_int(keys::sevenDayValue);
}
void GlobalValue::set_SevenDayValue(int32_t v) {
  store_.set_int(keys::sevenDayValue, v);
}
int32_t GlobalValue::Apple() const {
  return store_.get_int(keys::apple);
}
void GlobalValue::set_Apple(int32_t v) {
  store_.set_int(keys::apple, v);
}
int32_t GlobalValue::VideoAppear() const {
  return get_or_store(keys::videoAppear, 0);
}
void GlobalValue::set_VideoAppear(int32_t v) {
  store_.set_int(keys::videoAppear, v);
}
int32_t GlobalValue::UITpyeAppear() const {
  // Starts at 1 when nothing is stored, unlike the two neighbouring flags, which start at 0.
  return get_or_store(keys::uiTpyeAppear, 1);
}
void GlobalValue::set_UITpyeAppear(int32_t v) {
  store_.set_int(keys::uiTpyeAppear, v);
}
int32_t GlobalValue::CommentAppear() const {
  return get_or_store(keys::commentAppear, 0);
}
void GlobalValue::set_CommentAppear(int32_t v) {
  store_.set_int(keys::commentAppear, v);
}
bool GlobalValue::AllSoundPlay() const {
  return store_.get_int(keys::allSoundPlay) == 1;
}
// The sense is inverted from the name: `off` = true stores 1, and the getter returns true for a
// stored 1.
void GlobalValue::set_AllSoundPlay(bool off) {
  store_.set_int(keys::allSoundPlay, off ? 1 : 0);
}
int32_t GlobalValue::GetShowAdsLevel() const {
  return store_.get_int(keys::getShowAdsLevel);
}
void GlobalValue::set_GetShowAdsLevel(int32_t v) {
  store_.set_int(keys::getShowAdsLevel, v);
}

// Hands out the shared array itself; changes stay in memory until SaveTheRecordNumber.
std::array<int32_t, 10>& GlobalValue::TheRecordNumber() {
  return state_.TheRecordNumber;
}

void GlobalValue::LoadTheRecordNumber() {
  auto& out = state_.TheRecordNumber;
  // Zeroed first, so a missing key or a missing piece reads as 0 and no earlier values remain.
  out.fill(0);
  if (!store_.has(keys::TheRecordNumber)) return;
  // Read piece by piece so one bad piece costs only itself: the bridge's
  // start-up and the hub's lock check must run whatever the save holds.
  auto pieces = split(store_.get_text(keys::TheRecordNumber), '|');
  // A value stored under another type counts as no pieces at all: every element stays 0 and the
  // warning is logged.
  if (store_.type_of(keys::TheRecordNumber) != eng::ValueType::text) pieces.clear();
  // A wrong count only marks damage; the pieces that fit are still read. "5|x|7" gives 5, 0, 7 and
  // seven zeros, plus a warning.
  bool damaged = pieces.size() != out.size();
  for (size_t i = 0; i < pieces.size() && i < out.size(); ++i) {
    auto v = parse_int32(pieces[i]);
    if (v) out[i] = *v;
    damaged |= !v;
  }
  if (damaged)
    world_.log().warn("stored TheRecordNumber \"{}\" is damaged; unreadable elements read 0",
                      store_.get_text(keys::TheRecordNumber));
}

void GlobalValue::SaveTheRecordNumber() {
  PlayerPrefsExtend(store_, world_.log())
      .SetIntArray(keys::TheRecordNumber, state_.TheRecordNumber);
}

LocalDateTime& GlobalValue::LastChoujiangTime() {
  return state_.LastChoujiangTime;
}
LocalDateTime& GlobalValue::LastAutoOpenChoujiangTime() {
  return state_.LastAutoOpenChoujiangTime;
}

LocalDateTime GlobalValue::now() const {
  // A clock set in the state takes the place of the system's local time.
  return state_.now ? state_.now() : system_now();
}

// Three outcomes: a readable date replaces `field`; empty text sets it to one day ago and stores
// that; unreadable text changes neither the field nor the store. With no stored time at
// 2024-05-01T08:00:00, both become 2024-04-30T08:00:00.
void GlobalValue::read_time(std::string_view key, LocalDateTime& field) {
  std::string text = store_.get_text(key);
  if (text.empty()) {
    field = minus_one_day(now());
    store_.set_text(key, format_date_time(field));
    return;
  }
  if (auto t = parse_date_time(text))
    field = *t;
  else
    world_.log().debug("stored {} \"{}\" is not a date; kept the old value", key, text);
}

void GlobalValue::ReadLastChoujiangTime() {
  read_time(keys::LastChoujiangTime, state_.LastChoujiangTime);
}
// Writes the time in memory to the store, so a new time must be set through the reference before
// this call.
void GlobalValue::RefreshLastChoujiangTime() {
  store_.set_text(keys::LastChoujiangTime, format_date_time(state_.LastChoujiangTime));
}
void GlobalValue::ReadLastAutoOpenChoujiangTime() {
  read_time(keys::LastAutoOpenChoujiangTime, state_.LastAutoOpenChoujiangTime);
}
void GlobalValue::RefreshLastAutoOpenChoujiangTime() {
  store_.set_text(keys::LastAutoOpenChoujiangTime,
                  format_date_time(state_.LastAutoOpenChoujiangTime));
}

}  // namespace hub
