/*
 * Shows the feed held in CrossPromotion::statics as an offer-wall list, a rotating icon, a
 * rotating banner and an interstitial picture, and opens the link behind a tap. The list looks for
 * data each time it is enabled until it has been set, the icon takes its pictures once at start,
 * and the banner copies the feed when created. Building, gliding and rotating run as routines that
 * wait between steps, so they look their scene objects up again after a wait and skip those that
 * are gone. Each tap ends in open_promoted_link.
 */
#include "games/slap/promotion_views.h"

#include <algorithm>

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/net/open_url.h"
#include "engine/ui/graphics.h"
#include "engine/ui/grid_layout.h"
#include "engine/ui/scroll_view.h"
#include "engine/ui/ui.h"
#include "games/slap/cross_promotion.h"
#include "games/slap/sound_manager.h"

namespace slap {

namespace {
constexpr double build_delay = 0.1;  // seconds after the first showing
constexpr float glide_time = 0.2f;   // seconds AddNewElement takes to reach the bottom
constexpr float height_margin = 50;  // reference pixels below the last entry
constexpr float far_below = 1.0e6f;  // past any list's end; the view's clamp gives the bottom
}  // namespace

bool open_promoted_link(eng::World& w, std::string_view url) {
  auto* opener = w.find_system<eng::UrlOpener>();
  if (!opener) {
    w.log().warn("cross-promotion: no link opener; {} not opened", url);
    return false;
  }
  return opener->open(url);
}

// Cuts twice: "page?id=app?x=1" loses "page?" at the first "?", then "?x=1" at the next, and
// "id=app" goes behind the store prefix. Without a second "?" find() gives npos and substr() keeps
// the whole rest.
std::string interstitial_store_link(std::string_view appLink) {
  size_t q = appLink.find('?');
  if (q == std::string_view::npos) return std::string(appLink);
  std::string_view rest = appLink.substr(q + 1);
  return "market://details?" + std::string(rest.substr(0, rest.find('?')));
}

void OfferWallLink::GetApp() {
  play_sound(world(), &SoundManager::buttonClick);
  open_promoted_link(world(), appLink);
}

// ---- DynamicScrollView --------------------------------------------------------

size_t DynamicScrollView::grid_children() const {
  eng::GridLayout* grid = def.gridLayout.get();
  if (!grid) return 0;
  size_t n = 0;
  // Entries marked for destruction do not count, though they may still hang under the grid.
  // on_enable() measures right after clearing the grid and would otherwise get the height of the
  // old entries.
  for (size_t i = 0; i < grid->node().child_count(); ++i)
    if (!grid->node().child(i)->destroying()) ++n;
  return n;
}

void DynamicScrollView::set_content_height() {
  eng::GridLayout* grid = def.gridLayout.get();
  eng::Node* content = def.scrollContent.get();
  auto* layout = content ? content->get<eng::RectLayout>() : nullptr;
  if (!grid || !layout) return;
  // Three entries 100 high with a spacing of 10 give 300 + 20 + 50 = 370. With no entries the
  // max() holds the gaps at 0, where n - 1 would take one spacing off, and only the margin of 50
  // is left.
  float n = static_cast<float>(grid_children());
  float height =
      n * grid->def.cell_size.y + std::max(n - 1, 0.0f) * grid->def.spacing.y + height_margin;
  layout->def.size.y = height;
}

void DynamicScrollView::on_enable() {
  const CrossPromotionStatics& s = CrossPromotion::statics(world());
  if (offerWallSet || !s.hasData) return;  // without data: try again next time
  // The count is kept for build_later(), which makes this many entries. With data but no apps the
  // children already under the grid stay, and the list still counts as set.
  noOfItems = static_cast<int>(s.ListGamesOfferWall.size());
  if (noOfItems > 0) {
    if (eng::GridLayout* grid = def.gridLayout.get())
      for (size_t i = 0; i < grid->node().child_count(); ++i) grid->node().child(i)->destroy();
    set_content_height();
    start_routine("Build", build_later());
  }
  // Set before the routine has built anything, so that enabling the list again within the 0.1 s
  // does not start a second build.
  offerWallSet = true;
}

eng::Routine DynamicScrollView::build_later() {
  co_await eng::wait_game(build_delay);
  eng::World& w = world();
  const CrossPromotionStatics& s = CrossPromotion::statics(w);
  eng::GridLayout* grid = def.gridLayout.get();
  // Checked after the wait, since the grid may have gone or the feed's state changed in the
  // meantime.
  if (!s.hasData || !s.internetOn || !grid || !def.item) co_return;
  for (int i = 1; i <= noOfItems; ++i) {
    eng::Node& entry = def.item(grid->node());
    entry.set_name("TabButton" + std::to_string(i));
    entry.set_local_scale({1, 1, 1});
    entry.set_active(true);
  }
  set_content_height();
  // Comes last because the entries must exist before they can be filled; without an instance they
  // stay as `item` made them.
  if (CrossPromotion* cp = CrossPromotion::Instance(w)) cp->InitializeOfferWall(w.find("Canvas"));
}

void DynamicScrollView::AddNewElement() {
  eng::GridLayout* grid = def.gridLayout.get();
  if (!grid || !def.item) return;
  eng::Node& entry = def.item(grid->node());
  // The new entry is already a child here and counts itself: after four entries it becomes
  // "TabButton5", in line with the names build_later() gives.
  entry.set_name("TabButton" + std::to_string(grid_children()));
  set_content_height();
  start_routine("Glide", glide_to_bottom());
}

eng::Routine DynamicScrollView::glide_to_bottom() {
  // The new height is laid out in the next frame; the bottom is known then.
  co_await eng::next_frame();
  eng::ScrollView* view = def.scrollRect.get();
  if (!view) co_return;
  eng::Vec2 from = view->content_position();
  // Scrolling far past the end stops at the bottom; that is where to glide.
  view->scroll_by({0, far_below});
  eng::Vec2 to = view->content_position();
  // Put back before the routine next waits, so the jump to the bottom is not seen and the glide
  // starts from where the list stood.
  view->set_content_position(from);
  float t = 0;
  while (t < 1) {
    co_await eng::next_frame();
    // A frame of 0.05 s adds 0.05 / 0.2 = 0.25, so four such frames make the glide. The min()
    // stops t at 1, which makes the last step land exactly on `to` even after a long frame.
    t = std::min(1.0f, t + world().time().delta / glide_time);
    if (eng::ScrollView* v = def.scrollRect.get()) v->set_content_position(from + (to - from) * t);
  }
}

// ---- OfferWallIconChanger -----------------------------------------------------

void OfferWallIconChanger::on_start() {
  const CrossPromotionStatics& s = CrossPromotion::statics(world());
  std::vector<eng::SpriteRef> icons;
  if (s.internetOn && s.hasData)
    for (const GameOfferWall& app : s.ListGamesOfferWall) icons.push_back(app.appIcon);
  else
    icons = def.listOfIcons;
  start_routine("Cycle", cycle(std::move(icons)));
}

// Takes the icons by value, so the routine owns its list across the waits and a later change of
// the feed does not disturb the index.
eng::Routine OfferWallIconChanger::cycle(std::vector<eng::SpriteRef> icons) {
  if (icons.empty()) co_return;  // nothing to show: the icon stays as built
  while (true) {
    if (currentIconNumber >= icons.size()) currentIconNumber = 0;
    if (eng::ImageView* holder = def.iconHolder.get())
      holder->def.sprite = icons[currentIconNumber];
    // Already points to the next icon while the current one shows; three icons run 0, 1, 2, 0.
    currentIconNumber = (currentIconNumber + 1) % icons.size();
    co_await eng::wait_game(def.timePeriodOfChange);
  }
}

// ---- CorvantaBanner -----------------------------------------------------------

void CorvantaBanner::on_create() {
  node().set_name("CorvantaBanner");
  if (eng::Node* n = node().find("AnimationHolder/Icon")) iconHolder = n->get<eng::ImageView>();
  if (eng::Node* n = node().find("AnimationHolder/Text")) appNameText = n->get<eng::Text>();
  const CrossPromotionStatics& s = CrossPromotion::statics(world());
  if (s.ListGamesOfferWall.empty()) return;
  // The three lists belong together by index, so they are emptied and refilled as one. An empty
  // feed returns before this and keeps the scene's own lists.
  def.listOfIcons.clear();
  def.listOfAppNames.clear();
  def.listOfAppLinks.clear();
  for (const GameOfferWall& app : s.ListGamesOfferWall) {
    def.listOfIcons.push_back(app.appIcon);
    def.listOfAppNames.push_back(app.appName);
    def.listOfAppLinks.push_back(app.appLink);
  }
}

void CorvantaBanner::on_start() {
  if (def.showOnStart) ShowCorvantaBanner();
}

void CorvantaBanner::ShowCorvantaBanner() {
  if (eng::Node* shown = node().child(0)) shown->set_active(true);
  // Stopping first keeps a second call from leaving two routines that both advance the banner.
  // currentAppNumber is not reset, so a banner hidden and shown again goes on with the next app.
  stop_routine("Refresh");
  start_routine("Refresh", refresh());
}

void CorvantaBanner::HideCorvantaBanner() {
  stop_routine("Refresh");
  if (eng::Node* shown = node().child(0)) shown->set_active(false);
}

eng::Routine CorvantaBanner::refresh() {
  // The three lists may differ in length when the scene prefills them; the
  // shortest decides, so no list is read past its end.
  size_t n =
      std::min({def.listOfIcons.size(), def.listOfAppNames.size(), def.listOfAppLinks.size()});
  if (n == 0) co_return;
  while (true) {
    if (currentAppNumber >= n) currentAppNumber = 0;
    if (eng::ImageView* icon = iconHolder.get())
      icon->def.sprite = def.listOfIcons[currentAppNumber];
    if (eng::Text* text = appNameText.get()) text->set_text(def.listOfAppNames[currentAppNumber]);
    // Changed in the same step as the picture and the name, with no wait between, so a tap opens
    // the app on show.
    appLink = def.listOfAppLinks[currentAppNumber];
    currentAppNumber = (currentAppNumber + 1) % n;
    co_await eng::wait_game(def.timePeriodOfChange);
  }
}

void CorvantaBanner::BannerClicked() {
  open_promoted_link(world(), appLink);
}

// ---- InterstitialLink ---------------------------------------------------------

void InterstitialLink::on_create() {
  const CrossPromotionStatics& s = CrossPromotion::statics(world());
  if (s.ListGamesInterstitial.empty()) return;
  // The result is used as an index, so range() has to leave out its upper bound: two entries give
  // 0 or 1.
  const GameInterstitial& pick = s.ListGamesInterstitial[static_cast<size_t>(
      world().random().range(0, static_cast<int>(s.ListGamesInterstitial.size())))];
  appLink = pick.appLink;
  def.startInterstitial = pick.appInterstitial;
  def.exitInterstitial = pick.appInterstitial;
}

void InterstitialLink::show(size_t entry, const eng::SpriteRef& fallback,
                            const std::string& fallback_link) {
  const CrossPromotionStatics& s = CrossPromotion::statics(world());
  if (!s.hasDataInterstitial) return;
  auto* image = node().get<eng::ImageView>();
  // Only a feed of exactly two entries has one for the start (0) and one for the exit (1), which
  // also keeps `entry` within the list. Other sizes take the fallback; without interstitial data
  // both the picture and appLink stay as they are.
  if (s.ListGamesInterstitial.size() == 2) {
    const GameInterstitial& e = s.ListGamesInterstitial[entry];
    if (image) image->def.sprite = e.appInterstitial;
    appLink = e.appLink;
  } else {
    if (image) image->def.sprite = fallback;
    appLink = fallback_link;
  }
}

void InterstitialLink::InitializeStartInterstitial() {
  show(0, def.startInterstitial, def.startInterstitialLink);
}

void InterstitialLink::InitializeExitInterstitial() {
  show(1, def.exitInterstitial, def.exitInterstitialLink);
}

void InterstitialLink::GetApp() {
  play_sound(world(), &SoundManager::buttonClick);
  open_promoted_link(world(), interstitial_store_link(appLink));
}

}  // namespace slap
