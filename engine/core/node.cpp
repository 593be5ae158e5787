/*
 * Keeps a tree in which a parent, or the world for roots, owns its nodes, and carries activity and
 * transform changes down it. A change of active flag or parent reaches refresh_active(), which
 * walks the subtree and fires component hooks where the effective state flips. Local transform
 * setters only mark the subtree dirty; world_matrix() rebuilds matrices on demand, parents first.
 * Hooks run in the middle of these walks and may change the same node, so flags are stored before
 * a hook is called and read again after it.
 */
#include "engine/core/node.h"

#include <algorithm>

#include "engine/core/world.h"

namespace eng {

Node::~Node() {
  // Children first, so each unregisters while its parent still exists.
  children_.clear();
  // The world hears of all components before the first one is freed.
  for (auto& c : components_) world().component_removed(*c);
  components_.clear();
  world().unregister_object(*this);
  world().node_counted(-1);
}

void Node::attach(std::unique_ptr<Component> owned) {
  Component& c = *owned;
  c.node_ = this;
  components_.push_back(std::move(owned));
  world().register_object(c);
  world().component_added(c);
  if (!active_) return;  // on_create waits for the first activation
  // Set before the hook: if on_create() switches the node off and on again, refresh_active() finds
  // it set and does not run on_create() twice.
  c.created_ = true;
  c.on_create();
  // Read again because on_create() may have disabled or destroyed the component, or switched the
  // node off.
  if (c.enabled_ && active_ && !c.destroying_) {
    c.live_ = true;
    c.on_enable();
  }
  if (!c.started_) world().queue_start(c);
}

void Node::set_active(bool active) {
  if (active_self_ == active) return;
  active_self_ = active;
  refresh_active(parent_ ? parent_->active_ : true);
}

// Stops where the effective state stays the same: with the parent off, switching a child off
// changes active_self_ but runs no hook.
void Node::refresh_active(bool parent_active) {
  bool now = parent_active && active_self_;
  if (now == active_) return;
  active_ = now;
  // Index loops: hooks may add components or children while we walk.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component& c = *components_[i];
    if (c.destroying_) continue;
    if (now) {
      if (!c.created_) {
        c.created_ = true;
        c.on_create();
      }
      if (c.enabled_ && !c.live_ && active_) {
        c.live_ = true;
        c.on_enable();
      }
      if (!c.started_) world().queue_start(c);
    } else {
      if (c.live_) {
        c.live_ = false;
        c.on_disable();
      }
      // Outside the live_ test, so a disabled component, which gets no on_disable() here, loses
      // its routines too.
      c.stop_all_routines();
    }
  }
  // Passes active_ rather than now, because a hook above may have flipped the node again.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->refresh_active(active_);
}

void Node::destroy() {
  if (destroying_) return;
  destroying_ = true;
  world().queue_destroy(*this);
}

void Node::set_parent(Node* parent, bool keep_world) {
  // Refusing the node itself and its descendants keeps the tree free of cycles, on which walks up
  // the parents would not end.
  if (parent == parent_ || parent == this || (parent && parent->is_descendant_of(*this))) return;
  // Read while the old parent is still linked, as all three go through parent_.
  Vec3 p = position();
  Quat r = rotation();
  Vec3 s = lossy_scale();
  auto& from = parent_ ? parent_->children_
                       : const_cast<std::vector<std::unique_ptr<Node>>&>(world().roots());
  auto it = std::find_if(from.begin(), from.end(), [&](auto& n) { return n.get() == this; });
  // The list holds the owning pointer, so self keeps the node alive between the two lists.
  std::unique_ptr<Node> self = std::move(*it);
  from.erase(it);
  parent_ = parent;
  auto& to =
      parent ? parent->children_ : const_cast<std::vector<std::unique_ptr<Node>>&>(world().roots());
  to.push_back(std::move(self));
  if (parent && parent != world().staging()) keep_alive_ = false;
  if (keep_world) {
    set_position(p);
    set_rotation(r);
    Vec3 ps = parent ? parent->lossy_scale() : Vec3(1);
    // World scale 6 under a parent of scale 2 gives local 3. On an axis where the parent has 0,
    // the world value is taken as it is to avoid the division.
    set_local_scale(Vec3(ps.x != 0 ? s.x / ps.x : s.x, ps.y != 0 ? s.y / ps.y : s.y,
                         ps.z != 0 ? s.z / ps.z : s.z));
  }
  mark_dirty();
  // Comes last, so that hooks see the new parent and the final transform.
  refresh_active(parent ? parent->active_ : true);
}

size_t Node::sibling_index() const {
  const auto& list = parent_ ? parent_->children_ : world().roots();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return i;
  return 0;
}

