#pragma once
// Interface labels that stand over objects of the field, such as the readings over the distance
// shot's posts: child k of this object follows target k, `offset` world units above it, as the
// stage camera moves.
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"

namespace eng {
class Camera;
}

namespace tav {

class WorldMarks : public eng::Component {
  ENG_COMPONENT(WorldMarks)

 public:
  template <class V>
  void Fields(V& v) {
    v("camera", camera);
    v("uiCamera", uiCamera);
    v("targets", targets);
    v("offset", offset);
  }
  eng::Ref<eng::Camera> camera;
  eng::Ref<eng::Camera> uiCamera;
  std::vector<eng::ObjectRef> targets;
  eng::Vec2 offset;

  void LateUpdate() override;
};

}  // namespace tav
