#include "games/toy/looks.h"

#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "engine/core/camera.h"
#include "engine/core/node.h"
#include "engine/core/world.h"
#include "engine/render/views.h"
#include "engine/ui/build.h"
#include "engine/ui/graphics.h"
#include "games/arena/stage.h"

namespace toy {

namespace {

using eng::Color;
using eng::Node;
using eng::Shape;
using eng::Vec3;

constexpr float pi = std::numbers::pi_v<float>;

// One shape of a model, in the model's frame (metres; front towards -z).
// `main` parts take the colour of the toy's sprite.
struct Part {
  Shape shape;
  Vec3 size;
  Vec3 at;
  Color color{1, 1, 1, 1};
  bool main = false;
  Vec3 euler{0};
  Vec3 scale{1};
};

constexpr Color ink{0.13f, 0.11f, 0.14f, 1};
constexpr Color white{0.97f, 0.97f, 0.95f, 1};
constexpr Color red{0.9f, 0.22f, 0.2f, 1};
constexpr Color yellow{1, 0.82f, 0.2f, 1};
constexpr Color orange{1, 0.55f, 0.12f, 1};
constexpr Color sky_blue{0.3f, 0.65f, 1, 1};
constexpr Color cream{0.97f, 0.88f, 0.72f, 1};
constexpr Color tyre{0.16f, 0.16f, 0.2f, 1};
constexpr Color glass{0.75f, 0.9f, 1, 1};
constexpr Color cyan{0.25f, 0.95f, 1, 1};
constexpr Color leaf{0.55f, 0.86f, 0.42f, 1};
constexpr Color shell_dark{0.12f, 0.42f, 0.2f, 1};
constexpr Color gold{1, 0.78f, 0.15f, 1};

// The models, built to sit on the floor from a centre 0.55 m up (where a
// toy glides) and to read from above: each has a silhouette of its own.
const std::vector<Part>& model_parts(ToyKind kind) {
  static const std::array<std::vector<Part>, toy_kinds> models = {{
      // ball: a sphere with two crossed bands and a cap where they meet
      {{Shape::sphere, Vec3(1), {0, -0.05f, 0}, {}, true},
       {Shape::cylinder, {1.04f, 0.2f, 1.04f}, {0, -0.05f, 0}, white, false, {0, 0, 90}},
       {Shape::cylinder, {1.04f, 0.2f, 1.04f}, {0, -0.05f, 0}, yellow, false, {90, 0, 0}},
       {Shape::sphere, Vec3(0.3f), {0, 0.42f, 0}, sky_blue}},
      // bear: body, head, round ears and a pale snout with its nose
      {{Shape::sphere, Vec3(0.8f), {0, -0.14f, 0.1f}, {}, true},
       {Shape::sphere, Vec3(0.62f), {0, 0.2f, -0.14f}, {}, true},
       {Shape::sphere, Vec3(0.26f), {-0.23f, 0.45f, -0.08f}, {}, true},
       {Shape::sphere, Vec3(0.26f), {0.23f, 0.45f, -0.08f}, {}, true},
       {Shape::sphere, Vec3(0.28f), {0, 0.14f, -0.42f}, cream},
       {Shape::sphere, Vec3(0.11f), {0, 0.22f, -0.55f}, ink}},
      // duck: a long body with its tail, a head and an orange bill
      {{Shape::sphere, Vec3(1), {0, -0.22f, 0.08f}, {}, true, Vec3(0), {0.85f, 0.6f, 1}},
       {Shape::sphere, Vec3(0.3f), {0, -0.02f, 0.52f}, {}, true},
       {Shape::sphere, Vec3(0.54f), {0, 0.2f, -0.2f}, {}, true},
       {Shape::sphere, Vec3(0.36f), {0, 0.14f, -0.5f}, orange, false, Vec3(0), {1, 0.35f, 0.85f}},
       {Shape::sphere, Vec3(0.09f), {-0.13f, 0.3f, -0.4f}, ink},
       {Shape::sphere, Vec3(0.09f), {0.13f, 0.3f, -0.4f}, ink}},
      // car: body, glass cabin under its roof, wheels
      {{Shape::box, {0.74f, 0.32f, 1.12f}, {0, -0.27f, 0}, {}, true},
       {Shape::box, {0.62f, 0.26f, 0.56f}, {0, 0.02f, 0.08f}, glass},
       {Shape::box, {0.66f, 0.06f, 0.5f}, {0, 0.17f, 0.1f}, {}, true},
       // the wheels in pairs: one axle each, standing out either side
       {Shape::cylinder, {0.36f, 0.9f, 0.36f}, {0, -0.37f, -0.34f}, tyre, false, {0, 0, 90}},
       {Shape::cylinder, {0.36f, 0.9f, 0.36f}, {0, -0.37f, 0.34f}, tyre, false, {0, 0, 90}}},
      // rocket: lying on its fins, red nose forward, a window and a flame
      {{Shape::capsule, {0.44f, 1.2f, 0.44f}, {0, -0.26f, 0}, {}, true, {90, 0, 0}},
       {Shape::sphere, Vec3(0.44f), {0, -0.26f, -0.4f}, red},
       {Shape::box, {0.9f, 0.06f, 0.3f}, {0, -0.26f, 0.38f}, red},
       {Shape::box, {0.06f, 0.52f, 0.3f}, {0, -0.1f, 0.38f}, red},
       {Shape::sphere, Vec3(0.18f), {0, -0.07f, -0.1f}, sky_blue},
       {Shape::sphere, Vec3(0.26f), {0, -0.26f, 0.66f}, orange, false, Vec3(0), {1, 1, 1.5f}}},
      // robot: a boxy body and head with a glowing visor, arms and antenna
      {{Shape::box, {0.62f, 0.5f, 0.42f}, {0, -0.24f, 0}, {}, true},
       {Shape::box, {0.48f, 0.34f, 0.4f}, {0, 0.18f, 0}, {}, true},
       {Shape::box, {0.38f, 0.1f, 0.06f}, {0, 0.2f, -0.21f}, cyan},
       {Shape::cylinder, {0.05f, 0.16f, 0.05f}, {0, 0.42f, 0}, tyre},
       {Shape::sphere, Vec3(0.15f), {0, 0.52f, 0}, red},
       {Shape::capsule, {0.17f, 0.52f, 0.17f}, {-0.41f, -0.22f, 0}, tyre},
       {Shape::capsule, {0.17f, 0.52f, 0.17f}, {0.41f, -0.22f, 0}, tyre}},
      // train: red wheels, the boiler with its chimney in front, the cab behind with a roof
      {{Shape::box, {0.64f, 0.14f, 1.12f}, {0, -0.44f, 0}, tyre},
       {Shape::cylinder, {0.3f, 0.82f, 0.3f}, {0, -0.38f, -0.3f}, red, false, {0, 0, 90}},
       {Shape::cylinder, {0.3f, 0.82f, 0.3f}, {0, -0.38f, 0.3f}, red, false, {0, 0, 90}},
       {Shape::cylinder, {0.48f, 0.64f, 0.48f}, {0, -0.14f, -0.2f}, {}, true, {90, 0, 0}},
       {Shape::box, {0.62f, 0.54f, 0.42f}, {0, -0.1f, 0.32f}, sky_blue},
       {Shape::box, {0.72f, 0.07f, 0.52f}, {0, 0.2f, 0.32f}, yellow},
       {Shape::cylinder, {0.17f, 0.32f, 0.17f}, {0, 0.2f, -0.38f}, tyre}},
      // turtle: a domed shell with a dark crown, head and four legs
      {{Shape::sphere, Vec3(1), {0, -0.28f, 0.02f}, {}, true, Vec3(0), {0.95f, 0.52f, 1.05f}},
       {Shape::sphere, Vec3(0.46f), {0, -0.04f, 0.02f}, shell_dark, false, Vec3(0), {1, 0.42f, 1}},
       {Shape::sphere, Vec3(0.32f), {0, -0.3f, -0.6f}, leaf},
       {Shape::sphere, Vec3(0.24f), {-0.39f, -0.45f, -0.34f}, leaf},
       {Shape::sphere, Vec3(0.24f), {0.39f, -0.45f, -0.34f}, leaf},
       {Shape::sphere, Vec3(0.24f), {-0.39f, -0.45f, 0.36f}, leaf},
       {Shape::sphere, Vec3(0.24f), {0.39f, -0.45f, 0.36f}, leaf}},
  }};
  return models[size_t(kind)];
}

constexpr std::array<const char*, toy_kinds> kind_names = {"ball",   "bear",  "duck",  "car",
                                                           "rocket", "robot", "train", "turtle"};

const std::vector<Part>* model_named(std::string_view name) {
  for (size_t i = 0; i < kind_names.size(); ++i)
    if (name == kind_names[i]) return &model_parts(ToyKind(i));
  return nullptr;
}

// A decor node under `parent` showing one shape.
Node& part_node(Node& parent, std::string name, const Part& p, Color main_color) {
  Node& n = parent.add_child(std::move(name));
  n.set_decor(true);
  n.set_local_position(p.at);
  if (p.euler != Vec3(0)) n.set_local_euler(p.euler);
  if (p.scale != Vec3(1)) n.set_local_scale(p.scale);
  n.add<eng::ShapeView>(eng::ShapeView::Def{
      .shape = p.shape, .size = p.size, .color = p.main ? main_color : p.color});
  return n;
}

Color shade(Color c, float k) {
  return {c.r * k, c.g * k, c.b * k, c.a};
}

Color mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a};
}

}  // namespace

