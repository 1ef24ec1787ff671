#pragma once
// Special game 1, the paper target: the bowman shoots the stage's arrows (one per row of the
// score board) at a paper target across the field. Each hit scores up to 1000 by its vertical
// distance from the paper's centre, shown in hundredths (10.00 at the centre, 0.00 at the
// paper's edge), and the total of the five goes to the game's leaderboard. One mulligan per
// game, for gold, takes the last recorded shot back and gives its arrow again.
//
// Scenes "SpecialGame1_1" (special game 11) and "SpecialGame1_2" (12), each with its stage
// record on "StageData". State: Ready (start sequence) → Playing → Finish (result shown).
#include <cstdint>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/routine.h"

namespace eng {
class UILabel;
class UISprite;
class BoxCollider2D;
}  // namespace eng

namespace tav {

class SpecialResult;
class SpecialScore;
class SpecialStage;
class Tavrin;

class SpecialGame1 : public eng::Component {
  ENG_COMPONENT(SpecialGame1)

 public:
  enum class GameState : int { Ready = 0, Playing = 1, Finish = 2 };

  static constexpr int kMaxShotScore = 1000;
  static constexpr int kNiceScore = 900;
  static constexpr int kPerfectScore = 950;

  struct cMulligan {
    eng::ObjectRef objMulliganBtn;
    eng::ObjectRef objPopup;
    eng::Ref<eng::UILabel> labelGold;
    bool bUse = false;
    template <class V>
    void Fields(V& v) {
      v("objMulliganBtn", objMulliganBtn);
      v("objPopup", objPopup);
      v("labelGold", labelGold);
    }
  };
  struct cTargetUi {
    eng::ObjectRef objRoot;
    eng::ObjectRef transArrow;
    eng::Ref<eng::UISprite> sprUiPaper;
    eng::ObjectRef objFail;
    template <class V>
    void Fields(V& v) {
      v("objRoot", objRoot);
      v("transArrow", transArrow);
      v("sprUiPaper", sprUiPaper);
      v("objFail", objFail);
    }
  };
  struct cTarget {
    eng::ObjectRef transRoot;
    eng::Ref<eng::BoxCollider2D> colStagePaper;
    eng::ObjectRef transJudge;
    eng::ObjectRef objNice;
    eng::ObjectRef objPerfect;
    template <class V>
    void Fields(V& v) {
      v("transRoot", transRoot);
      v("colStagePaper", colStagePaper);
      v("transJudge", transJudge);
      v("objNice", objNice);
      v("objPerfect", objPerfect);
    }
  };

  template <class V>
  void Fields(V& v) {
    v("objStartCount", objStartCount);
    v("labelStageName", labelStageName);
    v("labelTopScore", labelTopScore);
    v("labelBestScore", labelBestScore);
    v("m_Mulligan", m_Mulligan);
    v("m_Player", m_Player);
    v("m_Result", m_Result);
    v("m_Score", m_Score);
    v("labelAngle", labelAngle);
    v("m_TargetUi", m_TargetUi);
    v("m_Target", m_Target);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgRetry", &SpecialGame1::OnMsgRetry);
    m("OnClickMulligan", &SpecialGame1::OnClickMulligan);
    m("OnClickMulliganOk", &SpecialGame1::OnClickMulliganOk);
    m("OnPressMulliganCancel", &SpecialGame1::OnPressMulliganCancel);
  }

  eng::ObjectRef objStartCount;
  eng::Ref<eng::UILabel> labelStageName;
  eng::Ref<eng::UILabel> labelTopScore;
  eng::Ref<eng::UILabel> labelBestScore;
  cMulligan m_Mulligan;
  eng::Ref<Tavrin> m_Player;
  eng::Ref<SpecialResult> m_Result;
  eng::Ref<SpecialScore> m_Score;
  eng::Ref<eng::UILabel> labelAngle;
  cTargetUi m_TargetUi;
  cTarget m_Target;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void OnMsgRetry();
  void OnActionArrowStopped(float fDistTarget);
  void Result(std::int32_t nTotalScore);
  void UpdateScore();
  void OnClickMulligan();
  void OnClickMulliganOk();
  void OnPressMulliganCancel();

  /// A shot's score from the reported distance and the paper's half height: (1 − |d ÷ h|) × 1000,
  /// at least 0, truncated.
  [[nodiscard]] static int ShotScore(float fDist, float fHalfHeight);

  [[nodiscard]] bool IS_PLAYING() const { return m_eState == GameState::Playing; }
  [[nodiscard]] GameState STATE() const { return m_eState; }
  [[nodiscard]] int ARROW_MAX() const { return m_nArrowMax; }
  /// Shots fired whose score is not on the board yet.
  [[nodiscard]] int shotsWaiting() const { return m_nShotsWaiting; }
  [[nodiscard]] int lastShotScore() const { return m_nLastShotScore; }
  [[nodiscard]] std::int32_t lastTotal() const { return m_nLastTotal; }
  [[nodiscard]] float paperHeight() const;

 private:
  eng::Task coStartPlay(bool bCameraMove);
  eng::Task coWindAmbience();
  eng::Task coArrowStop(float fDist);
  eng::Task coUpdateScoreSoon();
  void StartPlay(bool bCameraMove);
  void ClaimSpecialNo() const;
  [[nodiscard]] int CurrentRow() const;

  int m_nArrowMax = 0;
  GameState m_eState = GameState::Ready;
  eng::Ref<SpecialStage> m_StageData;
  float m_fPaperRatio = 1;
  eng::Vec2 m_vTagetOriginalPos;
  bool m_bValid = false;
  int m_nShotsWaiting = 0;
  int m_nLastShotScore = -1;
  std::int32_t m_nLastTotal = 0;
  eng::EventSubscription m_subArrowStopped;
  eng::EventSubscription m_subArrowFired;
};

}  // namespace tav
