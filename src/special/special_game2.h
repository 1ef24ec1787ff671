#pragma once
// The balloon game against the clock ("SpecialGame2_1", special game 21): catapults throw a
// shuffled stream of balloons two at a time, the bowman shoots them down, and the game ends
// once 30 s are played or more than 20 balloons burst. It has no leaderboard.
//
//   GameSettings::SPECIAL_eNO(GameSettings::eSpecial::Stage_21);
//   CommonManager::instance()->ChangeScene("SpecialGame2_1");
//   SpecialGame2::IsOver(21, 12.0f) == true;   // more than 20 hits
//
// Balloons report their bursts through Balloon::ActionHit, heard for as long as the game
// exists; the bowman's shots through Tavrin::ActionArrowFired, after which the game makes the
// bow ready again.
#include <array>
#include <vector>

#include "platform/core/event.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/random.h"
#include "platform/core/routine.h"
#include "platform/core/singleton.h"

namespace eng {
class UILabel;
}

namespace tav {

class CatapultControl;
class SpecialResult;
class SpecialStage;
class Tavrin;

class SpecialGame2 : public eng::Singleton<SpecialGame2> {
  ENG_COMPONENT(SpecialGame2)

 public:
  static constexpr int MAX_BALLOON_TYPE = 3;
  static constexpr float kPlaySeconds = 30;
  static constexpr int kMaxHits = 20;  // one more ends the game
  static constexpr float kStartDelay = 5;
  static constexpr int kVolley = 2;

  enum class GameState : int { Ready = 0, Playing = 1, Finish = 2 };

  template <class V>
  void Fields(V& v) {
    v("m_CatapultControl", m_CatapultControl);
    v("templateShells", templateShells);
    v("m_Player", m_Player);
    v("objStartCount", objStartCount);
    v("m_Result", m_Result);
    v("labelStageName", labelStageName);
    v("labelTopScore", labelTopScore);
    v("labelBestScore", labelBestScore);
    v("labelHitScore", labelHitScore);
    v("labelTimeWatch", labelTimeWatch);
    v("labelResult", labelResult);
    v("nBalloonCnts", nBalloonCnts);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgRetry", &SpecialGame2::OnMsgRetry);
    m("OnClickExit", &SpecialGame2::OnClickExit);
    m("OnInvokeStartGame", &SpecialGame2::OnInvokeStartGame);
    m("OnInvokeFire", &SpecialGame2::OnInvokeFire);
    m("OnInvokeEquipArrow", &SpecialGame2::OnInvokeEquipArrow);
  }

  std::vector<eng::Ref<CatapultControl>> m_CatapultControl;
  std::array<eng::TemplateRef, MAX_BALLOON_TYPE> templateShells;  // by balloon kind
  eng::Ref<Tavrin> m_Player;
  eng::ObjectRef objStartCount;
  eng::Ref<SpecialResult> m_Result;
  eng::Ref<eng::UILabel> labelStageName;
  eng::Ref<eng::UILabel> labelTopScore;   // not filled: the game has no leaderboard
  eng::Ref<eng::UILabel> labelBestScore;  // not filled
  eng::Ref<eng::UILabel> labelHitScore;
  // The running time. A scene without it shows the time in labelHitScore between hits.
  eng::Ref<eng::UILabel> labelTimeWatch;
  // The result panel's line for the game's outcome (the panel itself shows no score); may be
  // absent.
  eng::Ref<eng::UILabel> labelResult;
  std::array<int, MAX_BALLOON_TYPE> nBalloonCnts{300, 200, 100};

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void StartGame();
  void OnMsgRetry() { StartGame(); }
  /// A balloon of kind `nFruitNo` (0 … 2) burst at world position `vPos`.
  void Hit(int nFruitNo, eng::Vec2 vPos);
  void OnClickExit();
  void OnInvokeStartGame();
  void OnInvokeFire();
  void OnInvokeEquipArrow();
  void Result(int nTotalScore);
  void SetBalloon();

  /// Fisher–Yates with the shared generator, from the end of the list towards its start.
  static void Shuffle(std::vector<int>& list);
  /// The stream before shuffling: kind i repeated counts[i] times, kinds in order.
  [[nodiscard]] static std::vector<int> StreamOf(const std::array<int, MAX_BALLOON_TYPE>& counts);
  /// Whether a game with these hits after this much play is over.
  [[nodiscard]] static bool IsOver(int nTotalHit, float fTimeWatch) {
    return nTotalHit > kMaxHits || fTimeWatch > kPlaySeconds;
  }

  [[nodiscard]] bool IS_PLAYING() const { return m_eState == GameState::Playing; }
  [[nodiscard]] GameState STATE() const { return m_eState; }
  [[nodiscard]] int totalHit() const { return m_nTotalHit; }
  [[nodiscard]] float timeWatch() const { return m_fTimeWatch; }
  [[nodiscard]] int remainCount() const { return m_nRemainCnt; }
  [[nodiscard]] const std::array<int, MAX_BALLOON_TYPE>& hits() const { return m_nHits; }
  [[nodiscard]] const std::vector<int>& shellList() const { return m_nShellList; }
  [[nodiscard]] SpecialStage* stageData() const;

 private:
  static eng::Rng& ShuffleRng();
  void ClaimSpecialNo();
  eng::Task coClaimSpecialNo();

  std::array<int, MAX_BALLOON_TYPE> m_nHits{};
  float m_fInterval = 1.5f;
  int m_nRemainCnt = 10000;
  float fTimeFire = 0;
  int m_nTotalHit = 0;
  GameState m_eState = GameState::Ready;
  eng::Ref<SpecialStage> m_StageData;
  float m_fTimeWatch = 0;
  std::vector<int> m_nShellList;
  eng::EventSubscription m_subBalloonHit;
  eng::EventSubscription m_subArrowFired;
};

}  // namespace tav