void Node::set_sibling_index(size_t index) {
  auto& list = parent_ ? parent_->children_
                       : const_cast<std::vector<std::unique_ptr<Node>>&>(world().roots());
  size_t from = sibling_index();
  index = std::min(index, list.size() - 1);
  auto self = std::move(list[from]);
  list.erase(list.begin() + from);
  // The index counts after the removal, so it is the final position: moving A to 2 in A B C D
  // leaves B C D, then B C A D.
  list.insert(list.begin() + index, std::move(self));
}

Node& Node::add_child(std::string name) {
  return world().create(std::move(name), this);
}

// Follows the first match for each segment without backtracking: of two children named Body, only
// the first is searched for Body/Text. Empty segments are skipped, so /Body//Text equals
// Body/Text.
Node* Node::find(std::string_view path) const {
  const Node* at = this;
  while (!path.empty() && at) {
    size_t cut = path.find('/');
    std::string_view segment = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    if (segment.empty()) continue;
    const Node* next = nullptr;
    for (auto& c : at->children_)
      if (c->name_ == segment) {
        next = c.get();
        break;
      }
    at = next;
  }
  return const_cast<Node*>(at);
}

// Searches depth first, a node before its children. A node being destroyed is passed over, but its
// children are still searched.
Node* Node::find_with_tag(std::string_view tag, bool include_inactive) {
  if (!include_inactive && !active_) return nullptr;
  if (tag_ == tag && !destroying_) return this;
  for (auto& c : children_)
    if (Node* n = c->find_with_tag(tag, include_inactive)) return n;
  return nullptr;
}

std::string Node::path() const {
  if (!parent_) return name_;
  return parent_->path() + "/" + name_;
}

bool Node::is_descendant_of(const Node& ancestor) const {
  for (const Node* n = parent_; n; n = n->parent_)
    if (n == &ancestor) return true;
  return false;
}

void Node::mark_dirty() {
  // A dirty node's descendants are always dirty too (computing a child's
  // matrix computes its parents'), so a dirty subtree needs no walk.
  if (dirty_) return;
  dirty_ = true;
  for (auto& c : children_) c->mark_dirty();
}

void Node::set_local_position(Vec3 p) {
  local_position_ = p;
  mark_dirty();
}
void Node::set_local_rotation(Quat q) {
  local_rotation_ = glm::normalize(q);
  mark_dirty();
}
void Node::set_local_scale(Vec3 s) {
  local_scale_ = s;
  mark_dirty();
}

const Mat4& Node::world_matrix() const {
  if (dirty_) {
    Mat4 local = glm::translate(Mat4(1), local_position_) * glm::mat4_cast(local_rotation_) *
                 glm::scale(Mat4(1), local_scale_);
    // Asking the parent first also clears its dirty flag, which keeps the rule mark_dirty() relies
    // on.
    world_matrix_ = parent_ ? parent_->world_matrix() * local : local;
    dirty_ = false;
  }
  return world_matrix_;
}

Vec3 Node::position() const {
  if (!parent_) return local_position_;
  return Vec3(world_matrix()[3]);
}

void Node::set_position(Vec3 p) {
  if (!parent_) {
    set_local_position(p);
    return;
  }
  // Under an unrotated parent at x = 10 with scale 2, world x = 14 becomes local x = 2.
  set_local_position(Vec3(glm::inverse(parent_->world_matrix()) * Vec4(p, 1)));
}

Quat Node::rotation() const {
  return parent_ ? parent_->rotation() * local_rotation_ : local_rotation_;
}

void Node::set_rotation(Quat q) {
  set_local_rotation(parent_ ? glm::inverse(parent_->rotation()) * q : q);
}

Vec3 Node::lossy_scale() const {
  return parent_ ? parent_->lossy_scale() * local_scale_ : local_scale_;
}

void Node::look_at(Vec3 target, Vec3 up) {
  Vec3 dir = target - position();
  if (glm::dot(dir, dir) < 1e-12f) return;
  dir = glm::normalize(dir);
  // An up nearly parallel to dir would give a cross product near zero; with the default up this
  // means looking straight up or down.
  if (std::abs(glm::dot(dir, glm::normalize(up))) > 0.9999f) up = Vec3(0, 0, 1);
  // quatLookAtLH: forward is +z in our convention.
  Vec3 right = glm::normalize(glm::cross(up, dir));
  Vec3 u = glm::cross(dir, right);
  glm::mat3 m(right, u, dir);
  set_rotation(glm::quat_cast(m));
}

Vec3 Node::transform_point(Vec3 local) const {
  return Vec3(world_matrix() * Vec4(local, 1));
}

Vec3 Node::inverse_transform_point(Vec3 world) const {
  return Vec3(glm::inverse(world_matrix()) * Vec4(world, 1));
}

}  // namespace eng
