#pragma once
// The bonus stage that follows every fifth level stage: catapults throw a shuffled stream of
// fruit and bombs, every fruit shot out of the air counts, an arrow that cuts several fruit
// builds a combo, and the hits are paid in gold once the stream is thrown.
//
//   GameSettings::BONUS_STAGE_NO(3);
//   CommonManager::instance()->ChangeScene("BonusGame");
//   BonusGame::GoldOf({4, 2, 1}, 8) == 12;   // hit score 11 × combos 8 ÷ 7
//
// Fruit report their cuts through Fruit::ActionHit; arrows report their stops through
// Arrow::ActionArrowStopped. Both are heard for as long as the game exists.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "content/table_rows.h"
#include "frame/object_pool.h"
#include "level/bow_control.h"
#include "platform/core/event.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/core/random.h"
#include "platform/core/singleton.h"
#include "stage/explosives.h"

namespace eng {
class Camera;
class UILabel;
}  // namespace eng

namespace tav {

class BonusGame : public eng::Singleton<BonusGame> {
  ENG_COMPONENT(BonusGame)

 public:
  static constexpr int MAX_FRUIT_TYPE = 3;
  static constexpr int kShellBomb = 3;  // the shell kind after the three fruit kinds
  static constexpr int kComboPoolSize = 10;
  // The quiver never runs out, so arrows stuck in the ground would pile up over a stage and
  // every frame would pay for them; beyond this many the oldest go.
  static constexpr int kMaxStuckArrows = 8;

  enum class GameState : int { Ready = 0, Playing = 1, Finish = 2 };

  struct cResult {
    eng::ObjectRef objRoot;
    std::array<eng::Ref<eng::UILabel>, MAX_FRUIT_TYPE> labelHit;  // per fruit kind
    eng::Ref<eng::UILabel> labelHitScore;
    eng::Ref<eng::UILabel> labelCombo;
    eng::Ref<eng::UILabel> labelGold;
    template <class V>
    void Fields(V& v) {
      v("objRoot", objRoot);
      v("labelHit", labelHit);
      v("labelHitScore", labelHitScore);
      v("labelCombo", labelCombo);
      v("labelGold", labelGold);
    }
  };

  template <class V>
  void Fields(V& v) {
    v("BOW", BOW);
    v("transBowPos", transBowPos);
    v("objStartCount", objStartCount);
    v("labelTime", labelTime);
    v("labelScore", labelScore);
    v("labelStageNo", labelStageNo);
    v("m_CatapultControl", m_CatapultControl);
    v("templateShell", templateShell);
    v("transComboClones", transComboClones);
    v("templateCombo", templateCombo);
    v("cameraStage", cameraStage);
    v("cameraUI", cameraUI);
    v("m_Result", m_Result);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnClickNext", &BonusGame::OnClickNext);
    m("OnClickExit", &BonusGame::OnClickExit);
    m("OnInvokeStart", &BonusGame::OnInvokeStart);
    m("OnInvokeFire", &BonusGame::OnInvokeFire);
  }

  eng::Ref<BowControl> BOW;
  eng::ObjectRef transBowPos;  // where the bow stands; the marker itself is hidden
  eng::ObjectRef objStartCount;
  eng::Ref<eng::UILabel> labelTime;   // objects still to be thrown
  eng::Ref<eng::UILabel> labelScore;  // fruit hit so far
  eng::Ref<eng::UILabel> labelStageNo;
  std::vector<eng::Ref<CatapultControl>> m_CatapultControl;
  std::array<eng::TemplateRef, MAX_FRUIT_TYPE + 1> templateShell;  // by shell kind, bomb last
  eng::ObjectRef transComboClones;
  eng::ObjectRef templateCombo;  // a switched-off pop-up with a child "LabelCnt"
  eng::Ref<eng::Camera> cameraStage;
  eng::Ref<eng::Camera> cameraUI;

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  /// A fruit of kind `nFruitNo` (0 … 2) was cut at world position `vPos`.
  void Hit(int nFruitNo, eng::Vec2 vPos);
  void OnActionArrowStopped(float value);
  void OnClickNext();
  void OnClickExit();
  void OnInvokeStart();
  void OnInvokeFire();

