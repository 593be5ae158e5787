// DesktopHost: the host on the desktop. It answers the game's questions
// from the settings ("host.ui_type", "host.videos", "host.rating_gate",
// "host.ads_level") and plays the host's part for adverts and dialogs.
//
// Adverts and dialogs go to a HostOverlay when one is attached (the window
// draws them and reports what the player did); without one (headless) a
// rewarded video is taken as watched after "host.video_seconds" of real time
// (0: at once), a rating dialog as rated, and a toast is logged.
//
// With "host.silent" set it records every call and does nothing else: no
// answer, no advert, dialog or toast, no exit. That is a host app that never
// calls back, so the games' ways of living without answers can be tried.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/host/host.h"
#include "engine/host/settings.h"

namespace eng {

/// What the player sees of the host: drawn by the window, answered by the player.
class HostOverlay {
 public:
  virtual ~HostOverlay() = default;
  /// A rewarded video; `done(true)` when watched to the end, false when
  /// closed early. One of 0 seconds is over at once, as watched.
  virtual void show_rewarded_video(double seconds, std::function<void(bool)> done) = 0;
  /// An advert between screens; one of 0 seconds shows nothing.
  virtual void show_interstitial(double seconds) = 0;
  /// The rating dialog; `done(true)` when the player rated.
  virtual void show_rating_dialog(std::function<void(bool)> done) = 0;
  virtual void show_toast(std::string text) = 0;
  virtual void show_more_games() = 0;
  /// The exit dialog; `done(true)` when the player confirms.
  virtual void show_exit_dialog(std::function<void(bool)> done) = 0;
};

struct DesktopHostConfig {
  int ui_type = 1;      ///< hub layout answered to get_UI_Type
  int videos = 1;       ///< 1: rewarded videos on offer
  int rating_gate = 1;  ///< 1: game 5 waits for a rating
  int ads_level = 0;
  double video_seconds = 3;  ///< length of an advert, real seconds (0: over at once)
  bool silent = false;       ///< never answer, never show anything
  /// Read from settings (keys "host.*"), defaults above.
  static DesktopHostConfig from(const Settings& s);
};

class DesktopHost : public Host {
 public:
  DesktopHost(World& w, DesktopHostConfig config) : Host(w), config_(config) {}
  static DesktopHost& install(World& w, DesktopHostConfig config);

  /// Attaches the window's overlay (null: answer without one).
  void set_overlay(HostOverlay* overlay) { overlay_ = overlay; }
  const DesktopHostConfig& config() const { return config_; }
  /// The toasts shown so far, oldest first.
  const std::vector<std::string>& toasts() const { return toasts_; }

  void on_frame_begin(World& w) override;

 protected:
  void handle(const HostCall& c) override;

 private:
  struct Later {
    double due;
    std::string method, text;
  };
  DesktopHostConfig config_;
  HostOverlay* overlay_ = nullptr;
  std::vector<Later> later_;
  std::vector<std::string> toasts_;
};

}  // namespace eng