const char* toy_kind_name(ToyKind kind) {
  return kind_names[size_t(kind)];
}

// ---- toys ------------------------------------------------------------------------

namespace {

// A model is built only while its toy is near what the camera shows: a
// level scatters over a hundred toys across an arena many screens wide, and
// every part costs each frame whether it is seen or not. Near: within
// `build_margin` metres of the ground the camera shows; a model goes again
// beyond `keep_margin`, so one at the edge does not come and go.
constexpr float build_margin = 4, keep_margin = 9;
constexpr uint64_t look_every = 4;
// The models stand on the floor from a centre this high (times the toy's
// scale), where the toys glide.
constexpr float model_centre = 0.55f;

}  // namespace

// The floor the main camera shows this frame, as a box in x and z; all of
// it for a camera whose view reaches the horizon (the menu's). One per
// world, shared by its pictures.
struct ToyPicture::View {
  uint64_t frame = ~uint64_t(0);
  bool everything = true;
  float x0 = 0, x1 = 0, z0 = 0, z1 = 0;
  uint64_t pictures = 0;  // pictures that asked, to spread their turns

  bool near(Vec3 p, float margin) const {
    return everything ||
           (p.x > x0 - margin && p.x < x1 + margin && p.z > z0 - margin && p.z < z1 + margin);
  }
  void update(eng::World& w) {
    if (frame == w.time().frame) return;
    frame = w.time().frame;
    everything = true;
    const eng::Camera* cam = eng::Camera::main(w);
    if (!cam) return;
    // The screen's corners, each from the near plane to the far one, down to the floor.
    const eng::Mat4 unproject =
        glm::inverse(cam->projection_matrix(w.screen()) * cam->view_matrix());
    float lo_x = 1e30f, hi_x = -1e30f, lo_z = 1e30f, hi_z = -1e30f;
    for (float nx : {-1.0f, 1.0f})
      for (float ny : {-1.0f, 1.0f}) {
        const glm::vec4 a = unproject * glm::vec4(nx, ny, -1, 1);
        const glm::vec4 b = unproject * glm::vec4(nx, ny, 1, 1);
        const Vec3 from = Vec3(a) / a.w, to = Vec3(b) / b.w;
        const Vec3 d = glm::normalize(to - from);
        if (d.y > -0.05f) return;
        const Vec3 p = from + d * (-from.y / d.y);
        lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x);
        lo_z = std::min(lo_z, p.z), hi_z = std::max(hi_z, p.z);
      }
    everything = false;
    x0 = lo_x, x1 = hi_x, z0 = lo_z, z1 = hi_z;
  }
};

