/*
 * Registers the scene's name with a builder lambda that fills the world it is given: camera,
 * shapes, then a canvas with a label and a button. The places of the camera, box, ball and label
 * come from constants in the header, which the window test also uses to work out which pixels to
 * sample, so changing one there moves the picture and the check together. Colours are written
 * here, and the test keeps its own expected values for them.
 */
#include "app/test_card.h"

#include "engine/core/camera.h"
#include "engine/core/world.h"
#include "engine/render/views.h"
#include "engine/scene/scene.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/ui.h"

namespace app {

void register_test_card(eng::Scenes& scenes) {
  scenes.add(test_card_scene, [](eng::World& w) {
    eng::Node& cam = w.create("Main Camera");
    cam.set_tag("MainCamera");
    cam.set_position(test_card_camera);
    cam.look_at(test_card_look_at);
    cam.add<eng::Camera>(eng::Camera::Def{.clear = {0.22f, 0.26f, 0.34f, 1}});

    eng::Node& floor = w.create("Floor");
    floor.set_position({0, -1, 0});
    floor.add<eng::ShapeView>(eng::ShapeView::Def{
        .shape = eng::Shape::plane, .size = {12, 1, 12}, .color = {0.45f, 0.6f, 0.4f, 1}});
    eng::Node& box = w.create("RedBox");
    box.set_position(test_card_red_box);
    // Unlit, so the pixel at its centre stays pure red; the window test allows a difference of
    // only 40 per channel, which shading could exceed.
    box.add<eng::ShapeView>(
        eng::ShapeView::Def{.shape = eng::Shape::box, .color = {1, 0, 0, 1}, .unlit = true});
    eng::Node& ball = w.create("BlueSphere");
    ball.set_position(test_card_blue_sphere);
    ball.add<eng::ShapeView>(eng::ShapeView::Def{.shape = eng::Shape::sphere,
                                                 .size = {1.5f, 1.5f, 1.5f},
                                                 .color = {0, 0, 1, 1},
                                                 .unlit = true});
    eng::Node& lit = w.create("LitCapsule");
    lit.set_position({0, 0, 1});
    lit.add<eng::ShapeView>(eng::ShapeView::Def{
        .shape = eng::Shape::capsule, .size = {0.8f, 2, 0.8f}, .color = {0.95f, 0.75f, 0.2f, 1}});

    eng::Node& canvas = w.create("Canvas");
    canvas.add<eng::Canvas>();
    canvas.add<eng::RectLayout>(
        eng::RectLayout::Def{.anchor_min = {0, 0}, .anchor_max = {1, 1}, .size = {0, 0}});
    eng::Node& label = canvas.add_child("Label");
    label.add<eng::RectLayout>(eng::RectLayout::Def{
        .anchor_min = {0.5f, 1}, .anchor_max = {0.5f, 1}, .size = test_card_label_size});
    // Measured from the top-centre anchor: y = -100 with a height of 100 makes the panel span 50
    // to 150 reference pixels below the screen's top edge.
    label.set_local_position({test_card_label_at.x, test_card_label_at.y, 0});
    label.add<eng::ImageView>(eng::ImageView::Def{.color = {0.97f, 0.95f, 0.88f, 1}});
    eng::Node& text = label.add_child("Text");
    text.add<eng::RectLayout>(eng::RectLayout::Def{.size = test_card_label_size});
    auto& t = text.add<eng::Text>(eng::Text::Def{.text = test_card_text, .style = {.size = 48}});

    eng::Node& button = canvas.add_child("Button");
    button.add<eng::RectLayout>(
        eng::RectLayout::Def{.anchor_min = {0.5f, 0}, .anchor_max = {0.5f, 0}, .size = {240, 80}});
    button.set_local_position({0, 90, 0});
    button.add<eng::ImageView>(eng::ImageView::Def{.color = {0.96f, 0.55f, 0.2f, 1}});
    // The click handler outlives this builder and its locals, so it holds a Ref by value and tests
    // it at each click before touching the label's text.
    eng::Ref<eng::Text> tref = &t;
    button.add<eng::Button>().on_click.push_back([tref] {
      if (tref) tref->set_text("已点击");
    });
    eng::Node& button_text = button.add_child("Text");
    button_text.add<eng::RectLayout>(eng::RectLayout::Def{.size = {240, 80}});
    button_text.add<eng::Text>(eng::Text::Def{.text = "点我", .style = {.size = 32}});
  });
}

}  // namespace app
