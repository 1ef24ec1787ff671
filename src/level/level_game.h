#pragma once
// The level play controller and the stage record every "Lv N" scene carries on its object
// named "StageData".
//
// This controller is the first cut: it loads the stage beside its own scene, arms the bow,
// counts rescues and stops, and switches between playing, success and fail. Score, stars,
// gold, best scores, the pause, continue and aim-helper panels, adverts and stage changes are
// still to come; the members below are the ones the bow, the arrows and the captives rely on.
#include <string>
#include <string_view>

#include "level/bow_control.h"
#include "platform/core/event.h"
#include "platform/core/singleton.h"
#include "platform/physics/wind_zone.h"

namespace eng {
class UILabel;
}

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
  int nSaveCnt = 1;     // captives to free to win, at least 1
  int nArrowCnt = 3;
  int nStarOffset = 0;
  eng::ObjectRef transBowPos;      // where the bow stands and how it is turned
  eng::Ref<eng::WindZone> windZone;  // empty: no wind
  float fWindForce = 0;            // newtons along world x on every arrow; negative blows left
};

class LevelGame : public eng::Singleton<LevelGame> {
  ENG_COMPONENT(LevelGame)

 public:
  enum class GameState : int { None = 0, Playing = 1, Pause = 2, Success = 3, Fail = 4 };

  template <class V>
  void Fields(V& v) {
    v("BOW", BOW);
    v("labelStageArrowCnt", labelStageArrowCnt);
    v("labelStageNo", labelStageNo);
    v("labelResult", labelResult);
  }

  eng::Ref<BowControl> BOW;
  eng::Ref<eng::UILabel> labelStageArrowCnt;
  eng::Ref<eng::UILabel> labelStageNo;
  // Says "Rescued!" or what went wrong once the stage is decided; the full result panels
  // replace it.
  eng::Ref<eng::UILabel> labelResult;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  /// A captive was freed with health `fHp` (0 … 1).
  void Rescued(float fHp);
  /// true: a captive died; false: the arrows ran out. Starts the fail sequence while playing.
  void Fail(bool bHp);
  /// Reads the stage record, places and arms the bow and starts play.
  void StartPlay();

  void OnActionArrowStopped(float value);
  void OnActionUpdateArrowCnt();
  void UpdateArrow();
  void UpdateStageNo();

  [[nodiscard]] float TOTAL_HP() const { return m_fTotalHp; }
  void TOTAL_HP(float f) { m_fTotalHp = f; }
  [[nodiscard]] GameState STATUS() const { return m_state; }
  /// Also arms the bow exactly while playing.
  void STATUS(GameState s);
  [[nodiscard]] bool IS_PLAYING() const { return m_state == GameState::Playing; }
  [[nodiscard]] int saveCountLeft() const { return m_nSaveCnt; }
  [[nodiscard]] LevelStage* stageData() const { return m_StageData.Get(); }

  /// The stage number in a stage scene's name: the digits from index 3 up to the first "_"
  /// ("Lv 12" and "Lv 12_test" give 12); 0 when there are none.
  [[nodiscard]] static int StageNoFromSceneName(std::string_view name);

 private:
  eng::Task coLoadStage();
  eng::Task coSuccess();
  eng::Task coFail(bool bHp);
  void ShowResult(const std::string& text);

  float m_fTotalHp = 0;
  int m_nSaveCnt = 0;
  eng::Ref<LevelStage> m_StageData;
  GameState m_state = GameState::None;
  eng::EventSubscription m_subArrowStopped;
  eng::EventSubscription m_subArrowCnt;
};

}  // namespace tav
