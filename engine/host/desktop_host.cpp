#include "engine/host/desktop_host.h"

#include "engine/core/world.h"
#include "engine/host/protocol.h"

namespace eng {

DesktopHostConfig DesktopHostConfig::from(const Settings& s) {
  DesktopHostConfig c;
  c.ui_type = s.get_int("host.ui_type", c.ui_type);
  c.videos = s.get_int("host.videos", c.videos);
  c.rating_gate = s.get_int("host.rating_gate", c.rating_gate);
  c.ads_level = s.get_int("host.ads_level", c.ads_level);
  c.video_seconds = s.get_number("host.video_seconds", c.video_seconds);
  if (c.video_seconds < 0) c.video_seconds = 0;
  c.silent = s.get_bool("host.silent", c.silent);
  return c;
}

DesktopHost& DesktopHost::install(World& w, DesktopHostConfig config) {
  if (auto* h = w.find_system<DesktopHost>()) return *h;
  return w.install_as<Host>(std::make_unique<DesktopHost>(w, config));
}

void DesktopHost::handle(const HostCall& c) {
  const std::string& m = c.method;
  if (config_.silent) {
    world_.log().debug("host (silent): {} left unanswered", m);
    return;
  }
  auto reply_later = [&](double seconds, std::string_view method, std::string text) {
    later_.push_back({world_.time().real_time + seconds, std::string(method), std::move(text)});
  };
  if (m == host_method::get_UI_Type) {
    answer(host_answer::GetUIType, std::to_string(config_.ui_type));
  } else if (m == host_method::get_Show_Video_Button) {
    answer(host_answer::GetValueOfVideoCallback, std::to_string(config_.videos));
  } else if (m == host_method::get_Show_Cm_Button) {
    answer(host_answer::GetValueOfCommentCallback, std::to_string(config_.rating_gate));
  } else if (m == host_method::get_Show_Ad_Level) {
    answer(host_answer::GetShowAdsLevel, std::to_string(config_.ads_level));
  } else if (m == host_method::show_Inter_Video_Ad) {
    if (overlay_) {
      overlay_->show_rewarded_video(config_.video_seconds, [this](bool watched) {
        answer(host_answer::GetVideoCallback, watched ? "true" : "false");
      });
    } else {
      reply_later(config_.video_seconds, host_answer::GetVideoCallback, "true");
    }
  } else if (m == host_method::show_Cm_Dialog) {
    if (overlay_)
      overlay_->show_rating_dialog(
          [this](bool rated) { answer(host_answer::GetCmCallback, rated ? "true" : "false"); });
    else
      reply_later(0.5, host_answer::GetCmCallback, "true");
  } else if (m == host_method::show_Inter_Ad) {
    if (overlay_) overlay_->show_interstitial(config_.video_seconds);
  } else if (m == host_method::showToast) {
    std::string text = c.args.empty() ? std::string() : c.args[0];
    toasts_.push_back(text);
    if (overlay_)
      overlay_->show_toast(text);
    else
      world_.log().info("toast: {}", text);
  } else if (m == host_method::RX_MoreGame) {
    if (overlay_) overlay_->show_more_games();
  } else if (m == host_method::gameExit) {
    if (overlay_)
      overlay_->show_exit_dialog([this](bool confirmed) {
        if (confirmed) world_.request_quit();
      });
    else
      world_.request_quit();
  }
  // in_Maps_Screen, in_Game_Screen, show_Phone_Vibrator: nothing to show here.
}

void DesktopHost::on_frame_begin(World& w) {
  for (size_t i = 0; i < later_.size();) {
    if (later_[i].due <= w.time().real_time) {
      answer(later_[i].method, later_[i].text);
      later_.erase(later_.begin() + i);
    } else {
      ++i;
    }
  }
}

}  // namespace eng
