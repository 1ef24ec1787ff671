#pragma once
// The distance shot ("SpecialGame3_1", special game 31): the bowman draws against a timed
// power gauge (full power after 2 s of holding, weaker beyond), and each of the five arrows
// scores by how far to the right of the bowman it comes to rest: 50 points a unit, shown in
// tenths, so 20 units make 1000, shown as 100.0.
//
//   SpecialGame3::ShotScore(14.0f, -6.0f) == 1000;
//   SpecialGame3::SignOf(1.0f) == SpecialGame3::eSign::Perfect;
//
// A gauge display shows the power while the string is drawn; after each shot a panel shows the
// angle, the power in percent or the perfect / over-drawn sign, until the shot is scored.
#include "platform/core/event.h"
#include "platform/core/fields.h"
#include "platform/core/routine.h"
#include "special/special_game1.h"

namespace eng {
class TweenAlpha;
class UILabel;
}  // namespace eng

namespace tav {

class SpecialResult;
class SpecialScore;
class SpecialStage;
class Tavrin;

class SpecialGame3 : public eng::Component {
  ENG_COMPONENT(SpecialGame3)

 public:
  static constexpr int kPointsPerUnit = 50;
  static constexpr int kPerfectShot = 970;  // the perfect sound from here on
  static constexpr int kDot = 1;            // scores in tenths

  enum class GameState : int { Ready = 0, Playing = 1, Finish = 2 };
  /// What the shot panel shows for a release at a gauge value.
  enum class eSign { Percent, Perfect, Over };

  // The mulligan button and its popup, as the paper target has them.
  using cMulligan = SpecialGame1::cMulligan;
  struct cGauge {
    eng::ObjectRef objRoot;
    eng::Ref<eng::TweenAlpha> twArrow;  // the marker, blinking while the string is drawn
    template <class V>
    void Fields(V& v) {
      v("objRoot", objRoot);
      v("twArrow", twArrow);
    }
  };
  struct cControl {
    eng::ObjectRef objRoot;
    eng::Ref<eng::UILabel> labelAngle;
    eng::Ref<eng::UILabel> labelPower;
    eng::ObjectRef objPerfect;
    eng::ObjectRef objOver;
    template <class V>
    void Fields(V& v) {
      v("objRoot", objRoot);
      v("labelAngle", labelAngle);
      v("labelPower", labelPower);
      v("objPerfect", objPerfect);
      v("objOver", objOver);
    }
  };

  template <class V>
  void Fields(V& v) {
    v("objStartCount", objStartCount);
    v("labelStageName", labelStageName);
    v("labelTopScore", labelTopScore);
    v("labelBestScore", labelBestScore);
    v("m_Score", m_Score);
    v("m_Mulligan", m_Mulligan);
    v("m_Player", m_Player);
    v("m_Result", m_Result);
    v("m_Gauge", m_Gauge);
    v("m_Control", m_Control);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgRetry", &SpecialGame3::OnMsgRetry);
    m("OnClickMulligan", &SpecialGame3::OnClickMulligan);
    m("OnClickMulliganOk", &SpecialGame3::OnClickMulliganOk);
    m("OnPressMulliganCancel", &SpecialGame3::OnPressMulliganCancel);
  }

  eng::ObjectRef objStartCount;
  eng::Ref<eng::UILabel> labelStageName;
  eng::Ref<eng::UILabel> labelTopScore;
  eng::Ref<eng::UILabel> labelBestScore;
  eng::Ref<SpecialScore> m_Score;
  cMulligan m_Mulligan;
  eng::Ref<Tavrin> m_Player;
  eng::Ref<SpecialResult> m_Result;
  cGauge m_Gauge;
  cControl m_Control;

  void Awake() override;
  void Start() override;
  void Update() override;
  void LateUpdate() override;
  void OnDestroy() override;

  void OnMsgRetry();
  void OnActionArrowFired();
  void OnActionArrowStopped(float fDistFar);
  void Result(int nTotalScore);
  void UpdateScore();
  void OnClickMulligan();
  void OnClickMulliganOk();
  void OnPressMulliganCancel();

  /// Points of an arrow resting at world x `fDist` for a bowman standing at `fPlayerX`: 50 a
  /// unit to the right of him, none to his left.
  [[nodiscard]] static int ShotScore(float fDist, float fPlayerX);
  [[nodiscard]] static eSign SignOf(float fControl);

  [[nodiscard]] bool IS_PLAYING() const { return m_eState == GameState::Playing; }
  [[nodiscard]] GameState STATE() const { return m_eState; }
  [[nodiscard]] int ARROW_MAX() const { return m_nArrowMax; }
  [[nodiscard]] float gaugeDist() const { return m_fGaugeDist; }
  /// A shot released and not yet on the board.
  [[nodiscard]] bool shotPending() const { return m_bShotPending; }

 private:
  void ClaimSpecialNo();
  eng::Task coClaimSpecialNo();
  eng::Task coStartPlay(bool bCameraMove);
  eng::Task coArrowStop(float fDist);
  void PlaceMarker(float fControl);
  void ResetMarker();
  [[nodiscard]] int ShotRow() const;
  [[nodiscard]] bool HasArrowsLeft() const;

  float m_fGaugeDist = 0;
  int m_nArrowMax = 0;
  GameState m_eState = GameState::Ready;
  eng::Ref<SpecialStage> m_StageData;
  bool m_bShotPending = false;
  eng::EventSubscription m_subArrowStopped;
  eng::EventSubscription m_subArrowFired;
};

}  // namespace tav
