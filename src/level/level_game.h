#pragma once
// The level play controller and the stage record every "Lv N" scene carries on its object
// named "StageData".
//
// The controller keeps its own scene "LevelGame" loaded and opens each stage scene ("Lv 12")
// beside it. It arms the bow, counts the captives freed, decides success or failure, pays the
// first-clear gold, keeps the stage's best score and the stars, submits the summed bests to
// the level leaderboard and drives the pause, continue, aim-helper, success and admin panels.
//
//   LevelGame::instance()->Rescued(0.9f);      // from a captive
//   LevelGame::instance()->Fail(true);         // a captive died
//   LevelGame::ScoreOf(0.9f, 1, 2) == 1900;     // the success panel's arithmetic
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "level/bow_control.h"
#include "platform/core/event.h"
#include "platform/core/singleton.h"
#include "platform/physics/wind_zone.h"

namespace eng {
class UILabel;
class UIToggle;
class Component;
}  // namespace eng

namespace tav {

class LevelStage : public eng::Component {
  ENG_COMPONENT(LevelStage)

 public:
  template <class V>
  void Fields(V& v) {
    v("nStageNo", nStageNo);
    v("nSaveCnt", nSaveCnt);
    v("nArrowCnt", nArrowCnt);
    v("nStarOffset", nStarOffset);
    v("transBowPos", transBowPos);
    v("windZone", windZone);
    v("fWindForce", fWindForce);
  }

  int nStageNo = 0;
  int nSaveCnt = 1;  // captives to free to win, at least 1
  int nArrowCnt = 3;
  int nStarOffset = 0;
  eng::ObjectRef transBowPos;        // where the bow stands and how it is turned
  eng::Ref<eng::WindZone> windZone;  // empty: no wind
  float fWindForce = 0;              // newtons along world x on every arrow; negative blows left
};

class LevelGame : public eng::Singleton<LevelGame> {
  ENG_COMPONENT(LevelGame)

 public:
  enum class GameState : int { None = 0, Playing = 1, Pause = 2, Success = 3, Fail = 4 };

  struct cAimHelper {
    eng::ObjectRef objAimHelperBtn;
    eng::ObjectRef objPopup;
    eng::Ref<eng::UILabel> labelAimHelper;
    template <class V>
    void Fields(V& v) {
      v("objAimHelperBtn", objAimHelperBtn);
      v("objPopup", objPopup);
      v("labelAimHelper", labelAimHelper);
    }
  };
  struct cSuccess {
    eng::ObjectRef objRoot;
    eng::Ref<eng::UILabel> labelScore;
    eng::Ref<eng::UILabel> labelBest;     // the previous best, when not beaten
    eng::Ref<eng::UILabel> labelBestNew;  // the new best
    eng::Ref<eng::UILabel> labelBestUp;   // by how much it was beaten
    eng::Ref<eng::UILabel> labelGold;     // gold paid for a first clear
    std::array<eng::ObjectRef, 3> objStar;
    template <class V>
    void Fields(V& v) {
      v("objRoot", objRoot);
      v("labelScore", labelScore);
      v("labelBest", labelBest);
      v("labelBestNew", labelBestNew);
      v("labelBestUp", labelBestUp);
      v("labelGold", labelGold);
      v("objStar", objStar);
    }
  };
  struct cContinue {
    eng::ObjectRef objRoot;
    eng::Ref<eng::UILabel> labelOneMoreTimeGold;
    eng::ObjectRef objDeadArrow;  // the arrows ran out
    eng::ObjectRef objDeadHp;     // a captive died
    template <class V>
    void Fields(V& v) {
      v("objRoot", objRoot);
      v("labelOneMoreTimeGold", labelOneMoreTimeGold);
      v("objDeadArrow", objDeadArrow);
      v("objDeadHp", objDeadHp);
    }
  };
  struct cPause {
    eng::ObjectRef objRoot;
    eng::Ref<eng::UIToggle> tgBgm;    // on: music muted
    eng::Ref<eng::UIToggle> tgSound;  // on: effects muted
    template <class V>
    void Fields(V& v) {
      v("objRoot", objRoot);
      v("tgBgm", tgBgm);
      v("tgSound", tgSound);
    }
  };

  template <class V>
  void Fields(V& v) {
    v("BOW", BOW);
    v("labelStageArrowCnt", labelStageArrowCnt);
    v("labelStageNo", labelStageNo);
    v("tgPause", tgPause);
    v("m_AimHelper", m_AimHelper);
    v("objAdmin", objAdmin);
    v("m_Success", m_Success);
    v("m_Continue", m_Continue);
    v("m_Pause", m_Pause);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnClickExit", &LevelGame::OnClickExit);
    m("OnClickRestartGame", &LevelGame::OnClickRestartGame);
    m("OnClickResetGame", &LevelGame::OnClickResetGame);
    m("OnClickNextStage", &LevelGame::OnClickNextStage);
    m("OnClickOneMoreTime", &LevelGame::OnClickOneMoreTime);
    m("OnClickTogglePause", &LevelGame::OnClickTogglePause);
    m("OnClickResume", &LevelGame::OnClickResume);
    m("OnClickToggleBGM", &LevelGame::OnClickToggleBGM);
    m("OnClickToggleSound", &LevelGame::OnClickToggleSound);
    m("OnClickAimHelper", &LevelGame::OnClickAimHelper);
    m("OnClickAimHelperOk", &LevelGame::OnClickAimHelperOk);
    m("OnPressAimHelperCancel", &LevelGame::OnPressAimHelperCancel);
    m("OnClickAdminPrev", &LevelGame::OnClickAdminPrev);
    m("OnClickAdminNext", &LevelGame::OnClickAdminNext);
    m("OnClickAdminToggleArrowHelper", &LevelGame::OnClickAdminToggleArrowHelper);
    m("OnInvokeRevival", &LevelGame::OnInvokeRevival);
  }