  /// Reads the row of BONUS_STAGE_NO and builds the shuffled stream; without a row it leaves
  /// for the lobby and answers false.
  bool SetStage();
  /// Fisher–Yates with the shared generator, from the end of the list towards its start.
  static void Shuffle(std::vector<int>& list);
  /// The stream before shuffling: each fruit kind in order, then the bombs.
  [[nodiscard]] static std::vector<int> StreamOf(const tbBonusStage& row);
  /// 1 per water melon, 2 per strawberry, 3 per cherry.
  [[nodiscard]] static int HitScoreOf(const std::array<int, MAX_FRUIT_TYPE>& nHit);
  /// hit score × combos ÷ 7, truncated.
  [[nodiscard]] static int GoldOf(const std::array<int, MAX_FRUIT_TYPE>& nHit, int nTotalCombo);
  /// A stage-camera world point as an interface point under the UI camera.
  [[nodiscard]] eng::Vec2 GetUiPosition(eng::Vec2 p) const;

  [[nodiscard]] bool IS_PLAYING() const { return m_eState == GameState::Playing; }
  [[nodiscard]] GameState STATE() const { return m_eState; }
  [[nodiscard]] int remainCount() const { return m_nRemainCnt; }
  [[nodiscard]] int totalHit() const { return m_nTotalHit; }
  [[nodiscard]] int totalCombo() const { return m_nTotalCombo; }
  [[nodiscard]] int hitCombo() const { return m_nHitCombo; }
  [[nodiscard]] const std::array<int, MAX_FRUIT_TYPE>& hits() const { return m_nHit; }
  [[nodiscard]] const std::vector<int>& shellList() const { return m_nShellList; }
  [[nodiscard]] float interval() const { return m_fInterval; }
  /// Gold paid by the result; negative until it is paid.
  [[nodiscard]] int paidGold() const { return m_nPaidGold; }
  [[nodiscard]] ObjectPool& comboPool() { return m_poolCombo; }

 private:
  eng::Task coResult();
  eng::Task cofreeObject(eng::ObjectRef obj, float fTime);
  static eng::Rng& ShuffleRng();
  void ClearOldArrows();

  cResult m_Result;
  ObjectPool m_poolCombo;
  int m_nTotalHit = 0;
  std::array<int, MAX_FRUIT_TYPE> m_nHit{};
  float m_fInterval = 1.5f;
  int m_nRemainCnt = 100;
  int m_nTotalCombo = 0;
  int m_nHitCombo = 1;  // the very first arrow of the stage starts one up
  std::optional<tbBonusStage> m_pStage;
  std::vector<int> m_nShellList;
  float fTimeFire = 0;
  GameState m_eState = GameState::Ready;
  // Once the result is counted, late cuts would make the labels disagree with the gold paid.
  bool m_bCounted = false;
  int m_nPaidGold = -1;
  std::vector<eng::ObjectRef> m_StuckArrows;  // oldest first
  eng::EventSubscription m_subArrowStopped;
  eng::EventSubscription m_subFruitHit;
};

/// The start countdown: shows the whole seconds left of `seconds` in its label, then "GO!" for
/// a moment, then switches its object off.
class BonusCountdown : public eng::Component {
  ENG_COMPONENT(BonusCountdown)

 public:
  template <class V>
  void Fields(V& v) {
    v("label", label);
    v("seconds", seconds);
    v("goText", goText);
    v("goSeconds", goSeconds);
  }
  eng::Ref<eng::UILabel> label;
  float seconds = 5;
  std::string goText = "GO!";
  float goSeconds = 0.6f;

  void OnEnable() override;
  void Update() override;

 private:
  float m_fElapsed = 0;
};

}  // namespace tav
