// The duel's scenes before the match: the intro "__QuillmothIntroStatic",
// "Splash", the main menu "MainScene" and the hand carousels of
// "HandSelectionScene". Every tuning number of these scenes is here.
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/camera.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/scene/scene.h"
#include "engine/ui/controls.h"
#include "engine/ui/graphics.h"
#include "engine/ui/grid_layout.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui.h"
#include "games/hub/service.h"
#include "games/slap/animations.h"
#include "games/slap/cross_promotion.h"
#include "games/slap/hand_selection.h"
#include "games/slap/intro.h"
#include "games/slap/menu.h"
#include "games/slap/menu_manager.h"
#include "games/slap/native_ads.h"
#include "games/slap/promotion_views.h"
#include "games/slap/scenes.h"
#include "games/slap/widgets.h"

namespace slap {

namespace {

using eng::Color;
using eng::Node;
using eng::SpriteShape;
using eng::Vec2;

// ---- tuning: every number of the menu scenes ----------------------------------

constexpr Vec2 reference{1280, 720};
constexpr float intro_length = 2.0f;  // seconds the intro logo shows before the splash
constexpr Vec2 logo_size{520, 200};
constexpr Vec2 splash_bar_size{700, 34};
constexpr Vec2 menu_button_size{340, 84};
constexpr Vec2 small_button_size{84, 84};
// Carousel: one cell shows; arrows beside it.
constexpr float cell_x = 300, cell_y = 360;
// Goes to the snap controller and not to the GridLayout, which carousel() builds with zero
// spacing.
constexpr float cell_spacing = 40;
constexpr float glide_factor = 0.2f;
constexpr float focused_scale = 1.0f;
constexpr float unfocused_scale = 0.7f;
// Measured between centres: half a card is 150 and half an arrow 42, so 230 leaves 38 units
// between the card and the arrow.
constexpr float arrow_offset = 230;
constexpr Vec2 one_player_carousel_at{0, -10};
// Each carousel reaches 230 + 42 = 272 to either side, so at 320 the inner arrows end 48 from the
// middle and the outer ones at 592, inside the 640 of the half screen.
constexpr Vec2 two_player_carousel_at[2] = {{-320, -10}, {320, -10}};
constexpr Vec2 hand_preview_size{260, 140};
constexpr float hand_preview_scale = 0.6f;
constexpr float shake_degrees = 12;
constexpr float lock_shake_time = 0.4f;
constexpr float unlock_time = 0.5f;
constexpr float ready_time = 0.25f;
// Cross-promotion: the offer wall's list, its button and the banner.
constexpr Vec2 offer_wall_size{760, 600};
constexpr Vec2 offer_wall_list_size{700, 440};
constexpr Vec2 offer_cell{660, 120};
constexpr float offer_spacing = 16;
constexpr Vec2 offer_icon_size{96, 96};
constexpr Vec2 more_games_at{-520, -250};
constexpr Vec2 banner_size{520, 96};
// Upright and 640 of the 720 reference units tall, which leaves 40 above and below.
constexpr Vec2 interstitial_size{360, 640};
// Built-in promotion, shown when the feed brought nothing.
constexpr const char* built_in_link = "market://details?id=com.arcade7.more";

constexpr Color backdrop{0.16f, 0.12f, 0.22f, 1};
constexpr Color panel_colour{0.98f, 0.95f, 0.88f, 1};
constexpr Color white{1, 1, 1, 1};
constexpr Color ink{0.12f, 0.1f, 0.1f, 1};
constexpr Color red{0.86f, 0.22f, 0.2f, 1};
constexpr Color blue{0.2f, 0.5f, 0.9f, 1};
constexpr Color green{0.25f, 0.7f, 0.35f, 1};
constexpr Color grey{0.5f, 0.5f, 0.55f, 1};
constexpr Color gold{1, 0.8f, 0.2f, 1};
constexpr Color dim{0, 0, 0, 0.55f};
constexpr Color bar_back{0.1f, 0.1f, 0.12f, 0.7f};
constexpr Color bar_fill{1, 0.78f, 0.15f, 1};

// ---- pieces ------------------------------------------------------------------

Node& camera_with_bridge(eng::World& w) {
  // The four scene builders call this first. It asks for the bridge kind that MenuManager later
  // looks up for the videos and the way back to the hub.
  return hub::main_camera(w,
                          {.projection = eng::Camera::Projection::orthographic, .clear = backdrop},
                          hub::BridgeKind::service_hand);
}

// Positions in the builders are in units of the 1280 by 720 reference, and for centred boxes x
// runs from -640 to 640 and y from -360 to 360. The background is added first because later
// children draw over earlier ones.
Node& canvas(eng::World& w) {
  Node& c = w.create("Canvas");
  c.add<eng::Canvas>(eng::Canvas::Def{.reference = reference, .fit = true});
  ui::image(ui::fill(c, "Background"), backdrop);
  return c;
}

eng::Button& button(Node& parent, const char* name, Vec2 at, Vec2 size, const char* label,
                    Color colour) {
  return ui::button(parent, name, {.at = at, .size = size}, label, {.face = colour});
}

// Animator states of a carousel element's lock and of a player's ready mark.
eng::Animator::Def lock_animator() {
  // In these functions t is the progress through the state, from 0 to 1. A refused tap plays the
  // shake and falls back to "Locked" at its end; "UnlockHand" has no way back and ends with the
  // node switched off.
  auto shake = [](Node& n, float t) {
    // Three full swings, as 6.2832 is one turn, damped by 1 - t. At t = 1/12 the sine is 1 and the
    // angle 12 * 11/12 = 11 degrees; at t = 1 the factor is 0, so the node ends upright.
    float a = shake_degrees * std::sin(t * 6.2832f * 3) * (1 - t);
    n.set_local_euler({0, 0, a});
  };
  auto unlock = [](Node& n, float t) {
    float s = 1 - t;
    n.set_local_scale({s, s, 1});
    // Switched off only at the end, so that the shrinking is seen.
    if (t >= 1) n.set_active(false);
  };
  return {.states = {{.name = "Locked", .length = 1, .loop = true},
                     {.name = "LockedHandClicked", .length = lock_shake_time, .apply = shake},
                     {.name = "UnlockHand", .length = unlock_time, .apply = unlock}},
          .transitions = {{.from = "LockedHandClicked", .to = "Locked", .exit_time = 1.0f}}};
}

eng::Animator::Def ready_animator() {
  // One builder for both states: ready grows the mark, not ready shrinks it. At t = 0.25 the scale
  // is 0.25 in the first case and 0.75 in the second.
  auto mark = [](bool ready) {
    return [ready](Node& n, float t) {
      if (Node* m = n.find("ReadyMark")) {
        // A mark being taken back stays active until t reaches 1; switching it off at once would
        // cut the shrinking short.
        m->set_active(ready || t < 1);
        float s = ready ? t : 1 - t;
        m->set_local_scale({s, s, 1});
      }
    };
  };
  return {.states = {{.name = "PlayerNotReady", .length = ready_time, .apply = mark(false)},
                     {.name = "PlayerReady", .length = ready_time, .apply = mark(true)}}};
}

Node& hand_element(Node& content) {
  // The snap controller receives this function as its `element`, so it keeps nothing between calls
  // and works for whichever content node it is given. A new card has both its select button and
  // its lock active.
  Node& e = content.add_child("Element");
  e.add<eng::RectLayout>(eng::RectLayout::Def{.size = {cell_x, cell_y}});
  ui::image(e, panel_colour, SpriteShape::rounded_rect);
  Node& holder = ui::box(e, "HandHolder", {0, 30}, {cell_x - 20, cell_y - 120});
  Node& mask = ui::box(holder, "Mask", {0, 0}, {cell_x - 20, cell_y - 120});
  // 260 by 140 at scale 0.6 is 156 by 84; turned by 90 degrees the hand stands 84 wide and 156
  // tall, inside the 280 by 240 mask.
  Node& object = ui::box(mask, "HandObject", {0, 0}, hand_preview_size);
  object.set_local_euler({0, 0, 90});  // the hand points up in its card
  object.set_local_scale({hand_preview_scale, hand_preview_scale, 1});
  // Centred at -360 / 2 + 45 = -135 and 64 tall, so its top edge at -103 stays clear of the hand
  // holder, which ends at 30 - 120 = -90.
  Node& select = ui::box(e, "SelectElementButton", {0, -cell_y / 2 + 45}, {cell_x - 60, 64});
  ui::image(select, green, SpriteShape::rounded_rect, true);
  ui::text(ui::fill(select, "Text"), "选择", 30, white, true);
  select.add<eng::Button>();
  // Added last, so that the lock lies over the hand and the select button.
  Node& lock = ui::fill(e, "LockHolder");
  Node& anim = ui::box(lock, "AnimationHolder", {0, 30}, {160, 160});
  // The Animator is on the holder, so the coin and the lock image shake and shrink as one.
  // "UnlockHand" therefore switches off this holder and not LockHolder.
  anim.add<eng::Animator>(lock_animator());
  Node& coin = ui::box(anim, "LockCoin", {0, -40}, {150, 50});
  ui::image(coin, gold, SpriteShape::rounded_rect);
  ui::text(ui::fill(coin, "Text"), "0", 28, ink, true);
  Node& image = ui::box(anim, "LockImage", {0, 20}, {90, 90});
  ui::image(image, grey, SpriteShape::rounded_rect);
  ui::text(ui::fill(image, "Text"), "锁", 48, white, true);
  ui::text(ui::box(image, "Video", {0, -60}, {160, 30}), "看视频解锁", 22, white);
  return e;
}

Node& ad_slot(Node& content, int k) {
  Node& slot = content.add_child("NativeAdScroll" + std::to_string(k));
  // The same size as a hand card, so an advert takes exactly one place in the carousel.
  slot.add<eng::RectLayout>(eng::RectLayout::Def{.size = {cell_x, cell_y}});
  Node& view = ui::fill(slot, "AdView");
  ui::image(view, panel_colour, SpriteShape::rounded_rect);
  Node& title = ui::box(view, "Title", {0, 60}, {cell_x - 20, 40});
  auto& title_text = ui::text(title, "", 28, ink, true);
  Node& cta = ui::box(view, "CallToAction", {0, -60}, {cell_x - 60, 50});
  auto& cta_text = ui::text(cta, "", 26, ink);
  // Created after AdView and filling the same slot, so it covers the view while its two texts are
  // still blank.
  Node& placeholder = ui::fill(slot, "Placeholder");
  ui::image(placeholder, {0.85f, 0.85f, 0.88f, 1}, SpriteShape::rounded_rect);
  ui::text(ui::fill(placeholder, "Text"), "广告", 40, grey, true);
  // The component gets pointers to the two texts, which are its own descendants and so go away
  // together with it.
  slot.add<FacebookNativeAdScroll>(
      FacebookNativeAdScroll::Def{.title = &title_text, .callToAction = &cta_text});
  return slot;
}

ScrollRectSnapController& carousel(Node& panel, const char* name, Vec2 at, int player,
                                   bool with_ads) {
  // The arrows and the ready mark are made children of the panel and not of this view, so they
  // stay in place while the cards glide.
  Node& view = ui::box(panel, name, at, {cell_x, cell_y});
  Node& content = ui::box(view, "ScrollObjectHolder", {0, 0}, {cell_x, cell_y});
  // Sizes are zero here because the cell size and the spacing are given to the snap controller
  // below.
  content.add<eng::GridLayout>(eng::GridLayout::Def{.cell_size = {0, 0}, .spacing = {0, 0}});
  view.add<eng::ScrollView>(eng::ScrollView::Def{.content = &content});
  // Added before the controller is created, so the two slots are already children of the content
  // when it arrives.
  if (with_ads)
    for (int k = 1; k <= 2; ++k) ad_slot(content, k);
  // The carousel's name is the prefix, which keeps the arrows of two carousels in one panel apart.
  Node& back = ui::box(panel, std::string(name) + "Backward", at + Vec2{-arrow_offset, 0},
                       small_button_size);
  ui::image(back, blue, SpriteShape::circle, true);
  ui::text(ui::fill(back, "Text"), "◀", 36, white, true);
  auto& back_button = back.add<eng::Button>();
  Node& fwd =
      ui::box(panel, std::string(name) + "Forward", at + Vec2{arrow_offset, 0}, small_button_size);
  ui::image(fwd, blue, SpriteShape::circle, true);
  ui::text(ui::fill(fwd, "Text"), "▶", 36, white, true);
  auto& fwd_button = fwd.add<eng::Button>();
  // The centre lies 360 / 2 + 40 = 220 above that of the carousel, so the 56 tall mark begins 12
  // units above the card.
  Node& ready =
      ui::box(panel, std::string(name) + "Ready", at + Vec2{0, cell_y / 2 + 40}, {220, 56});
  Node& mark = ui::box(ready, "ReadyMark", {0, 0}, {220, 56});
  ui::image(mark, green, SpriteShape::rounded_rect);
  ui::text(ui::fill(mark, "Text"), "准备好了！", 30, white, true);
  // Hidden from the start, so that it is not seen before the player is ready.
  mark.set_active(false);
  // Placed on the parent, because the mark that the states show and hide is itself inactive in
  // between.
  auto& ready_anim = ready.add<eng::Animator>(ready_animator());
  auto& c = content.add<ScrollRectSnapController>(
      ScrollRectSnapController::Def{.cellSizeX = cell_x,
                                    .cellSizeY = cell_y,
                                    .spacing = cell_spacing,
                                    .lerpingSpeed = glide_factor,
                                    .focusedElementScale = focused_scale,
                                    .unfocusedElementsScale = unfocused_scale,
                                    .horizontalList = true,
                                    .player = player,
                                    .element = hand_element,
                                    .backwardButton = &back,
                                    .forwardButton = &fwd,
                                    .playerReadyAnimator = &ready_anim});
  // Wired last, since the handlers need the controller, and the controller needs both arrow nodes.
  ui::on_click(back_button, c, &ScrollRectSnapController::BackwardButtonPressed);
  ui::on_click(fwd_button, c, &ScrollRectSnapController::ForwardButtonPressed);
  return c;
}

Node& selection_panel(Node& c, const char* name, const char* title) {
  Node& panel = ui::fill(c, name);
  // on_start accepts a node as selection panel only if it carries a Menu.
  panel.add<Menu>();
  ui::text(ui::anchored(panel, "Title", {0.5f, 1}, {0, -60}, {800, 70}), title, 48, white, true);
  return panel;
}

// ---- cross-promotion -----------------------------------------------------------

Node& offer_wall_entry(Node& grid) {
  // Used twice, for the placeholder in build_offer_wall and as the `item` of DynamicScrollView, so
  // both give rows of the same shape.
  Node& e = grid.add_child("TabButton");
  e.add<eng::RectLayout>(eng::RectLayout::Def{.size = offer_cell});
  ui::image(e, white, SpriteShape::rounded_rect, true);
  // Child 0 the backing, 1 the icon, 2 the name: the feed fills 1 and 2.
  ui::shape(e, "Back", {0, 0}, offer_cell - Vec2{8, 8}, panel_colour);
  Node& icon = ui::box(e, "Icon", {-offer_cell.x / 2 + 70, 0}, offer_icon_size);
  ui::image(icon, white, SpriteShape::rounded_rect);
  Node& name = ui::box(e, "Name", {40, 18}, {440, 50});
  ui::text(name, "", 34, ink, true);
  Node& get = ui::box(e, "Get", {220, -28}, {150, 44});
  ui::image(get, green, SpriteShape::rounded_rect);
  ui::text(ui::fill(get, "Text"), "下载", 26, white, true);
  auto& link = e.add<OfferWallLink>();
  // The button is on the row itself, so a tap anywhere on it follows the link; the "Get" box is
  // drawn but takes no pointer.
  ui::on_click(e.add<eng::Button>(), link, &OfferWallLink::GetApp);
  return e;
}

Node& popup_frame(Node& popups, const char* name, Vec2 size, MenuManager& menus) {
  // Common frame of the pop-ups: a dimmed full-screen node with the Menu, and on it the holder
  // with the body. Callers find the place for their content under "AnimationHolder/Body", so these
  // names are part of what this function promises.
  Node& popup = ui::fill(popups, name);
  ui::image(popup, dim, SpriteShape::rect, true);  // the menu beneath takes no taps
  popup.add<Menu>();
  Node& holder = ui::box(popup, "AnimationHolder", {0, 0}, size);
  Node& body = ui::fill(holder, "Body");
  ui::image(body, panel_colour, SpriteShape::rounded_rect, true);
  // The handler keeps a Ref and resolves it at the tap, so a pop-up that is gone by then is
  // ignored.
  eng::Ref<Menu> menu = popup.get<Menu>();
  // Straddles the corner: for a size of 760 by 600 it is centred at (360, 280) and, being 64 wide,
  // reaches 12 past both edges. It comes after the body, so it lies on top.
  ui::on_click(
      button(holder, "CloseButton", {size.x / 2 - 20, size.y / 2 - 20}, {64, 64}, "×", red), menus,
      [menu](MenuManager& m) {
        if (Menu* p = menu.get()) m.ClosePopUpMenu(p);
      });
  // Stays off until ShowPopUpMenu activates it, so an unopened pop-up neither draws nor takes
  // taps.
  popup.set_active(false);
  return popup;
}

void build_offer_wall(Node& popups, MenuManager& menus) {
  Node& popup = popup_frame(popups, "PopUpCrossPromotionOfferWall", offer_wall_size, menus);
  // Dereferenced without a test because popup_frame has just created this path; a renamed node
  // there must be renamed here too.
  Node& body = *popup.find("AnimationHolder/Body");
  ui::text(ui::box(body, "Title", {0, offer_wall_size.y / 2 - 50}, {600, 60}), "更多游戏", 44, ink,
           true);
  Node& holder = ui::box(body, "ContentHolder", {0, -30}, offer_wall_list_size);
  Node& bg = ui::fill(holder, "ContentBg");
  ui::image(bg, {0.9f, 0.87f, 0.8f, 1}, SpriteShape::rounded_rect, true);
  // The list itself: its children are the entries, top down.
  Node& list = bg.add_child("ScrollView");
  // Stretched between the left and right edges, where a width of 0 means no more than the parent's
  // width. Anchor and pivot are both at the top, so the first entry stays at the top edge if the
  // list gets taller.
  list.add<eng::RectLayout>(eng::RectLayout::Def{.anchor_min = {0, 1},
                                                 .anchor_max = {1, 1},
                                                 .pivot = {0.5f, 1},
                                                 .size = {0, offer_wall_list_size.y}});
  // The side padding is (700 - 660) / 2 = 20, which centres the single column. Three whole entries
  // fit the 440 units: 16 + 3 * 120 + 2 * 16 = 408; a longer list has to be scrolled.
  auto& grid = list.add<eng::GridLayout>(
      eng::GridLayout::Def{.cell_size = offer_cell,
                           .spacing = {0, offer_spacing},
                           .padding = {(offer_wall_list_size.x - offer_cell.x) / 2, 16},
                           .constraint = eng::GridLayout::Constraint::columns,
                           .count = 1});
  auto& view = bg.add<eng::ScrollView>(eng::ScrollView::Def{.content = &list, .horizontal = false});
  // A placeholder entry until the feed's list replaces it.
  Node& none = offer_wall_entry(list);
  // The "Name" child and its text come from offer_wall_entry, so neither step gives null.
  none.find("Name")->get<eng::Text>()->set_text("暂无推荐");
  // The grid, the list and the view handed over here all lie below the pop-up that carries the
  // component, so the pointers last as long as it does.
  popup.add<DynamicScrollView>(DynamicScrollView::Def{
      .item = offer_wall_entry, .gridLayout = &grid, .scrollContent = &list, .scrollRect = &view});
}

void build_interstitial(Node& popups, MenuManager& menus) {
  Node& popup = popup_frame(popups, "PopUpInterstitial", interstitial_size, menus);
  Node& content = ui::fill(*popup.find("AnimationHolder/Body"), "ContentHolder");
  Node& picture = ui::fill(content, "InterstitialPicture");
  ui::image(picture, white, SpriteShape::rounded_rect, true);
  // The start and the exit picture begin with the same built-in sprite and link, so there is
  // something to show and to open without the feed.
  auto& link = picture.add<InterstitialLink>(
      InterstitialLink::Def{.startInterstitial = ui::sprite(SpriteShape::rounded_rect),
                            .exitInterstitial = ui::sprite(SpriteShape::rounded_rect),
                            .startInterstitialLink = built_in_link,
                            .exitInterstitialLink = built_in_link});
  ui::on_click(picture.add<eng::Button>(), link, &InterstitialLink::GetApp);
  // The two Show...Interstitial methods work through this reference; left unset, they would play
  // the pop-up sound and show nothing.
  menus.crossPromotionInterstitial = &popup;
}

void build_banner(Node& c) {
  Node& banner = ui::anchored(c, "Banner", {0.5f, 0}, {0, 64}, banner_size);
  Node& holder = ui::fill(banner, "AnimationHolder");
  ui::image(holder, panel_colour, SpriteShape::rounded_rect, true);
  Node& icon = ui::box(holder, "Icon", {-banner_size.x / 2 + 52, 0}, {80, 80});
  ui::image(icon, gold, SpriteShape::rounded_rect);
  Node& text = ui::box(holder, "Text", {40, 0}, {400, 60});
  ui::text(text, "更多好玩的游戏", 32, ink, true);
  // Only the visible part is off: the banner component sits on the parent, which stays active and
  // can bring the holder up.
  holder.set_active(false);
  auto& b = banner.add<CorvantaBanner>(
      CorvantaBanner::Def{.listOfIcons = {ui::sprite(SpriteShape::rounded_rect)},
                          .listOfAppNames = {"更多好玩的游戏"},
                          .listOfAppLinks = {built_in_link},
                          .showOnStart = true});
  ui::on_click(holder.add<eng::Button>(), b, &CorvantaBanner::BannerClicked);
}

// ---- scenes ------------------------------------------------------------------

void build_intro(eng::World& w) {
  camera_with_bridge(w);
  // Asked for as early as the intro, which gives the feed the time of the intro and the splash
  // before the main menu checks whether it has a picture.
  CrossPromotion::ensure(w);
  Node& c = canvas(w);
  auto& loading = c.add<IntroLoading>();
  Node& logo = ui::box(c, "Logo", {0, 40}, logo_size);
  ui::image(logo, red, SpriteShape::rounded_rect);
  ui::text(ui::fill(logo, "Text"), "拍手对决", 96, white, true);
  logo.add<LogoBehaviour>();
  // The intro's one state ends in the splash; a tap anywhere skips it.
  auto& a = logo.add<eng::Animator>(
      eng::Animator::Def{.states = {{.name = "Intro", .length = intro_length}}});
  // The handler holds a plain reference to `loading`. That works because the logo is a child of
  // the canvas that carries it, so both go with the same scene.
  a.on_state_end("Intro", [&loading] { loading.LoadSpashScreen(); });
  Node& skip = ui::fill(c, "Skip");
  // Alpha 0 makes it invisible, yet the last argument still makes it a pointer target. As the last
  // child it lies over the logo and gets the tap first.
  ui::image(skip, {0, 0, 0, 0}, SpriteShape::rect, true);
  ui::on_click(skip.add<eng::Button>(), loading, &IntroLoading::LoadSpashScreen);
}

void build_splash(eng::World& w) {
  camera_with_bridge(w);
  CrossPromotion::ensure(w);
  Node& c = canvas(w);
  ui::text(ui::box(c, "Title", {0, 80}, {900, 120}), "拍手对决", 96, white, true);
  Node& bar = ui::box(c, "ProgressBar", {0, -160}, splash_bar_size);
  ui::image(bar, bar_back, SpriteShape::rounded_rect);
  // Eight units smaller in both directions, which leaves a border of 4 around a fill of 692 by 26.
  Node& fill = ui::box(bar, "Fill", {0, 0}, splash_bar_size - Vec2{8, 8});
  // Progress is shown through fill_amount, from 0 upwards, and not by resizing the node, so
  // SplashScene needs only this image.
  auto& fill_image =
      fill.add<eng::ImageView>(eng::ImageView::Def{.color = bar_fill,
                                                   .fill = eng::FillMethod::horizontal,
                                                   .fill_amount = 0,
                                                   .pointer_target = false});
  c.add<SplashScene>(SplashScene::Def{.progressBar = &fill_image});
}

void build_main_scene(eng::World& w) {
  camera_with_bridge(w);
  // Started here too, so the menu opened directly (not through the splash) still gets the feed.
  CrossPromotion::ensure(w);
  build_shared_objects(w);
  Node& c = canvas(w);
  // Placed on the canvas because its lookups, such as those beginning with "PopUps/", start from
  // its own node.
  auto& menus = c.add<MenuManager>();
  Node& main = ui::fill(c, "MainMenu");
  auto& main_menu = main.add<Menu>();
  ui::text(ui::box(main, "Title", {0, 200}, {900, 140}), "拍手对决", 110, white, true);
  ui::on_click(button(main, "OnePlayerButton", {0, 20}, menu_button_size, "单人模式", red), menus,
               &MenuManager::SinglePlayerPlayButtonClicked);
  ui::on_click(button(main, "TwoPlayersButton", {0, -90}, menu_button_size, "双人模式", blue),
               menus, &MenuManager::TwoPlayersPlayButtonClicked);
  ui::on_click(button(main, "BackButton", {-560, 290}, small_button_size, "←", grey), menus,
               &MenuManager::BackToMainUI);
  auto& sound = button(main, "SoundButton", {560, -290}, small_button_size, "♪", grey);
  ui::on_click(sound, menus, &MenuManager::ToggleSound);
  // show_sound_off finds the mark by this name among the button's children. It starts hidden, and
  // on_start turns it on only when the sound is off.
  Node& off =
      ui::shape(sound.node(), "SoundOffImage", {0, 0}, {70, 10}, red, SpriteShape::rect, 45);
  off.set_active(false);
  auto& coins_video =
      button(main, "VideoCoinsButton", {-185, -200}, {340, 70}, "看视频 +500", green);
  ui::on_click(coins_video, menus, &MenuManager::VideoCoins);
  // The menu's lock button: a video offer like the coins', shown with it.
  auto& lock_video = button(main, "VideoLockButton", {185, -200}, {340, 70}, "看视频解锁", blue);
  ui::on_click(lock_video, menus, &MenuManager::VideoLock);
  // More games: the offer wall, behind a button with the rotating icon.
  auto& more = button(main, "OfferWallButton", more_games_at, {180, 120}, "", gold);
  // The pop-up is looked up at the tap because it does not exist yet here: the pop-ups are built
  // further down.
  ui::on_click(more, menus, [](MenuManager& m) {
    if (Node* wall = m.node().find("PopUps/PopUpCrossPromotionOfferWall"))
      m.ShowPopUpMenu(wall->get<Menu>());
  });
  Node& more_icon = ui::box(more.node(), "Icon", {0, 14}, {72, 72});
  auto& more_image = ui::image(more_icon, white, SpriteShape::rounded_rect);
  ui::text(ui::box(more.node(), "Label", {0, -40}, {170, 36}), "更多游戏", 26, white, true);
  more_icon.add<OfferWallIconChanger>(OfferWallIconChanger::Def{
      .iconHolder = &more_image, .listOfIcons = {ui::sprite(SpriteShape::rounded_rect)}});
  build_banner(c);
  coin_holder(c, {1, 1}, {-130, -50}, {200, 50});
  // The pop-ups after everything they must cover.
  Node& popups = ui::fill(c, "PopUps");
  build_offer_wall(popups, menus);
  build_interstitial(popups, menus);
  // Comes after the pop-ups, so an arriving curtain covers an open one as well.
  build_curtain(c, reference);
  // The only panel of this scene. disabledObjects stays empty, so it is the last ShowMenu in
  // on_start that opens it.
  menus.currentMenu = &main_menu;
  menus.soundButton = &sound.node();
  menus.v1 = &coins_video.node();
  menus.v2 = &lock_video.node();
  // Both offers stay hidden until the polled video flag reads 1; a value other than 0 or 1 leaves
  // them as they are.
  coins_video.node().set_active(false);
  lock_video.node().set_active(false);
}

void build_hand_selection(eng::World& w) {
  camera_with_bridge(w);
  build_shared_objects(w);
  Node& c = canvas(w);
  auto& menus = c.add<MenuManager>();
  // The panel on screen before the mode's panel takes its place.
  Node& waiting = ui::fill(c, "SelectionWaiting");
  // An empty panel that only fills currentMenu until on_start exchanges it.
  auto& waiting_menu = waiting.add<Menu>();

  // The panels of both modes are built whatever aiMatch says; on_start decides which one is seen.
  Node& one = selection_panel(c, "HandSelectionPanel1Player", "选择你的手");
  carousel(one, "ScrollRectPlayer1", one_player_carousel_at, 1, true);

  Node& two = selection_panel(c, "HandSelectionPanel2Players", "选择你们的手");
  // Both panels have a child with this name, so a lookup has to go through the panel to reach the
  // right one.
  carousel(two, "ScrollRectPlayer1", two_player_carousel_at[0], 1, false);
  carousel(two, "ScrollRectPlayer2", two_player_carousel_at[1], 2, false);
  // on_start finds the holder by this name to request the advert. The two-player panel has this
  // strip where the one-player carousel has advert slots.
  Node& ad = ui::anchored(two, "NativeAdHolder", {0.5f, 0}, {0, 60}, {600, 80});
  ui::shape(ad, "AdView", {0, 0}, {600, 80}, panel_colour);
  ad.add<FacebookNativeAd>(FacebookNativeAd::Def{});

  // Belongs to the canvas and not to a panel, so it serves both modes, and comes after the panels,
  // so it is not covered by them.
  ui::on_click(button(c, "BackButton", {-560, 290}, small_button_size, "←", grey), menus,
               &MenuManager::BackToMainMenu);
  coin_holder(c, {1, 1}, {-130, -50}, {200, 50});
  // An invisible layer over everything built so far, the back button included. While active it
  // takes the taps meant for them, so it has to start switched off.
  Node& blocker = ui::fill(c, "ClickBlocker");
  ui::image(blocker, {0, 0, 0, 0}, SpriteShape::rect, true);
  blocker.set_active(false);
  build_curtain(c, reference);
  menus.currentMenu = &waiting_menu;
  // on_start looks for the mode's panel in this list alone, so another selection panel would have
  // to be entered here.
  menus.disabledObjects = {&one, &two};
}

}  // namespace

// LoadScene refuses a name that is not registered. "Splash", "MainScene" and "HandSelectionScene"
// are spelled out again in menu_manager.cpp, so a renamed scene must be changed in both places.
void register_menu_scenes(eng::Scenes& scenes) {
  scenes.add("__QuillmothIntroStatic", build_intro);
  scenes.add("Splash", build_splash);
  scenes.add("MainScene", build_main_scene);
  scenes.add("HandSelectionScene", build_hand_selection);
}

}  // namespace slap
