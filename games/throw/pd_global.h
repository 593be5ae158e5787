// A throw-arena stage's flow. `PDGlobal` (on "Main Camera") counts the
// opponents that have fallen; `WCameraFollow` beside it places the player's
// character, counts the opponents 0.8 s after the start, follows the player
// and loads the podium "Paudium" once every counted opponent has fallen
// while the player stands. The labels `KillTexting` and `WinnerText` read
// them every frame.
//
// The opponents counted are those present at the count plus those that
// fell before it, so an early fall neither ends the stage too soon nor
// keeps it from ending.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "games/arena/follow_camera.h"

namespace eng {
class Node;
class World;
}  // namespace eng

namespace throw_arena {

/// The stages, "s1" .. "s6", and the podium.
inline constexpr int stage_count = 6;
inline constexpr const char* Paudium = "Paudium";
/// "s" + n.
std::string stage_scene(int n);

/// `PDGlobal`'s static field; it survives scene loads.
struct PDGlobalStatics {
  int32_t KillsNumber = 0;  ///< opponents fallen on this stage
};

class PDGlobal final : public eng::Component {
 public:
  static PDGlobalStatics& statics(eng::World& w);
  /// The stage starts: no opponent has fallen; 60 frames a second.
  void on_create() override;
  /// Adds KillsNumber.
  void state_fields(eng::StateFields& out) const override;
};

/// Makes the player's character at its own placement and returns its root.
using CharacterTemplate = std::function<eng::Node&(eng::World&)>;

/// The camera's static targets `newxoffset`, `newyoffset`, `newzoffset`.
struct WCameraFollowStatics : arena::OffsetTargets {};

class WCameraFollow final : public arena::FollowCamera {
 public:
  static constexpr double count_delay = 0.8;  ///< real seconds
  static constexpr float growth_notice_scale = 1.2f;
  static constexpr float growth_notice_shrink = 0.8f;

  struct Def {
    eng::Vec3 offset{0, 12, -10.5f};  ///< x and z from the player; y is the height
    float smoothness = 0.05f;
    /// The six characters, for "CurrentChar" 1 .. 6.
    std::array<CharacterTemplate, 6> characters;
    eng::Ref<eng::Node> Continuebutton;  ///< the panel a fallen player sees
    eng::Ref<eng::Node> SizeUp;          ///< the growth notice (an image)
    /// The static targets the offsets grow towards (statics(world)).
    WCameraFollowStatics* targets = nullptr;
  };
  explicit WCameraFollow(Def d);

  int32_t PlayersAmount = 0;
  bool StartLookingForGameEnd = false;
  CharacterTemplate char1, char2, char3, char4, char5, char6;
  eng::Ref<eng::Node> Continuebutton;
  eng::Ref<eng::Node> SizeUp;

  static WCameraFollowStatics& statics(eng::World& w);
  /// The follow camera of the stage on screen, or null.
  static WCameraFollow* find(eng::World& w);

  /// The growth notice: swells and shows, and 2 s later shrinks and fades.
  void DoSize();
  /// Counted, and every counted opponent has fallen.
  bool all_fallen() const;
  /// The player's root as placed at the start (null when none was).
  eng::Node* player() const { return player_.get(); }

  void on_create() override;
  void on_physics_step(float step) override;
  /// Adds PlayersAmount and StartLookingForGameEnd.
  void state_fields(eng::StateFields& out) const override;

 private:
  const CharacterTemplate* template_for(int n) const;
  eng::Routine count_opponents();
  eng::Ref<eng::Node> player_;
  bool podium_asked_ = false;
};

/// "淘汰 : " and the fallen opponents, every frame.
class KillTexting final : public eng::Component {
 public:
  void on_frame(float dt) override;
};

/// The continue panel's result: "[name] 赢了比赛 !" once every counted
/// opponent has fallen, "[name] 被淘汰了" otherwise.
class WinnerText final : public eng::Component {
 public:
  void gotomainmenu();
  void on_frame(float dt) override;
};

/// Loads one of the six stages, drawn uniformly.
void start_random_stage(eng::World& w);

}  // namespace throw_arena
