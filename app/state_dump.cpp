#include "app/state_dump.h"

#include <fmt/format.h>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/script_runner.h"
#include "engine/anim/animator.h"
#include "engine/core/state_fields.h"
#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/net/open_url.h"
#include "engine/render/views.h"
#include "engine/scene/scene.h"
#include "engine/store/store_system.h"
#include "engine/ui/graphics.h"

namespace app {

namespace {

using nlohmann::ordered_json;

// The length of the well-formed UTF-8 sequence at the start of `s` (no
// overlong forms, surrogates or code points past U+10FFFF), or 0.
size_t utf8_length(std::string_view s) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  auto follows = [&](size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return i < s.size() && at(i) >= lo && at(i) <= hi;
  };
  unsigned c = at(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return follows(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    unsigned lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
    return follows(1, lo, hi) && follows(2) ? 3 : 0;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    unsigned lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
    return follows(1, lo, hi) && follows(2) && follows(3) ? 4 : 0;
  }
  return 0;
}

// Texts go into the dump as they are when they are UTF-8 (JSON can hold
// nothing else); each stray byte of one that is not is written as \xNN, so
// the dump stays readable and nothing of the text is lost.
std::string text(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  while (!s.empty()) {
    size_t n = utf8_length(s);
    if (n) {
      out.append(s.substr(0, n));
    } else {
      n = 1;
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(s[0]));
    }
    s.remove_prefix(n);
  }
  return out;
}

ordered_json texts(const std::vector<std::string>& list) {
  ordered_json out = ordered_json::array();
  for (const std::string& s : list) out.push_back(text(s));
  return out;
}

ordered_json vec(eng::Vec3 v) {
  return ordered_json::array({v.x, v.y, v.z});
}

ordered_json colour(eng::Color c) {
  return ordered_json::array({c.r, c.g, c.b, c.a});
}

// What a picture on the node looks like as drawn, so a check can see a fade
// or a dimmed button: images (with a button's tint), 3D shapes, sprites.
std::optional<eng::Color> picture_colour(const eng::Node& n) {
  if (auto* i = n.get<eng::ImageView>()) return i->drawn_color();
  if (auto* s = n.get<eng::ShapeView>()) return s->def.color;
  if (auto* s = n.get<eng::SpriteView>()) return s->def.color;
  return std::nullopt;
}

ordered_json field_value(const eng::StateFields::Value& v) {
  if (auto* s = std::get_if<std::string>(&v)) return text(*s);
  return std::visit([](const auto& x) { return ordered_json(x); }, v);
}

void dump_node(const eng::Node& n, ordered_json& out) {
  ordered_json j;
  j["path"] = text(n.path());
  j["active"] = n.active();
  j["tag"] = text(n.tag());
  j["position"] = vec(n.position());
  j["scale"] = vec(n.lossy_scale());
  if (auto c = picture_colour(n)) j["color"] = colour(*c);
  if (auto* t = n.get<eng::Text>()) {
    j["text"] = text(t->text());
    j["text_color"] = colour(t->color());
  }
  if (auto* a = n.get<eng::Animator>())
    j["animator"] = {{"state", text(a->current_state())}, {"time", a->normalized_time()}};
  eng::StateFields fields;
  for (auto& c : n.components())
    if (!c->destroying()) c->state_fields(fields);
  if (!fields.fields().empty()) {
    ordered_json f = ordered_json::object();
    for (auto& [name, value] : fields.fields()) f[text(name)] = field_value(value);
    j["fields"] = std::move(f);
  }
  out.push_back(std::move(j));
  for (size_t i = 0; i < n.child_count(); ++i) dump_node(*n.child(i), out);
}

}  // namespace

std::string dump_state(eng::World& w) {
  ordered_json doc;
  auto* scenes = w.find_system<eng::Scenes>();
  doc["scene"] = text(scenes ? scenes->active() : "");
  doc["frame"] = w.time().frame;

  ordered_json stored = ordered_json::array();
  if (w.find_system<eng::StoreSystem>()) {
    eng::store(w).for_each([&](std::string_view key, const eng::Value& v) {
      ordered_json e;
      e["key"] = text(key);
      e["type"] = stored_type(v);
      if (auto* i = std::get_if<int32_t>(&v))
        e["value"] = *i;
      else if (auto* f = std::get_if<float>(&v))
        e["value"] = *f;
      else
        e["value"] = text(std::get<std::string>(v));
      stored.push_back(std::move(e));
    });
  }
  doc["stored"] = std::move(stored);

  ordered_json calls = ordered_json::array();
  if (auto* h = w.find_system<eng::Host>())
    for (auto& c : h->calls())
      calls.push_back({{"method", text(c.method)}, {"args", texts(c.args)}, {"frame", c.frame}});
  doc["host_calls"] = std::move(calls);

  ordered_json urls = ordered_json::array();
  if (auto* opener = w.find_system<eng::UrlOpener>())
    for (auto& u : opener->opened())
      urls.push_back({{"url", text(u.url)},
                      {"opened", u.kind == eng::UrlKind::refused      ? "refused"
                                 : u.kind == eng::UrlKind::store_page ? "store page"
                                                                      : "web"}});
  doc["urls"] = std::move(urls);

  ordered_json nodes = ordered_json::array();
  for (auto& r : w.roots()) dump_node(*r, nodes);
  doc["nodes"] = std::move(nodes);
  // Every text above is UTF-8 already; replacing is only the last guard
  // that a dump can never throw.
  return doc.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace app