void ToyPicture::set_sprite(eng::SpriteRef sprite) {
  const bool same =
      sprite_ && sprite && sprite_->name == sprite->name && sprite_->color == sprite->color;
  sprite_ = std::move(sprite);
  if (!same) stale_ = true;
}

void ToyPicture::on_after_frame() {
  if (!view_) {
    view_ = &world().state<View>();
    turn_ = view_->pictures++;
  }
  // Whether the toy is near the view is asked every few frames, each toy
  // on a frame of its own; the margins cover how far a toy or the camera
  // moves in between.
  if (stale_ || (world().time().frame + turn_) % look_every == 0) {
    Node* model = model_.get();
    const Node* toy = node().parent() ? node().parent() : &node();
    const Vec3 at = toy->position();
    view_->update(world());
    if (model && (stale_ || !sprite_ || !view_->near(at, keep_margin))) {
      model->destroy();
      model = nullptr;
    }
    if (!model && sprite_ && view_->near(at, build_margin)) model = &build();
    if (model) seat(*model, at.y);
  }
  // The model takes back whatever turn the picture was given, so it keeps
  // the toy's own upright facing.
  if (node().local_rotation() == undone_) return;
  undone_ = node().local_rotation();
  if (Node* model = model_.get()) {
    model->set_local_rotation(glm::inverse(undone_));
    seat(*model, node().position().y);
  }
}

