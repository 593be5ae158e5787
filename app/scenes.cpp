// The program's catalogue: the test card and every game of the build.
#include <string>

#include "app/games.h"
#include "app/run.h"
#include "app/test_card.h"
#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/host/protocol.h"
#include "engine/net/open_url.h"
#include "engine/runtime/desktop_overlay.h"
#include "engine/scene/scene.h"

namespace app {

void install_program(eng::World& w) {
  if (auto* overlay = w.find_system<eng::DesktopOverlay>())
    overlay->set_texts({.video_title = "观看视频",
                        .video_countdown = "视频播放中，还剩 {} 秒\n看完即可获得奖励",
                        .close = "关闭",
                        .advert_title = "广告",
                        .advert_countdown = "广告，还剩 {} 秒",
                        .rating_title = "喜欢这个游戏吗？",
                        .rating_body = "给我们一个好评吧！",
                        .rate = "去评分",
                        .later = "以后再说",
                        .more_title = "更多游戏",
                        .more_body = "更多好玩的游戏即将推出，敬请期待！",
                        .back = "返回",
                        .exit_title = "退出游戏",
                        .exit_body = "确定要退出游戏吗？",
                        .quit = "退出",
                        .stay = "取消"});
  if (auto* opener = w.find_system<eng::UrlOpener>())
    opener->set_store_page_handler([&w](std::string_view app_id, std::string_view) {
      if (auto* h = w.find_system<eng::Host>())
        h->call(eng::host_method::showToast, {"应用商店：" + std::string(app_id)});
    });
}

void register_games(eng::World& w) {
  auto& scenes = w.get<eng::Scenes>();
  register_test_card(scenes);
  for (const Game& g : games()) g.register_game(w);
  // A build without the hub: an empty launcher with the camera a bridge
  // would sit on, so the program still starts.
  if (!scenes.has(first_scene))
    scenes.add(first_scene, [](eng::World& w) { w.create("Main Camera").set_tag("MainCamera"); });
}

}  // namespace app
