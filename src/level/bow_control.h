#pragma once
// The player's bow: press, drag away and release to draw, aim and shoot. The drag is measured
// in screen coordinates normalised by width and height; the draw runs 0 … 0.6 and fires with
// min(draw, 0.5) × the equipped bow's force. The owner (level or bonus game) decides when the
// bow may be used (IS_ACTIVE), how many arrows it has (ARROW_CNT) and where it stands.
#include <vector>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"

namespace eng {
class SpriteRenderer;
class LineRenderer;
}  // namespace eng

namespace tav {

class LevelStage;

class BowControl : public eng::Component {
  ENG_COMPONENT(BowControl)

 public:
  struct cAim {
    eng::ObjectRef transAim;  // local x scale shows the draw
    eng::Ref<eng::SpriteRenderer> renderAim;
    eng::ObjectRef transAimHelper;  // the indicator's pose at the last release
    template <class V>
    void Fields(V& v) {
      v("transAim", transAim);
      v("renderAim", renderAim);
      v("transAimHelper", transAimHelper);
    }
  };
  // The string's two halves, from the bow's tips to the nock (the special games' bowman draws
  // his the same way).
  struct BowString {
    eng::Ref<eng::LineRenderer> renderStingUp;
    eng::Ref<eng::LineRenderer> renderStingDn;
    eng::ObjectRef transPosUp;
    eng::ObjectRef transPosDn;
    template <class V>
    void Fields(V& v) {
      v("renderStingUp", renderStingUp);
      v("renderStingDn", renderStingDn);
      v("transPosUp", transPosUp);
      v("transPosDn", transPosDn);
    }
    /// Lays both halves from the tips to where `nock` is now.
    void Stretch(const eng::ObjectRef& nock) const;
  };
  // Where the string meets one bow's picture: the upper and lower tips in the body's units.
  struct cStringTips {
    eng::Vec2 up;
    eng::Vec2 dn;
    template <class V>
    void Fields(V& v) {
      v("up", up);
      v("dn", dn);
    }
  };
  struct cTrajectory {
    eng::TemplateRef templatePoint;
    std::vector<eng::ObjectRef> objPoints;  // from the bow outwards
    template <class V>
    void Fields(V& v) {
      v("templatePoint", templatePoint);
    }
  };

  /// Raised every time ARROW_CNT is set.
  static inline eng::Event<> ActionUpdateArrowCnt;

  template <class V>
  void Fields(V& v) {
    v("templateArrow", templateArrow);
    v("transBody", transBody);
    v("objEquipArrow", objEquipArrow);
    v("transArrowPoint", transArrowPoint);
    v("m_Aim", m_Aim);
    v("m_bowstring", m_bowstring);
    v("STRING_MAX", STRING_MAX);
    v("STRING_MIN", STRING_MIN);
    v("STRING_READY", STRING_READY);
    v("mulDistaceDrag", mulDistaceDrag);
    v("m_nTrajectoryPoints", m_nTrajectoryPoints);
    v("m_Trajectory", m_Trajectory);
    v("m_StringTips", m_StringTips);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("EquipArrow", &BowControl::EquipArrow);
  }

  eng::TemplateRef templateArrow;
  eng::ObjectRef transBody;
  eng::ObjectRef objEquipArrow;
  eng::ObjectRef transArrowPoint;
  cAim m_Aim;
  BowString m_bowstring;
  float STRING_MAX = -0.74f;  // nock point's local x at full draw
  float STRING_MIN = -0.14f;  // … with no draw
  float STRING_READY = 0.1f;  // draw of a freshly nocked arrow
  float mulDistaceDrag = 4.5f;
  // Element k for bow k + 1; a bow without an entry keeps the tips the template places.
  std::vector<cStringTips> m_StringTips;

  void Awake() override;
  void Update() override;

  /// Clears old arrows, places the bow at `transBow`, applies the stage's wind, nocks an arrow.
  /// `stageData` is null in the bonus game.
  void InitSetBow(eng::Transform* transBow, LevelStage* stageData);
  [[nodiscard]] int ARROW_CNT() const { return m_nMaxArrow; }
  void ARROW_CNT(int n);
  [[nodiscard]] bool IS_ACTIVE() const { return m_bActive; }
  /// The drag in progress would send the arrow away from the stage.
  [[nodiscard]] bool AIM_BACKWARDS() const { return m_bAimBackwards; }
  void IS_ACTIVE(bool on) { m_bActive = on; }
  /// Ends a drag in progress; the draw stays.
  void Pause() { m_bDragging = false; }
  /// One arrow, nocked at once, when none is left.
  void Revival();
  void ShowAimHelper();
  void EquipArrow();
  void Fire(float fDist);
  [[nodiscard]] static eng::Vec2 Normal(eng::Vec2 pixels);
  [[nodiscard]] eng::Vec2 GetForceFrom(eng::Vec2 from, eng::Vec2 to) const { return (to - from) * m_fArrowForce; }
  void TrajectoryStart();
  void TrajectoryUpdate(eng::Vec2 c);
  void setTrajectoryPoints(eng::Vec2 p, eng::Vec2 v);

  [[nodiscard]] float draw() const { return m_fDist; }
  [[nodiscard]] bool dragging() const { return m_bDragging; }
  [[nodiscard]] float arrowForce() const { return m_fArrowForce; }
  [[nodiscard]] float coolTime() const { return m_fCoolTime; }
  /// An arrow has been shot and the next is not nocked yet.
  [[nodiscard]] bool reloading() const { return m_bReloading; }
  /// How far the reload has come, 0 … 1 over the equipped bow's reload time; 1 when none runs.
  [[nodiscard]] float reloadProgress() const;
  [[nodiscard]] const std::vector<eng::ObjectRef>& trajectoryPoints() const { return m_Trajectory.objPoints; }

 private:
  void CheckDrag();
  void Release();
  [[nodiscard]] bool ArrowNocked() const;
  void ShowBackwards(bool bBackwards);

  bool m_bActive = false;
  eng::Vec2 m_vPosDn;
  float m_fArrowForce = 1800;
  bool m_bDragging = false;
  float m_fCoolTime = 1;
  float m_fDist = 0;
  eng::Color m_AimOriginalColor;
  bool m_bAimBackwards = false;
  eng::Ref<LevelStage> m_StageData;
  int m_nMaxArrow = 1000;
  bool m_bReloading = false;
  float m_fReloadStart = 0;  // game time of the shot that started the reload
  int m_nTrajectoryPoints = 40;
  cTrajectory m_Trajectory;
};

}  // namespace tav
