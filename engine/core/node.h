// Node: an object of a scene. It has a name, a tag, an active flag, a
// transform relative to its parent, ordered children and components.
//
// Nodes are made by World::create (or Node::add_child) and owned by their
// parent, or by the world for root nodes. destroy() is deferred to the end
// of the current phase, so it is safe inside any hook or routine.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {

class Node final : public Object {
 public:
  ~Node() override;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }
  /// An integer the physics modules read as the collision layer (0..31).
  int layer() const { return layer_; }
  void set_layer(int layer) { layer_ = layer; }

  // Activity.
  bool active_self() const { return active_self_; }
  /// Active itself and all its ancestors: only such nodes run hooks.
  bool active() const { return active_; }
  void set_active(bool active);
  /// True from destroy() until the node is gone at the end of the phase.
  bool destroying() const { return destroying_; }
  void destroy();
  /// Survives scene loads (root nodes only; a child is moved to the root).
  bool keep_alive() const { return keep_alive_; }
  /// Drawn only: what this node and its subtree show (a burst, a pop, a
  /// shadow) is no part of the game's state, and no rule may read it. The
  /// world digest passes such subtrees by, so presentation can change
  /// without changing how a run goes.
  bool decor() const { return decor_; }
  void set_decor(bool decor) { decor_ = decor; }

  // Hierarchy.
  Node* parent() const { return parent_; }
  /// Moves under `parent` (null: a root), keeping the world transform when
  /// `keep_world` is set, else the local one.
  void set_parent(Node* parent, bool keep_world = true);
  size_t child_count() const { return children_.size(); }
  /// The i-th child in order, or null when there is none.
  Node* child(size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
  size_t sibling_index() const;
  void set_sibling_index(size_t index);
  /// Makes a child at the end of the children.
  Node& add_child(std::string name);
  /// A descendant by a path of names ("Body/HeaderHolder/Text"), active or
  /// not; null when any segment is missing. An empty path names this node.
  Node* find(std::string_view path) const;
  /// First node in this subtree (this one included) with the tag.
  Node* find_with_tag(std::string_view tag, bool include_inactive = false);
  /// Path of names from the root, as World::find takes it.
  std::string path() const;
  bool is_descendant_of(const Node& ancestor) const;

  // Transform. Rotations are quaternions; euler helpers take degrees.
  Vec3 local_position() const { return local_position_; }
  Quat local_rotation() const { return local_rotation_; }
  Vec3 local_scale() const { return local_scale_; }
  void set_local_position(Vec3 p);
  void set_local_rotation(Quat q);
  void set_local_scale(Vec3 s);
  void set_local_euler(Vec3 degrees) { set_local_rotation(euler_degrees(degrees)); }
  Vec3 local_euler() const { return to_euler_degrees(local_rotation_); }

  Vec3 position() const;
  void set_position(Vec3 p);
  Quat rotation() const;
  void set_rotation(Quat q);
  Vec3 euler() const { return to_euler_degrees(rotation()); }
  void set_euler(Vec3 degrees) { set_rotation(euler_degrees(degrees)); }
  /// World scale as the product of local scales (ignores skew).
  Vec3 lossy_scale() const;
  const Mat4& world_matrix() const;
  Vec3 forward() const { return rotation() * Vec3(0, 0, 1); }
  Vec3 right() const { return rotation() * Vec3(1, 0, 0); }
  Vec3 up() const { return rotation() * Vec3(0, 1, 0); }
  void translate(Vec3 world_delta) { set_position(position() + world_delta); }
  /// Turns so that forward points at `target`.
  void look_at(Vec3 target, Vec3 up = Vec3(0, 1, 0));
  Vec3 transform_point(Vec3 local) const;
  Vec3 inverse_transform_point(Vec3 world) const;

  // Components.
  /// Adds a component built from `args`; hooks start as the lifecycle says.
  template <class T, class... A>
  T& add(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto owned = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *owned;
    attach(std::move(owned));
    return ref;
  }
  /// The first component of type T (or derived), or null.
  template <class T>
  T* get() const {
    for (auto& c : components_)
      if (auto* p = dynamic_cast<T*>(c.get()); p && !c->destroying()) return p;
    return nullptr;
  }
  template <class T>
  std::vector<T*> get_all() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (auto* p = dynamic_cast<T*>(c.get()); p && !c->destroying()) out.push_back(p);
    return out;
  }
  /// First T on this node or a descendant (active ones unless asked).
  template <class T>
  T* get_in_children(bool include_inactive = false) const {
    if (!include_inactive && !active_) return nullptr;
    if (auto* p = get<T>()) return p;
    for (auto& c : children_)
      if (auto* p = c->get_in_children<T>(include_inactive)) return p;
    return nullptr;
  }
  template <class T>
  T* get_in_parent() const {
    for (const Node* n = this; n; n = n->parent_)
      if (auto* p = n->get<T>()) return p;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class World;
  friend class Component;
  Node() = default;
  void attach(std::unique_ptr<Component> c);
  void mark_dirty();
  void refresh_active(bool parent_active);

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool active_self_ = true;
  bool active_ = true;
  bool destroying_ = false;
  bool keep_alive_ = false;
  bool decor_ = false;
  Node* parent_ = nullptr;
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Component>> components_;

  Vec3 local_position_{0};
  Quat local_rotation_ = glm::identity<Quat>();
  Vec3 local_scale_{1};
  mutable Mat4 world_matrix_{1};
  mutable bool dirty_ = true;
};

}  // namespace eng
