/*
 * Fills the podium once and keeps its captions current. At the start each stored avatar text is
 * turned into a model template by model_for, and the model it makes is renamed after its place;
 * second and third are then moved and turned. The label components keep nothing themselves: they
 * read the store again every frame and write the result to the text on their own node.
 */
#include "games/throw/podium.h"

#include <array>
#include <string>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/ui/graphics.h"
#include "games/hub/keys.h"
#include "games/throw/models.h"

namespace throw_arena {

namespace {

namespace keys = hub::keys;

// Second and third stand turned to the camera, as the player does.
constexpr float turned = 180;

void show(eng::Node& n, std::string text) {
  if (auto* t = n.get<eng::Text>()) t->set_text(std::move(text));
}

}  // namespace

const ModelTemplate* PaudiamInstantiation::model_for(std::string_view avatar) const {
  // In the order of the character numbers, so number n sits at n - 1: "Chr_v003Avatar" gives 3 and
  // picks the entry at index 2.
  const std::array<const ModelTemplate*, character_count> all = {&Chr_v001Avatar, &Chr_v002Avatar,
                                                                 &Chr_v003Avatar, &Chr_v004Avatar,
                                                                 &Chr_v005Avatar, &Chr_v006Avatar};
  const int n = character_of_avatar(avatar);
  // Null both for a text that names no character and for a slot that was not filled, since calling
  // an empty std::function throws.
  if (n == 0 || !*all[size_t(n - 1)]) return nullptr;
  return all[size_t(n - 1)];
}

void PaudiamInstantiation::on_start() {
  eng::Store& s = eng::store(world());
  struct Place {
    std::string_view key;
    const char* name;
    bool moved;
    eng::Vec3 at;
  };
  const std::array<Place, 3> places = {{
      {keys::OurPlayerAvatar, "FirstPlace", false, {}},
      {keys::SecondPlaceAvatar, "SecondPlace", true, second_place},
      {keys::ThirdPlaceAvatar, "ThirdPlace", true, third_place},
  }};
  for (const Place& p : places) {
    const std::string avatar = s.get_text(p.key);
    const ModelTemplate* make = model_for(avatar);
    if (!make) {
      // An empty or unknown avatar leaves its place empty; the others fill.
      world().log().debug("podium: {} names no model ({}); {} stays empty", p.key, avatar, p.name);
      continue;
    }
    eng::Node& model = (*make)(world());
    model.set_name(p.name);
    // The player's model keeps the placement its template gave it.
    if (p.moved) {
      model.set_position(p.at);
      model.set_euler({0, turned, 0});
    }
  }
}

void NameOfNumberOneWinner::on_frame(float) {
  show(node(), "1. " + eng::store(world()).get_text(keys::PDName, "外星狗"));
}
void NameOfNumberTwoWinner::on_frame(float) {
  show(node(), "2. " + eng::store(world()).get_text(keys::secondplace));
}
void NameOfNumberThreeWinner::on_frame(float) {
  show(node(), "3. " + eng::store(world()).get_text(keys::thirdplace));
}

}  // namespace throw_arena
