/*
 * Projects target positions through the stage camera's viewport into the interface camera's world,
 * so a label lands over its target on screen.
 */
#include "special/world_marks.h"

#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/transform.h"
#include "platform/render/camera.h"

namespace tav {

void WorldMarks::LateUpdate() {
  const eng::Camera* stage = camera.Get();
  const eng::Camera* ui = uiCamera.Get();
  if (!stage || !ui) return;
  const auto& marks = transform().children();
  for (size_t k = 0; k < marks.size() && k < targets.size(); ++k) {
    const eng::GameObject* target = targets[k].Get();
    // A mark whose target is gone stays where it last stood.
    if (!target) continue;
    const eng::Vec2 at = target->transform().position() + offset;
    marks[k]->position(ui->ViewportToWorldPoint(stage->WorldToViewportPoint(at)));
  }
}

ENG_REGISTER_COMPONENT(WorldMarks);

}  // namespace tav