void ToyPicture::seat(Node& model, float toy_height) {
  // A toy left lower than the others glide (one shed at the floor's height)
  // still has its model stand on the floor, not sunk into it.
  const float scale = node().lossy_scale().y;
  const float lift = scale > 0 ? model_centre - toy_height / scale : 0;
  model.set_local_position(glm::inverse(node().local_rotation()) * Vec3(0, lift, 0));
}

Node& ToyPicture::build() {
  stale_ = false;
  Node& model = node().add_child("Model");
  model.set_decor(true);
  undone_ = node().local_rotation();
  model.set_local_rotation(glm::inverse(undone_));
  model_ = &model;
  static const std::vector<Part> plain = {{Shape::sphere, Vec3(1), Vec3(0), {}, true}};
  const std::vector<Part>* parts = model_named(sprite_->name);
  int n = 0;
  for (const Part& p : parts ? *parts : plain)
    part_node(model, "Part" + std::to_string(++n), p, sprite_->color);
  return model;
}

// ---- contestants -------------------------------------------------------------------

void dress_contestant(Node& root, Node& body, Color color, float width, float height, bool player) {
  Node& figure = body.add_child("Figure");
  figure.set_decor(true);
  // From the contestant's feet.
  figure.set_position(root.position());
  figure.add<FaceHeading>(FaceHeading::Def{.root = &root});

  const float r = width / 2;
  part_node(figure, "Torso", {Shape::capsule, {width, height, width}, {0, height / 2, 0}, {}, true},
            color);
  // Eyes high on the front, where a camera from above still sees them.
  const Vec3 head{0, height - r, 0};
  for (float side : {-1.0f, 1.0f}) {
    const Vec3 d = glm::normalize(Vec3(0.36f * side, 0.62f, -0.7f));
    const std::string which = side < 0 ? "Left" : "Right";
    part_node(figure, "Eye" + which,
              {Shape::sphere, Vec3(0.3f * width), head + d * (0.9f * r), white}, color);
    part_node(figure, "Pupil" + which,
              {Shape::sphere, Vec3(0.14f * width), head + d * (1.15f * r), ink}, color);
    part_node(figure, "Hand" + which,
              {Shape::sphere,
               Vec3(0.34f * width),
               {side * 1.05f * r, 0.42f * height, -0.1f * r},
               shade(color, 0.8f)},
              color);
  }
  if (!player) return;
  // The player's crown: a gold band with points round its rim.
  const float top = height + 0.1f * r;
  part_node(figure, "Crown", {Shape::cylinder, {0.9f * r, 0.36f * r, 0.9f * r}, {0, top, 0}, gold},
            color);
  for (int i = 0; i < 5; ++i) {
    const float a = 2 * pi * float(i) / 5;
    part_node(figure, "Point" + std::to_string(i + 1),
              {Shape::sphere,
               Vec3(0.24f * r),
               {0.42f * r * std::sin(a), top + 0.24f * r, -0.42f * r * std::cos(a)},
               mix(gold, white, 0.2f)},
              color);
  }
}

