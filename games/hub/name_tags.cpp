/*
 * Places name tags over the objects they follow and carries names between tags, stored values and
 * the followed objects. A name is drawn or read from the store into a text control; each frame,
 * after movement, the tag projects its target's position plus `Offset` through the main camera.
 * The target gets the name once at start, every frame, or after a real-time wait, depending on the
 * kind of tag. `TrackObject` is an `eng::Ref` that reads as null once its node is gone, so each
 * use checks it first.
 */
#include "games/hub/name_tags.h"

#include <cmath>

#include "engine/core/camera.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/physics3d/physics3d.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"
#include "games/hub/keys.h"
#include "games/hub/names.h"

namespace hub {

namespace {
// Where a tag of an inactive player waits: far beyond any screen.
constexpr eng::Vec3 off_screen_point{10000, 0, 0};
// Used instead when that point does not project (it lies on or behind the
// camera's plane, as with a camera at the world's origin).
constexpr eng::Vec2 off_screen_pixels{-100000, -100000};
constexpr double player_handler_wait = 0.5;  // real seconds
constexpr double bot_name_wait = 1.0;        // real seconds
}  // namespace

// ---- holders ----------------------------------------------------------------

void FSNamePostion::on_start() {
  if (eng::Node* parent = node().parent()) OnActorArrow = parent->find("OnActorArrow");
}

void FSNamePostion::on_after_frame() {
  eng::Node* arrow = OnActorArrow.get();
  auto* box = arrow ? arrow->get<eng::Collider>() : nullptr;
  if (!box) return;
  // The height of the box's world-space bounds.
  const auto& d = box->def();
  const eng::Mat4& m = arrow->world_matrix();
  // The range starts inverted, so the first corner sets both ends. An unrotated, unscaled box 3
  // high centred at y = 1 spans -0.5 to 2.5, which gives a height of 3; where the arrow stands
  // cancels out.
  float lo = 1e30f, hi = -1e30f;
  for (int i = 0; i < 8; ++i) {
    // Each bit of `i` picks the sign on one axis: 5 is binary 101, so the corner is +x, -y, +z.
    // All eight are needed because a rotated arrow can have its highest point at any of them.
    eng::Vec3 corner =
        d.centre + d.size * 0.5f * eng::Vec3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1);
    float y = (m * eng::Vec4(corner, 1)).y;
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  }
  eng::Vec3 p = node().position();
  node().set_position({p.x, hi - lo, p.z});
}

// ---- tags ---------------------------------------------------------------------

eng::Text* NameTagBase::name_text() const {
  return node().get<eng::Text>();
}

void NameTagBase::place_at(eng::Vec3 world_point, bool hide) {
  eng::Camera* cam = eng::Camera::main(world());
  auto* rect = node().get<eng::RectLayout>();
  if (!cam || !rect) return;
  eng::Vec3 s = cam->world_to_screen(world_point);
  // A point on or behind the camera's plane gives no usable pixel, so a positive depth is required
  // besides finite coordinates.
  bool projects = std::isfinite(s.x) && std::isfinite(s.y) && s.z > 0;
  if (projects)
    rect->set_screen_centre({s.x, s.y});
  else if (hide)
    rect->set_screen_centre(off_screen_pixels);
}

template <class Holder>
void FollowingNameTag<Holder>::on_start() {
  // The draw happens for the player's tag too, so there `TheNameTodisplay` holds a drawn name that
  // differs from the text shown.
  TheNameTodisplay = draw_bot_name(world());
  std::string shown = node().name() == "OurPlayerName" ? eng::store(world()).get_text(player_key())
                                                       : TheNameTodisplay;
  if (eng::Text* t = name_text()) t->set_text(shown);
  // The holder is written once, here. A target assigned after the start is followed but gets no
  // name from this tag.
  if (eng::Node* target = TrackObject.get())
    if (auto* holder = target->get<Holder>()) holder->name = shown;
}

template <class Holder>
void FollowingNameTag<Holder>::on_after_frame() {
  eng::Node* target = TrackObject.get();
  if (!target) return;
  if (target->active())
    place_at(target->position() + Offset);
  else
    place_at(off_screen_point, true);
}

