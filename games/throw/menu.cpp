/*
 * Keeps the menu's state in the store instead of in the components. The arrow handlers write the
 * chosen number there, and the name text and the previews read it back on each frame, so a press
 * needs no notification between them. Leaving goes through the hub's functions or through the
 * random stage draw.
 */
#include "games/throw/menu.h"

#include <string>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/render/views.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "games/hub/global_value.h"
#include "games/hub/hub.h"
#include "games/hub/keys.h"
#include "games/hub/service.h"
#include "games/throw/models.h"
#include "games/throw/pd_global.h"

namespace throw_arena {

namespace {

namespace keys = hub::keys;
constexpr const char* default_name = "外星狗";

int chosen(eng::World& w) {
  return eng::store(w).get_int(keys::CurrentChar, 1);
}

// Switches the drawn parts and leaves the nodes active, walking down the whole subtree.
void set_parts_shown(eng::Node& n, bool shown) {
  if (auto* view = n.get<eng::ShapeView>()) view->set_enabled(shown);
  for (size_t i = 0; i < n.child_count(); ++i) set_parts_shown(*n.child(i), shown);
}

}  // namespace

// ---- PDGetTheName -------------------------------------------------------------------

void PDGetTheName::on_start() {
  if (eng::Node* video = VideoButton.get())
    video->set_active(hub::GlobalValue(world()).VideoAppear() == 1);
}

void PDGetTheName::on_frame(float) {
  if (eng::Text* t = CharacterName.get()) {
    const int c = chosen(world());
    // The range check comes first because look_of reads a stray number as 1: a stored 7 would
    // otherwise show the first character's name.
    t->set_text(c >= 1 && c <= character_count ? look_of(c).name : "");
  }
}

void PDGetTheName::GetInput(std::string_view name) {
  eng::Store& s = eng::store(world());
  const std::string stored =
      name.empty() ? s.get_text(keys::PDName, default_name) : std::string(name);
  s.set_text(keys::PDName, stored);
  if (eng::TextInput* field = Ui.get()) field->set_text("");
  world().log().debug("throw arena: the player's name is {}", stored);
}

void PDGetTheName::RightButtonPlus() {
  const int c = chosen(world());
  // With six characters 5 gives 6, while 6, 8 and 0 fail the test and give 1.
  eng::store(world()).set_int(keys::CurrentChar, c >= 1 && c < OurCharacterNumber ? c + 1 : 1);
}

void PDGetTheName::LeftButtonMinus() {
  const int c = chosen(world());
  eng::store(world()).set_int(keys::CurrentChar,
                              c > 1 && c <= OurCharacterNumber ? c - 1 : OurCharacterNumber);
}

void PDGetTheName::StartButton() {
  start_random_stage(world());
}

void PDGetTheName::VideoReward() {
  if (hub::Service* service = hub::find_service(world()))
    service->CallVideo(menu_video_reason);
  else
    world().log().warn("throw arena menu: no bridge on the camera; no video asked for");
}

void PDGetTheName::gotomainmenu() {
  hub::back_to_throw_menu(world());
}

void PDGetTheName::back_to_hub() {
  // Looked up before the scene change is requested, and destroyed only if go_to_hub reports
  // success, so a player who stays keeps the music.
  eng::Node* audio = world().find("AudioManager");
  if (hub::go_to_hub(world()) && audio) audio->destroy();
}

// ---- previews and labels ------------------------------------------------------------

void PDDisableChar::on_frame(float) {
  eng::Node* parent = node().parent();
  const int shown = parent && parent->name() == std::to_string(chosen(world())) ? 1 : 0;
  // shown_ starts at -1, so the first frame applies either result; later the tree is walked only
  // when the choice changes.
  if (shown == shown_) return;
  shown_ = shown;
  set_parts_shown(node(), shown == 1);
}

void CurrentLevel::on_frame(float) {
  if (auto* t = node().get<eng::Text>())
    t->set_text(std::to_string(eng::store(world()).get_int(keys::OurLevel, 1)));
}

}  // namespace throw_arena
