/*
 * Keeps one StoreSystem per world: a repeated install returns the store already there and ignores
 * the new path, even a different one.
 */
#include "engine/store/store_system.h"

#include "engine/core/world.h"

namespace eng {

Store& StoreSystem::install(World& w, const std::filesystem::path& file) {
  if (auto* s = w.find_system<StoreSystem>()) return s->store();
  Store st = file.empty() ? Store::memory(w.log()) : Store::open(file, w.log());
  return w.install(std::make_unique<StoreSystem>(std::move(st))).store();
}

Store& store(World& w) {
  return w.get<StoreSystem>().store();
}

}  // namespace eng
