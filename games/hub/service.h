// The bridge to the host app: `Service` (hub and most games) and
// `Service_hand` (slap duel), each on the scene's "Main Camera". It forwards
// requests to the host, remembers why a rewarded video or a rating dialog was
// asked for, grants that reason when the host answers "true", and routes the
// exit operation of each menu scene.
//
// Answers arrive as messages by name; only the fixed answer list is
// dispatched, and a text that does not parse strictly is dropped (logged at
// debug level). A reason is granted only while a request for it is pending,
// so an unasked or repeated "true" grants nothing; a "false" leaves the
// request pending for a later answer.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/core/camera.h"
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace eng {
class Node;
}

namespace hub {

/// The static fields of one bridge type; they survive scene loads.
struct BridgeStatics {
  int32_t order_num1 = 99;  ///< the video reason last asked for (99: idle)
  int32_t order_num2 = 99;  ///< the rating reason last asked for (99: idle)
  bool video_pending = false;
  bool rating_pending = false;
  /// Skips the start-up questions to the host.
  bool KestrelEditor = false;
};
struct ServiceStatics : BridgeStatics {};
struct ServiceHandStatics : BridgeStatics {
  int32_t order_num3 = 0;  ///< the last vibration argument
};

/// What both bridges share: requests, value answers and the rating answer.
class Bridge : public eng::Component {
 public:
  int32_t _Coin = 0;  ///< the balance after the last grant

  void CallVideo(int num);
  void CallComment(int num);
  void CallVideoAppeared();
  void CallCommentAppeared();
  void CallUIType();
  void CallShowAdsLevel();
  void CallShowAds();
  void CallShowToast(std::string_view str0);
  void CallInMenu();
  void CallInGame();
  void OpenMoreGame();
  /// Shows "Canvas/Information" when the scene has one.
  void OpenInfo();

  void GetVideoCallback(std::string_view str);
  void GetCmCallback(std::string_view str);
  void GetValueOfVideoCallback(std::string_view str);
  void GetValueOfCommentCallback(std::string_view str);
  void GetShowAdsLevel(std::string_view str);

  virtual void GameExit() = 0;

  /// Adds to "Coin", saturating at the 32-bit maximum; `_Coin` = the new balance.
  void add_coins(int32_t amount);

  /// The device's back key (Escape, the pad's Back) runs GameExit.
  void on_frame(float dt) override;
  bool on_message(std::string_view method, std::string_view arg) override;

 protected:
  virtual BridgeStatics& statics() = 0;
  /// Grants a watched video for `reason`.
  virtual void grant_video(int32_t reason) = 0;
  virtual void grant_rating(int32_t reason);
  /// The common start-up: record array, time scale, first questions.
  void start_up();
  std::optional<int32_t> parse_value(std::string_view method, std::string_view str);
};

class Service final : public Bridge {
 public:
  /// In "LXZZ": the child "Back" of "Canvas1"; the exit leaves only while it is active.
  eng::Ref<eng::Node> Back;

  static ServiceStatics& statics(eng::World& w);

  void GetUIType(std::string_view str);
  void GameExit() override;

  void on_create() override;
  void on_start() override;
  bool on_message(std::string_view method, std::string_view arg) override;

 protected:
  BridgeStatics& statics() override { return statics(world()); }
  void grant_video(int32_t reason) override;
  void grant_rating(int32_t reason) override;
};

class Service_hand final : public Bridge {
 public:
  static ServiceHandStatics& statics(eng::World& w);

  void CallShowPhoneShake(int a);
  void GameExit() override;

  void on_create() override { start_up(); }

 protected:
  BridgeStatics& statics() override { return statics(world()); }
  void grant_video(int32_t reason) override;
};

/// Loads the hub of the stored layout: 1 "GameStart1", 2 "GameStart2";
/// any other value stays. True when a load was asked for.
bool go_to_hub(eng::World& w);

/// Which bridge a scene's camera carries: `Service`, or the slap duel's `Service_hand`.
enum class BridgeKind { service, service_hand };

/// The scene's "Main Camera": tagged "MainCamera", with a camera of `def` and
/// the bridge of `kind`, which every game's components look for there.
eng::Node& main_camera(eng::World& w, const eng::Camera::Def& def,
                       BridgeKind kind = BridgeKind::service);

/// The bridge on "Main Camera", or null.
Service* find_service(eng::World& w);
Service_hand* find_service_hand(eng::World& w);

}  // namespace hub