void FaceHeading::on_start() {
  if (Node* root = def_.root.get()) last_ = root->position();
}

void FaceHeading::on_frame(float dt) {
  Node* root = def_.root.get();
  if (!root) return;
  const Vec3 now = root->position();
  const Vec3 moved = now - last_;
  last_ = now;
  // A step too small to see keeps the last heading (standing still, or the
  // jitter of a body pressed against a wall).
  if (moved.x * moved.x + moved.z * moved.z > 1e-6f) target_ = std::atan2(-moved.x, -moved.z);
  float turn = std::remainder(target_ - yaw_, 2 * pi);
  yaw_ += turn * std::min(1.0f, dt * def_.turn_rate);
  node().set_rotation(glm::angleAxis(yaw_, Vec3(0, 1, 0)));
}

// ---- plates --------------------------------------------------------------------

void Backing::draw(DrawContext& dc) {
  const eng::UiGeometry& g = dc.geometry;
  const eng::Vec2 k = g.node_scale() * g.canvas_scale;
  eng::Vec2 size = def.size * k;
  if (def.size == eng::Vec2(0)) {
    if (!text_) text_ = node().get<eng::Text>();
    eng::Text* text = text_.get();
    if (!text || text->text().empty() || !dc.metrics) return;
    const float letters = text->def.style.size * k.y;
    size = {measured_.of(*dc.metrics, text->text(), letters) + 2 * def.padding * k.x,
            letters * 1.45f};
  }
  const eng::Vec2 c = g.screen_centre() + def.offset * k;
  eng::DrawItem2D item;
  item.kind = eng::DrawItem2D::Kind::sprite;
  item.sprite = eng::ui::sprite(eng::SpriteShape::rounded_rect);
  item.rect = {c.x - size.x / 2, c.y - size.y / 2, size.x, size.y};
  item.color = def.color;
  item.clipped = dc.clipped;
  item.clip = dc.clip;
  dc.list.items.push_back(std::move(item));
}

// ---- the arena ------------------------------------------------------------------------

namespace {

// A decor box under `parent`, `size` centred `at`.
void decor_box(Node& parent, std::string name, Vec3 at, Vec3 size, Color color) {
  part_node(parent, std::move(name), {Shape::box, size, at, color}, color);
}

// Quasi-random numbers in [0, 1) that never touch the world's generator,
// so the look draws nothing from what decides the play.
float scatter(int i, int salt) {
  uint32_t h = uint32_t(i) * 2654435761u ^ uint32_t(salt) * 2246822519u;
  h ^= h >> 15;
  h *= 2654435761u;
  h ^= h >> 13;
  return float(h & 0xFFFFFF) / float(0x1000000);
}

void dress_wall(Node& wall, float floor_top, Color body, const ArenaDress& d) {
  auto* view = wall.get<eng::ShapeView>();
  if (!view) return;
  // In the wall's frame: its centre is halfway up its collider, and the
  // drawn wall grows from the collider's inner face outwards.
  const Vec3 size = view->def.size;
  const Vec3 at = wall.position();
  const bool along_x = size.x > size.z;
  const float length = along_x ? size.x : size.z;
  const float thick = along_x ? size.z : size.x;
  const float out = (along_x ? at.z : at.x) >= 0 ? 1.0f : -1.0f;
  const float inner = -out * thick / 2;
  const float bottom = floor_top - at.y, top = bottom + d.wall_height;
  // A box spanning `along` of the length, from `from` to `to` across
  // (outwards from the inner face), between heights y0 and y1.
  auto place = [&](std::string name, float along, float span, float from, float to, float y0,
                   float y1, Color c) {
    const float across = inner + out * (from + to) / 2;
    const Vec3 centre =
        along_x ? Vec3(along, (y0 + y1) / 2, across) : Vec3(across, (y0 + y1) / 2, along);
    const Vec3 extent = along_x ? Vec3(span, y1 - y0, to - from) : Vec3(to - from, y1 - y0, span);
    decor_box(wall, std::move(name), centre, extent, c);
  };
  place("Body", 0, length, 0, d.wall_thickness, bottom, top, body);
  // The top trim: a pale cap inside the wall's edges, so the wall frames
  // it, and toy blocks along it with gaps where the cap shows.
  const float cap = 0.14f, edge = 0.3f;
  place("Cap", 0, length + d.wall_thickness, edge, d.wall_thickness - edge, top, top + cap, d.trim);
  constexpr std::array<Color, 4> blocks = {
      {{0.95f, 0.3f, 0.28f, 1}, {1, 0.8f, 0.2f, 1}, {0.25f, 0.72f, 0.4f, 1}, {0.3f, 0.6f, 1, 1}}};
  const int n = std::max(1, int(std::round(length / d.block)));
  const float step = length / float(n);
  const float gap = 0.9f, margin = edge + 0.25f;
  for (int i = 0; i < n; ++i)
    place("Block" + std::to_string(i + 1), -length / 2 + (float(i) + 0.5f) * step, step - gap,
          margin, d.wall_thickness - margin, top + cap, top + cap + 0.5f,
          blocks[size_t(i) % blocks.size()]);
}

}  // namespace

