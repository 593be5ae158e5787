// Stored arrays and date texts come from a save file that may be old,
// damaged or edited by hand. The first byte picks the reader, the rest is
// the stored text. Readers give a value or nothing; the record array is
// always ten elements; a date that reads is written back in the one form
// and reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/log.h"
#include "engine/core/world.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "fuzz/check.h"
#include "games/hub/global_value.h"
#include "games/hub/keys.h"
#include "games/hub/player_prefs_extend.h"

namespace {

eng::World& world() {
  static eng::World* w = [] {
    auto* made = new eng::World(1);
    made->log().silence();
    eng::StoreSystem::install(*made, {});
    hub::GlobalValueState& s = made->state<hub::GlobalValueState>();
    s.now = [] { return hub::LocalDateTime{2026, 3, 1, 0, 0, 0}; };
    return made;
  }();
  return *w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  eng::World& w = world();
  w.log().clear();
  eng::Store& store = eng::store(w);
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  hub::PlayerPrefsExtend prefs(w);
  hub::GlobalValue g(w);
  store.set_text("a", text);
  switch (data[0] % 8) {
    case 0:
      (void)prefs.GetIntArray("a", 0, 10);
      break;
    case 1:
      (void)prefs.GetFloatArray("a");
      break;
    case 2:
      (void)prefs.GetBoolArray("a", false, 3);
      break;
    case 3:
      (void)prefs.GetVector3("a");
      break;
    case 4:
      FUZZ_CHECK(!prefs.GetStringArray("a", text.empty() ? '\n' : text[0]).empty());
      break;
    case 5:
      store.set_text(hub::keys::TheRecordNumber, text);
      g.LoadTheRecordNumber();
      FUZZ_CHECK(g.TheRecordNumber().size() == 10);
      break;
    case 6:
      store.set_text(hub::keys::LastChoujiangTime, text);
      g.ReadLastChoujiangTime();
      g.RefreshLastChoujiangTime();
      break;
    case 7:
      if (auto t = hub::parse_date_time(text)) {
        FUZZ_CHECK(hub::parse_date_time(hub::format_date_time(*t)) == *t);
        (void)hub::minus_one_day(*t);
      }
      break;
  }
  store.remove_all();
  return 0;
}
