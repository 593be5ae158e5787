#include "app/state_dump.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/net/open_url.h"
#include "engine/scene/scene.h"
#include "engine/store/store_system.h"
#include "engine/ui/graphics.h"

namespace app {

namespace {

using nlohmann::ordered_json;

ordered_json vec(eng::Vec3 v) {
  return ordered_json::array({v.x, v.y, v.z});
}

void dump_node(const eng::Node& n, ordered_json& out) {
  ordered_json j;
  j["path"] = n.path();
  j["active"] = n.active();
  j["tag"] = n.tag();
  j["position"] = vec(n.position());
  j["scale"] = vec(n.lossy_scale());
  if (auto* t = n.get<eng::Text>()) j["text"] = t->text();
  out.push_back(std::move(j));
  for (size_t i = 0; i < n.child_count(); ++i) dump_node(*n.child(i), out);
}

struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
  }
  void text(std::string_view s) {
    bytes(s.data(), s.size());
    bytes("\0", 1);
  }
  template <class T>
  void pod(const T& v) {
    bytes(&v, sizeof v);
  }
};

void hash_node(const eng::Node& n, Fnv& f) {
  f.text(n.name());
  f.text(n.tag());
  f.pod(n.active());
  f.pod(n.local_position());
  f.pod(n.local_rotation());
  f.pod(n.local_scale());
  if (auto* t = n.get<eng::Text>()) f.text(t->text());
  f.pod(n.child_count());
  for (size_t i = 0; i < n.child_count(); ++i) hash_node(*n.child(i), f);
}

}  // namespace

std::string dump_state(eng::World& w) {
  ordered_json doc;
  auto* scenes = w.find_system<eng::Scenes>();
  doc["scene"] = scenes ? scenes->active() : "";
  doc["frame"] = w.time().frame;

  ordered_json stored = ordered_json::array();
  if (w.find_system<eng::StoreSystem>()) {
    eng::store(w).for_each([&](std::string_view key, const eng::Value& v) {
      ordered_json e;
      e["key"] = key;
      if (auto* i = std::get_if<int32_t>(&v)) {
        e["type"] = "int";
        e["value"] = *i;
      } else if (auto* f = std::get_if<float>(&v)) {
        e["type"] = "float";
        e["value"] = *f;
      } else {
        e["type"] = "text";
        e["value"] = std::get<std::string>(v);
      }
      stored.push_back(std::move(e));
    });
  }
  doc["stored"] = std::move(stored);

  ordered_json calls = ordered_json::array();
  if (auto* h = w.find_system<eng::Host>())
    for (auto& c : h->calls())
      calls.push_back({{"method", c.method}, {"args", c.args}, {"frame", c.frame}});
  doc["host_calls"] = std::move(calls);

  ordered_json urls = ordered_json::array();
  if (auto* opener = w.find_system<eng::UrlOpener>())
    for (auto& u : opener->opened())
      urls.push_back({{"url", u.url},
                      {"opened", u.kind == eng::UrlKind::refused      ? "refused"
                                 : u.kind == eng::UrlKind::store_page ? "store page"
                                                                      : "web"}});
  doc["urls"] = std::move(urls);

  ordered_json nodes = ordered_json::array();
  for (auto& r : w.roots()) dump_node(*r, nodes);
  doc["nodes"] = std::move(nodes);
  return doc.dump(2) + "\n";
}

uint64_t world_hash(eng::World& w) {
  Fnv f;
  if (auto* scenes = w.find_system<eng::Scenes>()) f.text(scenes->active());
  f.pod(w.time().frame);
  f.pod(w.time().game_time);
  f.pod(w.time().scale);
  eng::Random probe = w.random();  // a copy: hashing must not draw
  f.pod(probe.next_u32());
  for (auto& r : w.roots()) hash_node(*r, f);
  if (w.find_system<eng::StoreSystem>())
    eng::store(w).for_each([&](std::string_view key, const eng::Value& v) {
      f.text(key);
      f.pod(v.index());
      if (auto* s = std::get_if<std::string>(&v))
        f.text(*s);
      else if (auto* i = std::get_if<int32_t>(&v))
        f.pod(*i);
      else
        f.pod(std::get<float>(v));
    });
  if (auto* h = w.find_system<eng::Host>()) f.pod(h->calls().size());
  return f.h;
}

}  // namespace app