void dress_arena(eng::World& w, Node& floor, const arena::WalledFloor& built, const ArenaDress& d) {
  const float size = built.size;
  const float half = size / 2;
  const float floor_top = built.top;
  // Lines over the tiles both ways; a tile holds several, so some show at
  // every zoom of the camera.
  Node& lines = w.create("FloorLines");
  lines.set_decor(true);
  const int n = int(std::round(size / d.line_step));
  for (int i = 1; i < n; ++i) {
    const float at = -half + float(i) * d.line_step;
    const bool major = i % 2 == 0;
    const float width = major ? 0.16f : 0.08f;
    Color c = d.line;
    if (!major) c.a *= 0.6f;
    for (bool along_x : {true, false}) {
      Node& line = lines.add_child((along_x ? "LineZ" : "LineX") + std::to_string(i));
      line.set_decor(true);
      line.set_local_position(along_x ? Vec3(0, floor_top + 0.01f, at)
                                      : Vec3(at, floor_top + 0.01f, 0));
      line.add<eng::ShapeView>(
          eng::ShapeView::Def{.shape = Shape::plane,
                              .size = along_x ? Vec3(size, 1, width) : Vec3(width, 1, size),
                              .color = c,
                              .unlit = true});
    }
  }
  for (auto& r : w.roots())
    if (r.get() != &floor && r->tag() == "Arena" && !r->decor())
      dress_wall(*r, floor_top, built.wall_color, d);

  // The land beyond the walls, and trees on it.
  Node& land = w.create("Land");
  land.set_decor(true);
  land.set_position({0, floor_top - 0.05f, 0});
  land.add<eng::ShapeView>(eng::ShapeView::Def{
      .shape = Shape::plane, .size = {d.land_size, 1, d.land_size}, .color = d.land});
  const float inner = half + 5, outer = half + 34;
  for (int i = 0; i < d.trees; ++i) {
    const float a = 2 * pi * scatter(i, 1);
    const float r = inner + (outer - inner) * scatter(i, 2);
    // Out to a square, not a circle: the walls are square.
    const float k = r / std::max(std::abs(std::cos(a)), std::abs(std::sin(a)));
    Node& tree = land.add_child("Tree" + std::to_string(i + 1));
    tree.set_decor(true);
    tree.set_local_position({std::cos(a) * k, 0, std::sin(a) * k});
    const float s = 0.55f + 0.45f * scatter(i, 3);
    tree.set_local_scale(Vec3(s));
    // Seen from above a tree is its crown.
    const Color crown = mix({0.2f, 0.55f, 0.25f, 1}, {0.45f, 0.75f, 0.3f, 1}, scatter(i, 4));
    part_node(tree, "Crown", {Shape::sphere, Vec3(3.4f), {0, 3.4f, 0}, crown}, {});
  }
}

}  // namespace toy
