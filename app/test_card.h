// "TestCard": a developer scene that shows what the renderer can do in one
// look (lit and flat shapes, a Chinese text on a panel, a button). The
// window test photographs it; anyone can open it with --scene TestCard.
#pragma once

#include "engine/core/math.h"

namespace eng {
class Scenes;
}

namespace app {

inline constexpr const char* test_card_scene = "TestCard";
inline constexpr eng::Vec3 test_card_camera{0, 2, -8};
inline constexpr eng::Vec3 test_card_look_at{0, 0, 0};
inline constexpr eng::Vec3 test_card_red_box{-2, 0, 0};
inline constexpr eng::Vec3 test_card_blue_sphere{2, 0, 0};
/// The label's panel, in reference pixels from the top centre of the screen.
inline constexpr eng::Vec2 test_card_label_at{0, -100};
inline constexpr eng::Vec2 test_card_label_size{400, 100};
inline constexpr const char* test_card_text = "开始游戏";

void register_test_card(eng::Scenes& scenes);

}  // namespace app
