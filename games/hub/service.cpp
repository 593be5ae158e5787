/*
 * Sends questions and requests to the host app and turns its text answers into stored settings,
 * coins and unlocks. A request notes its reason in the statics of its bridge type before calling
 * out. When the answer comes in, on_message picks the handler by name, the handler parses the
 * text, takes the pending reason and passes it to the grant methods, which differ per bridge.
 * Those statics live in the world and not in the component, so a request outlasts the scene that
 * made it. Menu exits read the layout that an earlier answer stored.
 */
#include "games/hub/service.h"

#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/host/protocol.h"
#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/store/store.h"
#include "engine/store/store_system.h"
#include "games/hub/global_value.h"
#include "games/hub/hub.h"
#include "games/hub/keys.h"
#include "games/hub/music.h"
#include "games/hub/player_prefs_extend.h"
#include "games/hub/rewards.h"
#include "games/hub/scene_names.h"
#include "games/hub/text_parse.h"

namespace hub {

namespace {
constexpr int32_t idle_reason = 99;
constexpr int32_t video_coins = 500;    // reasons 1 and 21
constexpr int32_t rating_coins = 5000;  // rating reason 1
// Zero-based, so this is the seventh element.
constexpr size_t game5_record = 6;      // element of TheRecordNumber the rating sets
}  // namespace

// ---- requests -----------------------------------------------------------

void Bridge::CallVideo(int num) {
  // The reason and flag are set before the host is called, so even an immediate answer finds them.
  // There is one slot: asking for 40 and then 41 before an answer leaves 41, and a single "true"
  // grants only that.
  statics().order_num1 = num;
  statics().video_pending = true;
  eng::host(world()).call(eng::host_method::show_Inter_Video_Ad, num);
}
void Bridge::CallComment(int num) {
  // Separate from the video slot, so a video and a rating can be pending together without mixing
  // up their reasons.
  statics().order_num2 = num;
  statics().rating_pending = true;
  eng::host(world()).call(eng::host_method::show_Cm_Dialog, num);
}
void Bridge::CallVideoAppeared() {
  eng::host(world()).call(eng::host_method::get_Show_Video_Button);
}
void Bridge::CallCommentAppeared() {
  eng::host(world()).call(eng::host_method::get_Show_Cm_Button);
}
void Bridge::CallUIType() {
  eng::host(world()).call(eng::host_method::get_UI_Type);
}
void Bridge::CallShowAdsLevel() {
  eng::host(world()).call(eng::host_method::get_Show_Ad_Level);
}
void Bridge::CallShowAds() {
  eng::host(world()).call(eng::host_method::show_Inter_Ad);
}
void Bridge::CallShowToast(std::string_view str0) {
  eng::host(world()).call(eng::host_method::showToast, {std::string(str0)});
}
void Bridge::CallInMenu() {
  eng::host(world()).call(eng::host_method::in_Maps_Screen);
}
void Bridge::CallInGame() {
  eng::host(world()).call(eng::host_method::in_Game_Screen);
}
void Bridge::OpenMoreGame() {
  eng::host(world()).call(eng::host_method::RX_MoreGame);
}
void Service_hand::CallShowPhoneShake(int a) {
  statics(world()).order_num3 = a;
  eng::host(world()).call(eng::host_method::show_Phone_Vibrator, a);
}

void Bridge::OpenInfo() {
  if (eng::Node* canvas = world().find("Canvas"))
    if (eng::Node* info = canvas->find("Information")) info->set_active(true);
}

// ---- start-up -------------------------------------------------------------

void Bridge::start_up() {
  // Brings the stored array into memory before a rating grant can change one element and save the
  // array again.
  GlobalValue(world()).LoadTheRecordNumber();
  // A knockout round ends on time scale 0 and a jump-duel slow motion on a
  // short physics step; the next scene with a bridge starts at normal speed.
  world().time().scale = 1;
  world().time().fixed_step = 0.02f;
  // The flag skips only the questions; the record load and the clock reset above still happen.
  if (!statics().KestrelEditor) {
    CallVideoAppeared();
    CallCommentAppeared();
  }
}

void Service::on_create() {
  eng::Store& s = eng::store(world());
  // Tests for the key and not for a zero balance, so a player who has spent everything is not
  // given 100 coins again. Service_hand has no such step.
  if (!s.has(keys::Coin)) {
    s.set_int(keys::Coin, 100);
    s.flush();
  }
  start_up();
}

// Back stays empty in other scenes, or when "Canvas1" or its child is missing; GameExit then does
// not leave LXZZ.
void Service::on_start() {
  if (world().get<eng::Scenes>().active() != scene::LXZZ) return;
  if (eng::Node* canvas = world().find("Canvas1")) Back = canvas->find("Back");
}

// State is looked up by type, so the two derived structs keep the bridges' pending requests apart
// although their shared fields come from one base.
ServiceStatics& Service::statics(eng::World& w) {
  return w.state<ServiceStatics>();
}
ServiceHandStatics& Service_hand::statics(eng::World& w) {
  return w.state<ServiceHandStatics>();
}

// ---- answers --------------------------------------------------------------

std::optional<int32_t> Bridge::parse_value(std::string_view method, std::string_view str) {
  auto v = parse_int32(str);
  if (!v) world().log().debug("host answer {}(\"{}\") is not an integer; dropped", method, str);
  return v;
}

// A dropped text leaves the earlier stored value in place, as do the three value handlers below.
void Bridge::GetValueOfVideoCallback(std::string_view str) {
  if (auto v = parse_value(eng::host_answer::GetValueOfVideoCallback, str))
    GlobalValue(world()).set_VideoAppear(*v);
}
void Bridge::GetValueOfCommentCallback(std::string_view str) {
  if (auto v = parse_value(eng::host_answer::GetValueOfCommentCallback, str))
    GlobalValue(world()).set_CommentAppear(*v);
}
void Bridge::GetShowAdsLevel(std::string_view str) {
  if (auto v = parse_value(eng::host_answer::GetShowAdsLevel, str))
    GlobalValue(world()).set_GetShowAdsLevel(*v);
}
void Service::GetUIType(std::string_view str) {
  if (auto v = parse_value(eng::host_answer::GetUIType, str))
    GlobalValue(world()).set_UITpyeAppear(*v);
}

void Bridge::add_coins(int32_t amount) {
  _Coin = GlobalValue(world()).add_Coin(amount);
}

void Bridge::GetVideoCallback(std::string_view str) {
  auto watched = parse_truth(str);
  if (!watched) {
    world().log().debug("host answer GetVideoCallback(\"{}\") is not a truth; dropped", str);
    return;
  }
  BridgeStatics& st = statics();
  if (!*watched) return;  // the reason stays pending
  if (!st.video_pending) {
    world().log().debug("GetVideoCallback(true) with no video asked for; nothing granted");
    return;
  }
  // The reason is copied and the request cleared before granting. A repeated "true" then finds
  // nothing pending, and a grant that asks for another video keeps its new request.
  int32_t reason = st.order_num1;
  st.video_pending = false;
  st.order_num1 = idle_reason;
  grant_video(reason);
}

void Bridge::GetCmCallback(std::string_view str) {
  auto rated = parse_truth(str);
  if (!rated) {
    world().log().debug("host answer GetCmCallback(\"{}\") is not a truth; dropped", str);
    return;
  }
  BridgeStatics& st = statics();
  if (!*rated) return;
  if (!st.rating_pending) {
    world().log().debug("GetCmCallback(true) with no rating asked for; nothing granted");
    return;
  }
  // Same order as for videos: clear first, then grant, so one dialog pays once.
  int32_t reason = st.order_num2;
  st.rating_pending = false;
  st.order_num2 = idle_reason;
  grant_rating(reason);
  CallCommentAppeared();  // the host may switch the gate off now
}

// Any other reason grants nothing, yet the caller has already used up the request.
void Bridge::grant_rating(int32_t reason) {
  if (reason == 1) {
    add_coins(rating_coins);
  } else if (reason == 2) {
    GlobalValue g(world());
    g.TheRecordNumber()[game5_record] = 1;
    g.SaveTheRecordNumber();
  }
}

void Service::grant_rating(int32_t reason) {
  // The base saves the record, which is the lasting unlock. Hiding the lock only updates the scene
  // on show and is skipped when no lock node is held.
  Bridge::grant_rating(reason);
  if (reason == 2)
    if (eng::Node* lock = world().state<HubLock>().Game5Lock.get()) lock->set_active(false);
}

void Service::grant_video(int32_t reason) {
  switch (reason) {
    case 1:
      add_coins(video_coins);
      break;
    default:
      // The games' own reasons, registered by each game (3 is granted by its
      // game when it asks).
      grant_video_reward(world(), BridgeKind::service, reason, *this);
      break;
  }
}

// Reason 21 pays here what reason 1 pays in Service; a 1 on this bridge goes to the registered
// grants instead.
void Service_hand::grant_video(int32_t reason) {
  switch (reason) {
    case 21:
      add_coins(video_coins);
      break;
    default:
      grant_video_reward(world(), BridgeKind::service_hand, reason, *this);
      break;
  }
}

void Bridge::on_frame(float) {
  if (auto* in = world().find_system<eng::Input>(); in && in->back_pressed()) GameExit();
}

// Names must match exactly, including case. True means the name was known, even if its text was
// then dropped.
bool Bridge::on_message(std::string_view method, std::string_view arg) {
  if (method == eng::host_answer::GetVideoCallback)
    GetVideoCallback(arg);
  else if (method == eng::host_answer::GetCmCallback)
    GetCmCallback(arg);
  else if (method == eng::host_answer::GetValueOfVideoCallback)
    GetValueOfVideoCallback(arg);
  else if (method == eng::host_answer::GetValueOfCommentCallback)
    GetValueOfCommentCallback(arg);
  else if (method == eng::host_answer::GetShowAdsLevel)
    GetShowAdsLevel(arg);
  else
    return false;
  return true;
}

bool Service::on_message(std::string_view method, std::string_view arg) {
  // Handled only by this bridge, so a layout answer that arrives while the duel's bridge is on the
  // camera is not stored.
  if (method == eng::host_answer::GetUIType) {
    GetUIType(arg);
    return true;
  }
  return Bridge::on_message(method, arg);
}

// ---- exit routing -----------------------------------------------------------

bool go_to_hub(eng::World& w) {
  int32_t layout = GlobalValue(w).UITpyeAppear();
  if (layout == 1) return w.get<eng::Scenes>().load(scene::GameStart1);
  if (layout == 2) return w.get<eng::Scenes>().load(scene::GameStart2);
  w.log().debug("hub layout {} is neither 1 nor 2; staying", layout);
  return false;
}

// The music is destroyed by hand because it is kept alive across scene loads. Scenes not listed
// here ignore the exit.
void Service::GameExit() {
  const std::string active = world().get<eng::Scenes>().active();
  if (active == scene::EnterName) {
    destroy_music<BGMusic>(world());
    go_to_hub(world());
  } else if (active == scene::MainMenu) {
    destroy_music<GameBGM>(world());
    go_to_hub(world());
  } else if (active == scene::JYMainMenu) {
    // The exit does not wait for the answer: go_to_hub uses whatever layout is stored at that
    // moment.
    CallUIType();
    destroy_music<JYGameBGM>(world());
    go_to_hub(world());
  } else if (active == scene::OnePlayerModeMenu || active == scene::TwoPlayerModeMenu) {
    world().get<eng::Scenes>().load(scene::JYMainMenu);
  } else if (active == scene::MNMainMenu) {
    destroy_music<MNGameBGM>(world());
    go_to_hub(world());
  } else if (active == scene::LXZZ) {
    if (Back && Back->active()) go_to_hub(world());
  } else if (active == scene::GameStart1 || active == scene::GameStart2) {
    eng::host(world()).call(eng::host_method::gameExit);
  }
}

void Service_hand::GameExit() {
  if (world().get<eng::Scenes>().active() != scene::MainScene) return;
  CallUIType();
  // These nodes can be kept alive across loads, so the load alone would carry them into the hub.
  for (const char* name : {"GlobalVariables", "SoundManager"})
    if (eng::Node* n = world().find(name)) n->destroy();
  // Unlike go_to_hub, this leaves for any layout: 7 loads GameStart2 here, while go_to_hub would
  // stay.
  world().get<eng::Scenes>().load(GlobalValue(world()).UITpyeAppear() == 1 ? scene::GameStart1
                                                                           : scene::GameStart2);
}

eng::Node& main_camera(eng::World& w, const eng::Camera::Def& def, BridgeKind kind) {
  // The find functions below look for this exact name.
  eng::Node& cam = w.create("Main Camera");
  cam.set_tag("MainCamera");
  cam.add<eng::Camera>(def);
  if (kind == BridgeKind::service)
    cam.add<Service>();
  else
    cam.add<Service_hand>();
  return cam;
}

// Also null when the camera carries the other bridge, so callers in shared code must check.
Service* find_service(eng::World& w) {
  eng::Node* cam = w.find("Main Camera");
  return cam ? cam->get<Service>() : nullptr;
}
Service_hand* find_service_hand(eng::World& w) {
  eng::Node* cam = w.find("Main Camera");
  return cam ? cam->get<Service_hand>() : nullptr;
}

}  // namespace hub
