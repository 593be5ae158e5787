// Name tags: text controls of a screen overlay that follow a player object,
// and the name holders on the followed objects where the games' scoreboards
// read the names. Each tag sits on a node with a RectLayout and a Text;
// `TrackObject` and `Offset` (world units, added to the followed position)
// come from the scene. Tags move after all movement of a frame; the overlay
// draws them where the last layout put them.
//
//   Node& tag = world.create("BotTag", &canvas);
//   tag.add<eng::RectLayout>();
//   tag.add<eng::Text>();
//   tag.add<hub::TrackSceneObject>(hub::TrackSceneObject::Def{.TrackObject = &bot,
//                                                             .Offset = {0, 2, 0}});
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {
class Node;
class Text;
}  // namespace eng

namespace hub {

// ---- holders on the followed side -----------------------------------------

/// Toy arena: the display name of a contestant.
class NamePosition : public eng::Component {
 public:
  std::string name;
};
/// Tail arena.
class GWBNamePosition : public eng::Component {
 public:
  std::string name;
};
/// Throw arena: an opponent's name, set by its tag 1 s after the tag exists.
class GetThisName : public eng::Component {
 public:
  std::string ThisName = "aaaaaaaaaa";
};
/// Knockout arena: holds the name and keeps itself at the height of the
/// box collider of its sibling "OnActorArrow".
class FSNamePostion : public eng::Component {
 public:
  std::string name;
  eng::Ref<eng::Node> OnActorArrow;  ///< found when the scene starts
  void on_start() override;
  void on_after_frame() override;
};

// ---- tags -----------------------------------------------------------------

/// What every tag shares: whom it follows and how it is placed.
class NameTagBase : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::Node> TrackObject;
    eng::Vec3 Offset{0};
  };
  explicit NameTagBase(Def def) : TrackObject(def.TrackObject), Offset(def.Offset) {}

  eng::Ref<eng::Node> TrackObject;
  eng::Vec3 Offset{0};

  /// The tag's own text control.
  eng::Text* name_text() const;

 protected:
  /// Puts the tag's centre on the main camera's screen point of `world_point`.
  /// A point that does not project leaves the tag where it is, or with
  /// `hide` puts it far off screen.
  void place_at(eng::Vec3 world_point, bool hide = false);
};

/// Toy arena (holder `NamePosition`) and tail arena (holder `GWBNamePosition`):
/// a bot name drawn at start, or the stored player name on the tag named
/// "OurPlayerName"; off screen while the followed object is inactive, frozen
/// once it is gone.
template <class Holder>
class FollowingNameTag : public NameTagBase {
 public:
  using NameTagBase::NameTagBase;
  std::string TheNameTodisplay;

  void on_start() override;
  void on_after_frame() override;

 protected:
  virtual std::string_view player_key() const = 0;
};

class TrackSceneObject final : public FollowingNameTag<NamePosition> {
 public:
  using FollowingNameTag::FollowingNameTag;

 protected:
  std::string_view player_key() const override;
};

class GWBTrackSceneObject final : public FollowingNameTag<GWBNamePosition> {
 public:
  using FollowingNameTag::FollowingNameTag;

 protected:
  std::string_view player_key() const override;
};

/// Snowball arena: follows and renames the followed object to its text.
class KTrackSceneObject final : public NameTagBase {
 public:
  using NameTagBase::NameTagBase;
  void on_after_frame() override;
};

/// Knockout arena: follows and copies its text into `FSNamePostion.name`.
class FSTrackSceneObject final : public NameTagBase {
 public:
  using NameTagBase::NameTagBase;
  void on_after_frame() override;
};

/// Throw arena. The player's tag (named "OurPlayerName") starts following the
/// last node tagged "OurPlayerNameHandler" after 0.5 s; a bot's tag hands its
/// text to the bot's `GetThisName` after 1 s. The tag goes when the followed
/// object's parent is deactivated.
class PDTrackSceneObject final : public NameTagBase {
 public:
  using NameTagBase::NameTagBase;
  void on_create() override;
  void on_after_frame() override;
};

// ---- texts beside the tags --------------------------------------------------

/// Shows `TheNameTodisplay` while the tag beside it follows something, and
/// nothing once the followed object is gone.
class BotNameText : public eng::Component {
 public:
  std::string TheNameTodisplay;
  void on_frame(float dt) override;
};

/// Snowball arena: a name drawn from "OurListOfNames" at start.
class KGenerateNameForTopBoth final : public BotNameText {
 public:
  void on_start() override;
};
/// Throw arena: the same draw.
class GenerateName final : public BotNameText {
 public:
  void on_start() override;
};
/// Knockout arena: a name of the spaced list, kept in `nameGroup`.
class GenerateNameForTopBoth final : public BotNameText {
 public:
  std::vector<std::string> nameGroup;
  void on_start() override;
};

/// A text control that shows a stored player name every frame.
class StoredNameText : public eng::Component {
 public:
  void on_frame(float dt) override;

 protected:
  virtual std::string_view key() const = 0;
  virtual std::string_view fallback() const = 0;
};
/// "PDName", "外星狗" when absent (throw arena; also `CurrentName`).
class OurPlayerName final : public StoredNameText {
 protected:
  std::string_view key() const override;
  std::string_view fallback() const override { return "外星狗"; }
};
class CurrentName final : public StoredNameText {
 protected:
  std::string_view key() const override;
  std::string_view fallback() const override { return "外星狗"; }
};
/// "FSName", "小天才" when absent (knockout arena).
class FSOurPlayerName final : public StoredNameText {
 protected:
  std::string_view key() const override;
  std::string_view fallback() const override { return "小天才"; }
};
/// "SixName", "帅帅的我" when absent (snowball arena).
class PlayerNameTexting final : public StoredNameText {
 protected:
  std::string_view key() const override;
  std::string_view fallback() const override { return "帅帅的我"; }
};

}  // namespace hub
