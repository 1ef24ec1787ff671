/*
 * Runs the balloon game: catapults throw a shuffled stream of balloons in volleys while a clock
 * runs, and hits are counted until the game ends by IsOver or by an empty stream. StartGame resets
 * the counters, builds the stream and schedules the delayed start; Update then advances the clock
 * and sets the catapults swinging, and OnInvokeFire takes balloons off the stream. The state ties
 * these together: hits, the clock and re-arming the bow count only while it is Playing. Static
 * events report burst balloons and fired arrows, so their subscriptions must end with the
 * component.
 */
#include "special/special_game2.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/game_settings.h"
#include "content/table_manager.h"
#include "frame/common_manager.h"
#include "frame/global.h"
#include "frame/msg_box.h"
#include "level/arrow.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/device/number_format.h"
#include "platform/ui/label.h"
#include "promo/ad_manager.h"
#include "special/special_result.h"
#include "special/special_stage.h"
#include "special/tavrin.h"
#include "stage/explosives.h"
#include "stage/scenery.h"
#include "stage/stage_util.h"

namespace tav {

namespace {

void SetActive(const eng::ObjectRef& ref, bool on) {
  if (eng::GameObject* go = ref.Get()) go->SetActive(on);
}

void SetLabel(const eng::Ref<eng::UILabel>& ref, const std::string& text) {
  if (eng::UILabel* label = ref.Get()) label->text(text);
}

// The component check spares tagged objects that are not arrows.
void DestroyArrows() {
  for (eng::GameObject* go : eng::GameObject::FindGameObjectsWithTag("Arrow"))
    if (go->GetComponent<Arrow>()) eng::Destroy(go);
}

}  // namespace

// ---- Rules

std::vector<int> SpecialGame2::StreamOf(const std::array<int, MAX_BALLOON_TYPE>& counts) {
  // Lays the kinds out in order, each repeated by its count: counts beginning 2, 0, 1 give a list
  // beginning 0, 0, 2. A negative count is taken as 0, since it would otherwise turn into a huge
  // insert size.
  std::vector<int> list;
  for (int kind = 0; kind < MAX_BALLOON_TYPE; ++kind) list.insert(list.end(), std::max(counts[kind], 0), kind);
  return list;
}

// One generator serves the whole run, so a retry continues its sequence instead of repeating the
// last order.
eng::Rng& SpecialGame2::ShuffleRng() {
  static eng::Rng rng = stage::SeededFromEngine();  // once: a seeded run shuffles alike
  return rng;
}

void SpecialGame2::Shuffle(std::vector<int>& list) { stage::Shuffle(list, ShuffleRng()); }

SpecialStage* SpecialGame2::stageData() const { return m_StageData.Get(); }

// ---- Life

void SpecialGame2::Awake() {
  Singleton<SpecialGame2>::Awake();
  Global::instance()->CheckInitSetting();
  ClaimSpecialNo();
  eng::GameObject* data = eng::GameObject::Find("StageData");
  SpecialStage* stage = data ? data->GetComponent<SpecialStage>() : nullptr;
  // Without stage data no event is subscribed, and StartGame returns at once, so the state never
  // reaches Playing.
  if (!stage) {
    eng::log::warn("# balloon game: the scene has no StageData with a SpecialStage");
    if (MsgBox* box = MsgBox::instance()) box->ShowMsgBox("Invalid Stage.", MsgType::MB_OK);
    return;
  }
  m_StageData = eng::Ref<SpecialStage>(stage);
  m_subBalloonHit = eng::EventSubscription(
      Balloon::ActionHit, Balloon::ActionHit.Subscribe([this](int kind, eng::Vec2 at) { Hit(kind, at); }));
  m_subArrowFired = eng::EventSubscription(Tavrin::ActionArrowFired, Tavrin::ActionArrowFired.Subscribe([this] {
    // Nothing in the scene readies the bow, so the game does.
    if (IS_PLAYING()) OnInvokeEquipArrow();
  }));
}

void SpecialGame2::OnDestroy() {
  m_subBalloonHit.Reset();
  m_subArrowFired.Reset();
}

// The number is set before the label is filled, because the stage name is looked up from it; a
// later claim refreshes both.
void SpecialGame2::ClaimSpecialNo() {
  // This scene is special game 21 however it was reached (also straight from the command line).
  GameSettings::SPECIAL_eNO(GameSettings::eSpecial::Stage_21);
  SetLabel(labelStageName, TableManager::instance()->GetTbSpecialStageName(GameSettings::SPECIAL_eNO()));
}

eng::Task SpecialGame2::coClaimSpecialNo() {
  // Opened as the first scene, the persistent managers made in Awake set the game from the
  // store in their first frame; claim it again after them.
  co_await eng::NextFrame();
  ClaimSpecialNo();
}

void SpecialGame2::Start() {
  ClaimSpecialNo();
  StartCoroutine(coClaimSpecialNo());
  SetActive(objStartCount, true);
  if (!m_StageData.Get()) return;
  if (Tavrin* player = m_Player.Get()) player->IS_ACTIVE(true);
  StartGame();
}

void SpecialGame2::StartGame() {
  if (!m_StageData.Get()) return;
  // A retry leaves nothing of the last game behind: no volley still due, no start pending.
  CancelInvoke();
  DestroyArrows();
  m_fTimeWatch = 0;
  m_nTotalHit = 0;
  m_nHits = {};
  fTimeFire = 0;
  SetLabel(labelHitScore, "0");
  SetLabel(labelTimeWatch, eng::FormatNumber(0.0, "F2"));
  // The player is set up from the stage before the delay, but the bow is readied only when
  // OnInvokeStartGame runs.
  if (Tavrin* player = m_Player.Get()) player->InitSetPlayer(m_StageData.Get());
  SetBalloon();
  SetActive(objStartCount, true);
  // The method is found by its name, so renaming it means changing this string too.
  Invoke("OnInvokeStartGame", kStartDelay);
  eng::log::info("> balloon game: a game of {} balloons starts in {} s", m_nRemainCnt, kStartDelay);
}

// The remaining count doubles as the read position: balloons are taken from the end of the list.
// It must therefore start at the list's size, and the two have to be set together.
void SpecialGame2::SetBalloon() {
  m_fInterval = 1;
  m_nShellList = StreamOf(nBalloonCnts);
  Shuffle(m_nShellList);
  m_nRemainCnt = static_cast<int>(m_nShellList.size());
}

void SpecialGame2::OnInvokeStartGame() {
  if (Tavrin* player = m_Player.Get()) player->IS_ACTIVE(true);
  m_eState = GameState::Playing;
  OnInvokeEquipArrow();
}

// Called at the start and again after each arrow fired during play, which keeps the bow loaded.
void SpecialGame2::OnInvokeEquipArrow() {
  if (Tavrin* player = m_Player.Get()) player->BowReady();
}

void SpecialGame2::Update() {
  if (m_eState != GameState::Playing) return;
  m_fTimeWatch += eng::Time::deltaTime();
  // Without a clock label the time is written to the hit label; Result puts the final hit count
  // there at the end.
  SetLabel(labelTimeWatch.Get() ? labelTimeWatch : labelHitScore, eng::FormatNumber(m_fTimeWatch, "F2"));
  if (IsOver(m_nTotalHit, m_fTimeWatch)) {
    Result(0);
    return;
  }
  SetActive(objStartCount, false);
  fTimeFire += eng::Time::deltaTime();
  // The timer must pass the interval, not just reach it: with frames of 0.25 s and an interval of
  // 1, the swing comes at 1.25. Resetting to 0 drops the excess, so a long frame gives one swing,
  // not several.
  if (fTimeFire <= m_fInterval) return;
  AdManager::instance()->HideBanners();
  fTimeFire = 0;
  CatapultControl::SwingAll(m_CatapultControl, *this);
}

// Throws up to kVolley balloons, fewer when the stream runs out. Without a catapult the balloons
// are still used up, so the game can reach its end.
void SpecialGame2::OnInvokeFire() {
  const std::vector<CatapultControl*> catapults = CatapultControl::Live(m_CatapultControl);
  if (catapults.empty()) eng::log::warn("# balloon game: no catapult to throw with; the volley is lost");
  for (int i = 0; i < kVolley && m_nRemainCnt > 0; ++i) {
    --m_nRemainCnt;
    // The count was lowered just before, so it is a valid index: with 8 left, element 7 is taken.
    // The same number picks the catapult in turn: with 3 of them, 7, 6 and 5 go to catapults 1, 0
    // and 2.
    const int kind = m_nShellList[static_cast<size_t>(m_nRemainCnt)];
    if (!catapults.empty())
      catapults[static_cast<size_t>(m_nRemainCnt) % catapults.size()]->Fire(templateShells[static_cast<size_t>(kind)]);
  }
  // Out of balloons before the clock: the game is over all the same, and says so.
  if (m_nRemainCnt <= 0 && m_eState == GameState::Playing) Result(0);
}

// The kind is checked before anything else because it indexes the hit counters. The position is
// not used.
void SpecialGame2::Hit(int nFruitNo, eng::Vec2) {
  if (nFruitNo < 0 || nFruitNo >= MAX_BALLOON_TYPE) {
    eng::log::warn("# balloon game: a balloon of unknown kind {} burst; not counted", nFruitNo);
    return;
  }
  // Balloons still in the air after the end, or during the countdown, count for nothing.
  if (m_eState != GameState::Playing) return;
  ++m_nHits[static_cast<size_t>(nFruitNo)];
  ++m_nTotalHit;
  SetLabel(labelHitScore, std::to_string(m_nTotalHit));
}

// The state changes first, so later bursts are not counted and a late volley cannot end the game
// twice. The summary comes from the game's own counters, for example "1 balloon in 12.50 s!"; the
// argument, 0 from both callers here, only goes on to the result window.
void SpecialGame2::Result(int nTotalScore) {
  m_eState = GameState::Finish;
  SetLabel(labelHitScore, std::to_string(m_nTotalHit));
  SetLabel(labelResult, std::to_string(m_nTotalHit) + (m_nTotalHit == 1 ? " balloon" : " balloons") + " in " +
                            eng::FormatNumber(m_fTimeWatch, "F2") + " s!");
  eng::log::info("> balloon game: over after {:.2f} s with {} balloons hit", m_fTimeWatch, m_nTotalHit);
  if (SpecialResult* result = m_Result.Get()) result->ShowResult(gameObject(), nTotalScore);
}

void SpecialGame2::OnClickExit() { CommonManager::instance()->ChangeScene("Special"); }

ENG_REGISTER_COMPONENT(SpecialGame2);

}  // namespace tav
