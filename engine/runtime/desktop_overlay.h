// DesktopOverlay: what the phone's host app would show, drawn by us over the
// game: rewarded videos and interstitials (a full-screen panel with a
// countdown in real time), the rating dialog, toasts, the more-games page
// and the exit dialog. It is made of ordinary UI nodes under a keep-alive
// canvas "HostOverlay" on top of every other canvas, so it takes the
// pointer first and survives scene loads. What its dialogs say is the
// program's (set_texts); the defaults are plain placeholders.
//
// Buttons, for scripts and tests: HostOverlay/Modal/Panel/Close (videos,
// adverts, more games), HostOverlay/Modal/Panel/Yes and .../No (rating, exit).
#pragma once

#include <functional>
#include <string>

#include "engine/core/object.h"
#include "engine/core/system.h"
#include "engine/host/desktop_host.h"

namespace eng {

class Node;
class World;
class Text;

class DesktopOverlay final : public System, public HostOverlay {
 public:
  enum class Showing { none, video, interstitial, rating, more_games, exit };
  /// Seconds a toast stays.
  static constexpr double toast_seconds = 2.0;

  /// Every text the overlay shows. A countdown's "{}" becomes the seconds left.
  struct Texts {
    std::string video_title = "Video", video_countdown = "{} s left", close = "Close";
    std::string advert_title = "Advert", advert_countdown = "{} s left";
    std::string rating_title = "Rate the game", rating_body = "", rate = "Rate", later = "Later";
    std::string more_title = "More games", more_body = "", back = "Back";
    std::string exit_title = "Quit", exit_body = "", quit = "Quit", stay = "Cancel";
  };

  explicit DesktopOverlay(World& w) : world_(w) {}
  void set_texts(Texts texts) { texts_ = std::move(texts); }
  ~DesktopOverlay() override;
  /// Installs the overlay and attaches it to `host`.
  static DesktopOverlay& install(World& w, DesktopHost& host);

  void show_rewarded_video(double seconds, std::function<void(bool)> done) override;
  void show_interstitial(double seconds) override;
  void show_rating_dialog(std::function<void(bool)> done) override;
  void show_toast(std::string text) override;
  void show_more_games() override;
  void show_exit_dialog(std::function<void(bool)> done) override;

  Showing showing() const { return showing_; }
  /// The toast on screen ("" when none).
  std::string toast() const;

  void on_frame(World& w, float dt) override;

 private:
  struct Button {
    const char* name;
    const std::string& label;
    bool answer;
  };
  Node& root();
  void open(Showing kind, const std::string& title, std::string body,
            std::initializer_list<Button> buttons, double countdown,
            std::function<void(bool)> done);
  void finish(bool answer);
  void refresh_countdown();

  World& world_;
  Ref<Node> root_, modal_, toast_;
  Showing showing_ = Showing::none;
  std::function<void(bool)> done_;
  double countdown_ = 0;  // real seconds left; 0: none
  double toast_left_ = 0;
  std::string countdown_format_;
  Texts texts_;
  DesktopHost* host_ = nullptr;
};

}  // namespace eng
