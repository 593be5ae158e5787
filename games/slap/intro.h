// The duel's way in from the hub: the intro "__QuillmothIntroStatic" with
// its pulsing logo, which leads to "Splash" (IntroLoading); the splash
// (SplashScene), which counts the visits, waits for both cross-promotion
// feeds to settle while its bar fills, and loads "MainScene".
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"

namespace eng {
class ImageView;
class SceneLoad;
}  // namespace eng

namespace slap {

/// Loads "Splash"; the intro's animation and its tap-to-skip call it.
class IntroLoading final : public eng::Component {
 public:
  void LoadSpashScreen();

 private:
  bool asked_ = false;  // the intro ends once, however often it is asked
};

class SplashScene final : public eng::Component {
 public:
  struct Def {
    eng::Ref<eng::ImageView> progressBar;
  };
  explicit SplashScene(Def def) : progressBar(def.progressBar) {}

  int32_t appStartedNumber = 0;
  eng::Ref<eng::ImageView> progressBar;
  float myProgress = 0;
  std::string sceneToLoad = "MainScene";

  void on_start() override;
  void on_frame(float dt) override;

 private:
  eng::Routine splash();
  void set_bar(float fill);
  std::shared_ptr<eng::SceneLoad> progress_;
};

/// Pulses its node: to 0.9 over 0.3 s, back to 1 over 0.2 s, for as long
/// as the node lives (real time).
class LogoBehaviour final : public eng::Component {
 public:
  void on_start() override;

 private:
  eng::Routine pulse();
  eng::Routine scale_to(float from, float to, double seconds);
};

}  // namespace slap