// The member functions are defined in this source file, so each holder type used elsewhere needs
// its instantiation here to link.
template class FollowingNameTag<NamePosition>;
template class FollowingNameTag<GWBNamePosition>;

std::string_view TrackSceneObject::player_key() const {
  return keys::MNName;
}
std::string_view GWBTrackSceneObject::player_key() const {
  return keys::GWBName;
}

void KTrackSceneObject::on_after_frame() {
  eng::Node* target = TrackObject.get();
  if (!target) return;
  place_at(target->position() + Offset);
  // Repeated every frame, so a name that changes in the text beside this tag reaches the target as
  // well.
  if (eng::Text* t = name_text()) target->set_name(t->text());
}

void FSTrackSceneObject::on_after_frame() {
  eng::Node* target = TrackObject.get();
  if (!target) return;
  place_at(target->position() + Offset);
  if (eng::Text* t = name_text())
    if (auto* holder = target->get<FSNamePostion>()) holder->name = t->text();
}

void PDTrackSceneObject::on_create() {
  if (node().name() == "OurPlayerName") {
    // `self` is a parameter rather than a capture: the coroutine keeps its parameters across the
    // wait, while the lambda object itself is gone by the end of this statement.
    start_routine("follow player", [](PDTrackSceneObject& self) -> eng::Routine {
      co_await eng::wait_real(player_handler_wait);
      auto handlers = self.world().find_all_with_tag("OurPlayerNameHandler");
      if (handlers.empty())
        self.world().log().debug("no OurPlayerNameHandler to follow; the player's tag stays");
      else
        self.TrackObject = handlers.back();
    }(*this));
  }
  // Checked at creation, so a tag that has no target yet never starts this routine. A target
  // without a parent counts as a bot.
  eng::Node* target = TrackObject.get();
  if (target && !(target->parent() && target->parent()->tag() == "Player")) {
    start_routine("name bot", [](PDTrackSceneObject& self) -> eng::Routine {
      co_await eng::wait_real(bot_name_wait);
      // Target and text are looked up after the wait, since either may have gone or changed during
      // that second.
      eng::Node* bot = self.TrackObject.get();
      eng::Text* t = self.name_text();
      if (bot && t)
        if (auto* holder = bot->get<GetThisName>()) holder->ThisName = t->text();
    }(*this));
  }
}

void PDTrackSceneObject::on_after_frame() {
  eng::Node* target = TrackObject.get();
  if (!target) return;
  place_at(target->position() + Offset);
  // A target without a parent never removes its tag this way.
  if (eng::Node* parent = target->parent(); parent && !parent->active()) node().destroy();
}

// ---- texts ------------------------------------------------------------------

void BotNameText::on_frame(float) {
  // Looked up by the base class, so this text works beside any kind of tag.
  auto* tag = node().get<NameTagBase>();
  eng::Text* t = tag ? tag->name_text() : nullptr;
  if (!t) return;
  t->set_text(tag->TrackObject ? TheNameTodisplay : std::string());
}

void KGenerateNameForTopBoth::on_start() {
  TheNameTodisplay = draw_bot_name(world());
}
void GenerateName::on_start() {
  TheNameTodisplay = draw_bot_name(world());
}
void GenerateNameForTopBoth::on_start() {
  auto list = spaced_name_list();
  nameGroup.assign(list.begin(), list.end());
  TheNameTodisplay = nameGroup[size_t(world().random().range(0, int(nameGroup.size())))];
}

void StoredNameText::on_frame(float) {
  // Read from the store each frame, so a new name shows without restarting the scene.
  if (auto* t = node().get<eng::Text>())
    t->set_text(eng::store(world()).get_text(key(), fallback()));
}

std::string_view OurPlayerName::key() const {
  return keys::PDName;
}
std::string_view CurrentName::key() const {
  return keys::PDName;
}
std::string_view FSOurPlayerName::key() const {
  return keys::FSName;
}
std::string_view PlayerNameTexting::key() const {
  return keys::SixName;
}

}  // namespace hub
