#pragma once
// The stage record of a special game scene, on its object named "StageData": what the bowman
// and the game read at start. A new record holds zeros, false and no references.
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/physics/wind_zone.h"

namespace tav {

class SpecialStage : public eng::Component {
  ENG_COMPONENT(SpecialStage)

 public:
  template <class V>
  void Fields(V& v) {
    v("nStageNo", nStageNo);
    v("ArrowCount", ArrowCount, eng::Between(0, 1000));
    v("IsBowDown", IsBowDown);
    v("nBowAngle", nBowAngle, eng::Between(0, 355));
    v("IsTargetMove", IsTargetMove);
    v("IsCameraMove", IsCameraMove);
    v("IsShowBowAngle", IsShowBowAngle);
    v("IsGauge", IsGauge);
    v("transMainCamera", transMainCamera);
    v("transBgCamera", transBgCamera);
    v("windZone", windZone);
  }

  int nStageNo = 0;
  int ArrowCount = 0;
  bool IsBowDown = false;  // raise to nBowAngle (+ 0 … 5) before each shot, not to the last angle
  int nBowAngle = 0;       // degrees
  bool IsTargetMove = false;
  bool IsCameraMove = false;
  bool IsShowBowAngle = false;
  bool IsGauge = false;
  eng::ObjectRef transMainCamera;  // the bowman moves it along x
  eng::ObjectRef transBgCamera;    // follows at a twentieth of the main camera's x
  eng::Ref<eng::WindZone> windZone;
};

}  // namespace tav
