#pragma once
// The bowman of the special games. He stands at the left of the field, lays an arrow on, draws
// while the player holds the pad, aims by dragging up and down (a whole screen height turns the
// bow 30°) and shoots one arrow per release. Without the power gauge every shot has half the
// equipped bow's force and only the angle matters; with it the force follows how long the
// string was held, peaking at 2 s. He also moves the stage camera after a shot and scrolls the
// background at a twentieth of its speed.
//
//   player->InitSetPlayer(stage);  // a new game: arrows, wind, bow lowered
//   player->IS_ACTIVE(true);
//   player->BowReady();            // lays the next arrow on; READY() once it is raised
//
// The state runs INIT → Down → Ready → Flying → Down → Ready …; a shot is possible only in
// Ready while IS_ACTIVE is set.
#include <vector>

#include "level/bow_control.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/routine.h"
#include "platform/ui/event_system.h"
#include "special/special_stage.h"

namespace eng {
class SpriteRenderer;
class LineRenderer;
class Transform;
}  // namespace eng

namespace tav {

class Arrow;

class Tavrin : public eng::Component {
  ENG_COMPONENT(Tavrin)

 public:
  enum class PlayerState : int { INIT = 0, Down = 1, Ready = 2, Flying = 3 };

  using BowString = BowControl::BowString;

  /// Raised after every shot.
  static inline eng::Event<> ActionArrowFired;

  static constexpr float kMaxArrowDistance = 25;
  static constexpr float kGaugePeakForce = 780;
  static constexpr float kCameraTargetX = 9.5f;

  template <class V>
  void Fields(V& v) {
    v("templateArrow", templateArrow);
    v("transRotateRoot", transRotateRoot);
    v("renderBow", renderBow);
    v("m_objEquipArrow", m_objEquipArrow);
    v("transArrowPoint", transArrowPoint);
    v("transHead", transHead);
    v("transRightArm", transRightArm);
    v("transFireRoot", transFireRoot);
    v("m_bowstring", m_bowstring);
    v("STRING_MAX", STRING_MAX);
    v("STRING_MIN", STRING_MIN);
    v("STRING_READY", STRING_READY);
    v("MAX_BOW_DISTANCE", MAX_BOW_DISTANCE);
    v("GAUGE_PULL_TILE", GAUGE_PULL_TILE, eng::Above(0));
    v("objPerfect", objPerfect);
    v("m_StringTips", m_StringTips);
  }

  eng::TemplateRef templateArrow;
  eng::ObjectRef transRotateRoot;  // bow and arms; its world rotation is the bow angle
  eng::Ref<eng::SpriteRenderer> renderBow;
  eng::ObjectRef m_objEquipArrow;  // the arrow lying on the bow, shown while a shot is possible
  eng::ObjectRef transArrowPoint;  // the nock; moves back along its local x while drawing
  eng::ObjectRef transHead;
  eng::ObjectRef transRightArm;  // the drawing arm, shown while the bow is ready or drawn
  eng::ObjectRef transFireRoot;  // pushed slightly forward while drawing
  BowString m_bowstring;
  float STRING_MAX = -0.74f;    // nock x at full draw
  float STRING_MIN = -0.14f;    // … relaxed
  float STRING_READY = -0.25f;  // … with an arrow laid on
  float MAX_BOW_DISTANCE = 0.5f;
  float GAUGE_PULL_TILE = 2;  // seconds for the gauge to reach 1.0
  eng::ObjectRef objPerfect;  // may be absent
  // Element k for bow k + 1: where the string meets that bow's picture; a bow without an entry
  // keeps the tips the template places.
  std::vector<BowControl::cStringTips> m_StringTips;

  void Awake() override;
  void Update() override;

  void InitSetPlayer(SpecialStage* stageData);
  void BowReady();
  void OnPressPad();
  void OnReleasePad();
  void Fire();
  void UpdateBowAngle(float fRotateZ);
  void UpdateBowString();
  void SetWind();
  bool ReduceArrow();

  [[nodiscard]] bool IS_ACTIVE() const { return m_bActive; }
  void IS_ACTIVE(bool on) { m_bActive = on; }
  [[nodiscard]] int ARROW_CNT() const { return m_nArrowCnt; }
  void ARROW_CNT(int n) { m_nArrowCnt = n; }
  [[nodiscard]] bool IS_PRESS_KEY() const { return m_bPressKey; }
  void IS_PRESS_KEY(bool on) { m_bPressKey = on; }
  [[nodiscard]] float CONTROL() const { return m_fControl; }
  void CONTROL(float f) { m_fControl = f; }
  [[nodiscard]] bool READY() const;
  /// The bow's world rotation about the screen axis, 0 … 360.
  [[nodiscard]] float BOW_ANGLE() const;
  void BOW_ANGLE(float fDegrees);

  [[nodiscard]] PlayerState STATE() const { return m_eState; }
  [[nodiscard]] Arrow* lastArrow() const;
  [[nodiscard]] float arrowForce() const { return m_fArrowForce; }
  [[nodiscard]] float lastAngle() const { return m_fLastAngle; }
  /// The force factor and force a release would shoot with now.
  [[nodiscard]] std::pair<float, float> ShotFactorAndForce() const;

 private:
  eng::Task coBowDown(bool bDelay);
  eng::Task coBowReady();
  eng::Task coBowRotate(float fRotateD, float fTime);
  eng::Task coBowPull();
  eng::Task coBowPullWithGuage();
  eng::Task coBowPullSteps(float fFullDrawSeconds, bool bGauge);
  eng::Task coCameraArrow();
  eng::Task coCameraTarget();
  eng::Task coCameraReset();
  [[nodiscard]] eng::Transform* MainCamera() const;
  [[nodiscard]] bool StageHas(bool SpecialStage::*flag) const;
  void PlaceNock(float fX);
  void PlaceRightArm(float fY);

  bool m_bActive = false;
  int m_nArrowCnt = 0;
  eng::Ref<Arrow> m_Arrow;
  eng::Ref<SpecialStage> m_StageData;
  float m_fArrowForce = 1800;
  float m_fLastAngle = 23;
  bool m_bPressKey = false;
  float m_fRotateZ = 0;
  eng::Vec2 m_vPosDn;
  PlayerState m_eState = PlayerState::INIT;
  float m_fControl = 0;
};

/// The stage's touch area: a press on it starts the bowman's draw and its release shoots. The
/// release reaches it wherever the pointer ends, since the pressed area always hears it.
class TavrinPad : public eng::Component, public eng::PointerHandler {
  ENG_COMPONENT(TavrinPad)

 public:
  template <class V>
  void Fields(V& v) {
    v("m_Player", m_Player);
  }
  /// Empty: the scene's one bowman.
  eng::Ref<Tavrin> m_Player;

  void OnPointerDown() override;
  void OnPointerUp() override;

 private:
  [[nodiscard]] Tavrin* Player();
};

}  // namespace tav
