/*
 * Parses object names, tests the pointer against the camera's view, climbs the object tree and
 * looks up scene files. The functions keep no state and signal failure by value: 0, an empty list,
 * null or false.
 */
#include "lobby/numbered.h"

#include <charconv>
#include <cmath>
#include <string>

#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/input/input.h"
#include "platform/render/camera.h"

namespace tav {

int NumberAfterUnderscore(std::string_view name) {
  const size_t at = name.find('_');
  int n = 0;
  if (at != std::string_view::npos) {
    const std::string_view digits = name.substr(at + 1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // from_chars stops without an error at the first character that is no digit, so "Bow_3x"
    // yields 3; comparing `end` with the end of the text is what rejects it.
    if (ec == std::errc() && end == digits.data() + digits.size()) return n;
  }
  eng::log::warn("# the object '{}' carries no number after its first \"_\"", name);
  return 0;
}

std::vector<eng::UIHit> HitsUnderPointer() {
  const eng::Vec2 screen = eng::Input::mousePosition();
  const eng::Vec2 viewport = eng::Camera::ScreenToViewportPoint(screen);
  const auto inside = [](float v) { return std::isfinite(v) && v >= 0.0f && v <= 1.0f; };
  if (!inside(viewport.x) || !inside(viewport.y)) return {};
  return eng::ui::RaycastAll(screen);
}

eng::GameObject* Ancestor(eng::GameObject* go, int nLevels) {
  // Climbing past the root gives null, so callers must test the result.
  for (int i = 0; go && i < nLevels; ++i) {
    eng::Transform* parent = go->transform().parent();
    go = parent ? parent->gameObject() : nullptr;
  }
  return go;
}

bool SceneExists(std::string_view strScene) {
  return eng::Resources::Find("scenes/" + std::string(strScene), {".json"}).has_value();
}

}  // namespace tav
