/*
 * Hashes a world by feeding its scene, clock, random probe, node trees, stored values and host
 * call count to one Digest in a fixed order. Adding, dropping or reordering a fed value changes
 * the result, and with it the digests pinned by golden tests.
 */
#include "engine/testing/digest.h"

#include <fmt/format.h>

#include "engine/core/world.h"
#include "engine/host/host.h"
#include "engine/scene/scene.h"
#include "engine/store/store_system.h"
#include "engine/ui/graphics.h"

namespace eng {

void Digest::bytes(const void* p, size_t n) {
  auto* b = static_cast<const unsigned char*>(p);
  // Exclusive-or comes before the multiplication, as FNV-1a requires; the unsigned product wraps
  // modulo 2 to the power 64.
  for (size_t i = 0; i < n; ++i) h_ = (h_ ^ b[i]) * 1099511628211ull;
}

void Digest::text(std::string_view s) {
  bytes(s.data(), s.size());
  bytes("\0", 1);
}

namespace {
void add_node(const Node& n, Digest& d) {
  if (n.decor()) return;
  d.text(n.name());
  d.text(n.tag());
  d.pod(n.active());
  d.pod(n.local_position());
  d.pod(n.local_rotation());
  d.pod(n.local_scale());
  if (auto* t = n.get<Text>()) d.text(t->text());
  // The count goes in before the children, so that a child and a sibling of the same content hash
  // differently. Decor children are left out of it.
  size_t kept = 0;
  for (size_t i = 0; i < n.child_count(); ++i) kept += !n.child(i)->decor();
  d.pod(kept);
  for (size_t i = 0; i < n.child_count(); ++i) add_node(*n.child(i), d);
}
}  // namespace

uint64_t world_digest(World& w) {
  Digest d;
  if (auto* scenes = w.find_system<Scenes>()) d.text(scenes->active());
  d.pod(w.time().frame);
  d.pod(w.time().game_time);
  d.pod(w.time().scale);
  Random probe = w.random();  // a copy: the digest must not draw
  d.pod(probe.next_u32());
  for (auto& r : w.roots()) add_node(*r, d);
  if (w.find_system<StoreSystem>())
    store(w).for_each([&](std::string_view key, const Value& v) {
      d.text(key);
      // The type index keeps an integer and a float with equal bits apart.
      d.pod(v.index());
      if (auto* s = std::get_if<std::string>(&v))
        d.text(*s);
      else if (auto* i = std::get_if<int32_t>(&v))
        d.pod(*i);
      else
        d.pod(std::get<float>(v));
    });
  if (auto* h = w.find_system<Host>()) d.pod(h->calls().size());
  return d.value();
}

std::string world_digest_hex(World& w) {
  return fmt::format("{:016x}", world_digest(w));
}

}  // namespace eng
