#pragma once
// Small pieces the lobby's panels share: numbered scene objects and taps located by a ray.
#include <string_view>
#include <vector>

#include "platform/ui/touch.h"

namespace tav {

// The number after the first "_" of a scene object's name, read as a decimal integer ("Bow_3"
// gives 3, "Bonus_12" gives 12). 0, logged, when there is no "_" or no whole number after it.
[[nodiscard]] int NumberAfterUnderscore(std::string_view name);

// Every touch area under the pointer, front to back, through the UI camera. Empty when the
// pointer lies outside the camera's view or its position is not a number.
[[nodiscard]] std::vector<eng::UIHit> HitsUnderPointer();

// The parent of an object, or its grandparent: numbered slots hold their press targets one or
// two levels down.
[[nodiscard]] eng::GameObject* Ancestor(eng::GameObject* go, int nLevels);

// A scene that the app can open: its file is among the resources.
[[nodiscard]] bool SceneExists(std::string_view strScene);

}  // namespace tav