  eng::Ref<BowControl> BOW;
  eng::Ref<eng::UILabel> labelStageArrowCnt;
  eng::Ref<eng::UILabel> labelStageNo;
  eng::Ref<eng::UIToggle> tgPause;  // on: paused
  cAimHelper m_AimHelper;
  eng::ObjectRef objAdmin;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  /// A captive was freed with health `fHp` (0 … 1). Wins once the last one is free, in any
  /// state, so a rescue while the continue panel is open still counts.
  void Rescued(float fHp);
  /// true: a captive died; false: the arrows ran out. Starts the fail sequence while playing.
  void Fail(bool bHp);
  /// Reads the stage record, places and arms the bow and starts play.
  void StartPlay();
  /// Shows the pause panel exactly when the pause toggle is on, and pauses or resumes.
  void Pause();
  /// Starts the stage change: `nNext` 0 replays, +1 / -1 steps.
  void StartGameScene(int nNext);

  void OnActionArrowStopped(float value);
  void OnActionUpdateArrowCnt();
  void UpdateArrow();
  void UpdateStageNo();

  // Buttons. All but reset, the sound toggles and the aim-helper cancel are ignored while a
  // success or fail sequence runs.
  void OnClickExit();
  void OnClickRestartGame();
  void OnClickResetGame();
  void OnClickNextStage();
  void OnClickOneMoreTime();
  void OnClickTogglePause();
  /// The pause panel's own way back into play, there even while the pause toggle is hidden.
  void OnClickResume();
  void OnClickToggleBGM();
  void OnClickToggleSound();
  void OnClickAimHelper();
  void OnClickAimHelperOk();
  void OnPressAimHelperCancel();
  void OnClickAdminPrev();
  void OnClickAdminNext();
  void OnClickAdminToggleArrowHelper();
  void OnInvokeRevival();

  /// Submits the summed stage bests to the level leaderboard when they rose; answers the sum.
  std::int64_t tryLeaderboardLevelScore();

  [[nodiscard]] float TOTAL_HP() const { return m_fTotalHp; }
  void TOTAL_HP(float f) { m_fTotalHp = f; }
  [[nodiscard]] GameState STATUS() const { return m_state; }
  /// Also arms the bow exactly while playing.
  void STATUS(GameState s);
  [[nodiscard]] bool IS_PLAYING() const { return m_state == GameState::Playing; }
  [[nodiscard]] int saveCountLeft() const { return m_nSaveCnt; }
  [[nodiscard]] LevelStage* stageData() const { return m_StageData.Get(); }
  [[nodiscard]] int rewardGold() const { return m_nRewardGold; }
  [[nodiscard]] bool buttonsBlocked() const { return m_bBlockClickBtns; }

  /// The stage number in a stage scene's name: the digits from index 3 up to the first "_"
  /// ("Lv 12" and "Lv 12_test" give 12); 0 when there are none.
  [[nodiscard]] static int StageNoFromSceneName(std::string_view name);
  /// truncate(totalHp × 1000 ÷ saveCnt + arrowsLeft × 500).
  [[nodiscard]] static int ScoreOf(float fTotalHp, int nSaveCnt, int nArrowsLeft);
  /// 3 above starOffset + 850, 2 above starOffset + 500, else 1.
  [[nodiscard]] static int StarsOf(int nScore, int nStarOffset);
  /// What a stage's best score records: the score plus 10 per stage number plus 10.
  [[nodiscard]] static int TotalOf(int nScore, int nStageNo) { return nScore + 10 * nStageNo + 10; }

 private:
  eng::Task coChangeStage(int nNext);
  eng::Task coSuccess();
  eng::Task coFail(bool bHp);
  eng::Task coStars(int nStars);
  eng::Task coCountUp(int nTotal, std::string strFinal);
  void SetAimHelperPopup(bool bShow);
  void BlockClickBtns(bool bBlock);
  // "Invalid Stage." for a stage that cannot be opened; the stage number stays.
  void InvalidStage();
  [[nodiscard]] bool BlockedClick(std::string_view what) const;

  cSuccess m_Success;
  cContinue m_Continue;
  cPause m_Pause;
  float m_fTotalHp = 0;
  int m_nSaveCnt = 0;
  eng::Ref<LevelStage> m_StageData;
  bool m_bBlockClickBtns = false;
  GameState m_state = GameState::None;
  float timeAd = 0;
  // The helper bowmen the admin switch collected, by component handle: the first list holds
  // the first kind, the second the swinging ones of the second kind.
  std::vector<eng::Ref<eng::Component>> m_AdminHelper;
  std::vector<eng::Ref<eng::Component>> m_AdminHelper2;
  int m_nRewardGold = 0;
  bool m_bChangingStage = false;
  // A pause taken during the first second of the fail sequence holds the sequence back; it
  // goes on when play resumes.
  bool m_bFailPending = false;
  bool m_bFailPendingHp = false;
  bool m_bFailing = false;  // the first second of a fail sequence is running
  eng::EventSubscription m_subArrowStopped;
  eng::EventSubscription m_subArrowCnt;
};

}  // namespace tav
