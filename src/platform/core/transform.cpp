/*
 * Derives world poses from local ones through the parent chain and keeps the hierarchy consistent.
 * Local setters store a value and call Touch, which raises the version and drops the cached
 * matrices from here down; localToWorld rebuilds them on the next read. World setters convert to
 * local values and go through the local setters. SetParent and SetSiblingIndex edit the parent's
 * ordered child list, or the scene's root list when there is no parent.
 */
#include "platform/core/transform.h"
#include "platform/core/engine_detail.h"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"

namespace eng {

// The right-hand side is applied first, so parent * local takes a local point to world space.
Affine2 Affine2::operator*(const Affine2& o) const {
  return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
          b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
}

Affine2 Affine2::Inverse() const {
  const float det = Determinant();
  if (std::fabs(det) < 1e-12f) return {};  // a collapsed scale has no inverse; identity is safe
  const float inv = 1.0f / det;
  Affine2 r{d * inv, -b * inv, -c * inv, a * inv, 0, 0};
  // The old translation goes through the inverted linear part and is negated: scale 2 with tx 6
  // gives r.a 0.5 and r.tx -3.
  r.tx = -(r.a * tx + r.c * ty);
  r.ty = -(r.b * tx + r.d * ty);
  return r;
}

// Scales, then rotates, then moves: 90 degrees with scale (2, 1) takes (1, 0) to (0, 2) before t
// is added.
Affine2 Affine2::TRS(Vec2 t, float degrees, Vec2 s) {
  const float rad = degrees * kDeg2Rad;
  const float cs = std::cos(rad), sn = std::sin(rad);
  return {cs * s.x, sn * s.x, -sn * s.y, cs * s.y, t.x, t.y};
}

void Transform::localPosition(Vec2 p) {
  m_localPosition = p;
  Touch();
}
void Transform::localRotation(float deg) {
  m_localRotation = deg;
  Touch();
}
void Transform::localScale(Vec2 s) {
  m_localScale = s;
  Touch();
}

Affine2 Transform::localToWorld() const {
  if (!m_worldValid) {
    const Affine2 local = Affine2::TRS(m_localPosition, m_localRotation, m_localScale);
    // Going through the parent fills its cache before this one is marked valid, which
    // InvalidateWorld relies on when it stops early.
    m_world = m_parent ? m_parent->localToWorld() * local : local;
    m_worldValid = true;
  }
  return m_world;
}

Vec2 Transform::position() const {
  return m_parent ? m_parent->localToWorld().Apply(m_localPosition) : m_localPosition;
}

void Transform::position(Vec2 world) { localPosition(m_parent ? m_parent->worldToLocal().Apply(world) : world); }

float Transform::rotation() const { return m_parent ? m_parent->rotation() + m_localRotation : m_localRotation; }

void Transform::rotation(float world) { localRotation(m_parent ? world - m_parent->rotation() : world); }

Vec2 Transform::lossyScale() const {
  Vec2 s = m_localScale;
  // A plain product per axis that ignores any rotation between the levels.
  for (Transform* p = m_parent; p; p = p->m_parent) s = {s.x * p->m_localScale.x, s.y * p->m_localScale.y};
  return s;
}

uint64_t Transform::version() const {
  uint64_t v = m_version;
  // While the chain stays the same, a pose change anywhere in it raises the sum, because the
  // counters only go up.
  for (Transform* p = m_parent; p; p = p->m_parent) v += p->m_version;
  return v;
}

Transform* Transform::GetChild(int i) const {
  return i >= 0 && i < childCount() ? m_children[static_cast<size_t>(i)] : nullptr;
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* ch : cur->m_children) {
      // The first live match in sibling order wins; dead children may still be listed and are
      // passed over.
      if (!ch->m_go->m_dead && ch->m_go->name() == part) {
        next = ch;
        break;
      }
    }
    if (!next) return nullptr;
    cur = next;
    // "a/b" goes on with "b"; a last part without a slash empties the path and ends the loop. An
    // empty path from the start returns this object.
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(cur);
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->m_parent) t = t->m_parent;
  return const_cast<Transform*>(t);
}

int Transform::GetSiblingIndex() const {
  const auto& list = m_parent ? m_parent->m_children : std::vector<Transform*>{};
  if (m_parent) {
    auto it = std::find(list.begin(), list.end(), this);
    return static_cast<int>(it - list.begin());
  }
  if (Scene* s = m_go->scene()) {
    auto& roots = s->rootObjects();
    auto it = std::find(roots.begin(), roots.end(), m_go);
    return static_cast<int>(it - roots.begin());
  }
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  auto move = [&](auto& list, auto* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    list.erase(it);
    // Clamped after the removal, so the index counts places among the other siblings: index 9 in a
    // list of four becomes 3, the last place.
    const size_t at = std::min(static_cast<size_t>(std::max(index, 0)), list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), item);
  };
  if (m_parent) {
    move(m_parent->m_children, this);
  } else if (Scene* s = m_go->scene()) {
    move(s->m_roots, m_go);
  }
  Touch();
}

bool Transform::IsChildOf(const Transform* ancestor) const {
  for (const Transform* t = this; t; t = t->m_parent)
    if (t == ancestor) return true;
  return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == m_parent) return;
  if (parent && parent->IsChildOf(this)) return;  // would make a cycle
  // The world pose has to be read before the links change; afterwards it would be computed through
  // the new parent.
  const Vec2 worldPos = position();
  const float worldRot = rotation();
  const Vec2 worldScale = lossyScale();

  // Out of the old place.
  if (m_parent) {
    std::erase(m_parent->m_children, this);
  } else if (Scene* s = m_go->m_scene) {
    std::erase(s->m_roots, m_go);
  }
  m_parent = parent;
  if (parent) {
    parent->m_children.push_back(this);
    // A child lives in its parent's scene.
    if (parent->m_go->m_scene != m_go->m_scene) {
      std::vector<GameObject*> subtree{m_go};
      // The list grows while it is walked, so this uses an index; push_back could invalidate
      // iterators.
      for (size_t i = 0; i < subtree.size(); ++i) {
        subtree[i]->m_scene = parent->m_go->m_scene;
        for (Transform* ch : subtree[i]->m_transform.m_children) subtree.push_back(ch->m_go);
      }
    }
  } else if (Scene* s = m_go->m_scene) {
    s->m_roots.push_back(m_go);
  }
  if (worldPositionStays) {
    // These setters convert through m_parent, which must already be the new one.
    position(worldPos);
    rotation(worldRot);
    const Vec2 ps = parent ? parent->lossyScale() : Vec2{1, 1};
    // World scale 6 under a parent scale of 2 gives local 3. A zero parent axis cannot be divided
    // out, so the world value is stored as it is.
    m_localScale = {ps.x != 0 ? worldScale.x / ps.x : worldScale.x, ps.y != 0 ? worldScale.y / ps.y : worldScale.y};
  }
  // Needed even when the local pose was kept, since the cached world matrix still belongs to the
  // old parent.
  Touch();
  if (Engine* e = Engine::current()) EngineDetail::ActivationChanged(*e, m_go);
}

}  // namespace eng
