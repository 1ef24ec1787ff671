/*
 * Runs one bonus round through the states Ready, Playing and Finish. Start loads the stage row and
 * shuffles its objects into a list, a delayed call opens play, Update swings the catapults at each
 * interval, and OnInvokeFire takes objects off the end of the list. Cuts and arrow stops arrive
 * separately through events subscribed in Awake and feed the hit and combo counts. Once the list
 * is used up, coResult waits a little, stops counting hits, shows the totals, pays the gold and
 * marks the stage completed.
 */
#include "bonus/bonus_game.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "base/game_settings.h"
#include "content/table_manager.h"
#include "data/data_manager.h"
#include "data/prefs_manager.h"
#include "frame/common_manager.h"
#include "frame/global.h"
#include "frame/msg_box.h"
#include "frame/sound_manager.h"
#include "level/arrow.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/core/transform.h"
#include "platform/device/number_format.h"
#include "platform/render/camera.h"
#include "platform/ui/label.h"
#include "promo/ad_manager.h"
#include "stage/scenery.h"
#include "stage/stage_util.h"

namespace tav {

namespace {

constexpr int kStagesPerBonus = 5;
// BonusCountdown counts 5 seconds by default as well, so a change here needs the same change there
// to keep "GO!" in step with play.
constexpr float kStartDelay = 5.0f;
constexpr float kResultDelay = 3.0f;  // fruit still in the air can be cut meanwhile
constexpr float kGoldDelay = 0.5f;
constexpr float kComboShown = 2.0f;
constexpr int kGoldDivisor = 7;
constexpr std::array<int, BonusGame::MAX_FRUIT_TYPE> kFruitScore{1, 2, 3};

void SetActive(const eng::ObjectRef& ref, bool on) {
  if (eng::GameObject* go = ref.Get()) go->SetActive(on);
}

void SetLabel(const eng::Ref<eng::UILabel>& ref, const std::string& text) {
  if (eng::UILabel* label = ref.Get()) label->text(text);
}

eng::Transform* TransformOf(const eng::ObjectRef& ref) {
  eng::GameObject* go = ref.Get();
  return go ? &go->transform() : nullptr;
}

}  // namespace

// ---- Rules

std::vector<int> BonusGame::StreamOf(const tbBonusStage& row) {
  std::vector<int> list;
  // A negative count would turn into a huge unsigned one in insert, so it is raised to 0. Counts
  // of 2, 1 and 0 with one bomb give 0, 0, 1, 3.
  for (int kind = 0; kind < MAX_FRUIT_TYPE; ++kind) list.insert(list.end(), std::max(row.nFruitCnt[kind], 0), kind);
  list.insert(list.end(), std::max(row.nBombCnt, 0), kShellBomb);
  return list;
}

eng::Rng& BonusGame::ShuffleRng() {
  // The generator lives as long as the process, so a second round continues its sequence instead
  // of repeating the first shuffle.
  static eng::Rng rng = stage::SeededFromEngine();  // once: a seeded run shuffles alike
  return rng;
}

void BonusGame::Shuffle(std::vector<int>& list) { stage::Shuffle(list, ShuffleRng()); }

int BonusGame::HitScoreOf(const std::array<int, MAX_FRUIT_TYPE>& nHit) {
  int score = 0;
  for (int kind = 0; kind < MAX_FRUIT_TYPE; ++kind) score += kFruitScore[kind] * nHit[kind];
  return score;
}

int BonusGame::GoldOf(const std::array<int, MAX_FRUIT_TYPE>& nHit, int nTotalCombo) {
  // The product is taken in 64 bits so it cannot overflow before the clamp. Multiplying first
  // keeps precision: 11 × 8 / 7 gives 12, while 11 / 7 × 8 would give 8. With no combos the pay is
  // 0.
  const std::int64_t gold = static_cast<std::int64_t>(HitScoreOf(nHit)) * nTotalCombo / kGoldDivisor;
  return static_cast<int>(std::clamp<std::int64_t>(gold, 0, std::numeric_limits<int>::max()));
}

eng::Vec2 BonusGame::GetUiPosition(eng::Vec2 p) const {
  const eng::Camera* stage = cameraStage.Get();
  const eng::Camera* ui = cameraUI.Get();
  if (!stage || !ui) return p;
  // The two cameras share no world space, so the point passes through viewport coordinates, which
  // both understand.
  return ui->ViewportToWorldPoint(stage->WorldToViewportPoint(p));
}

// ---- Life

void BonusGame::Awake() {
  Singleton<BonusGame>::Awake();
  eng::GameObject* clones = transComboClones.Get();
  m_poolCombo.Init(templateCombo.Get(), kComboPoolSize, clones ? &clones->transform() : nullptr);
  Global::instance()->CheckInitSetting();
  m_subArrowStopped = eng::EventSubscription(
      Arrow::ActionArrowStopped, Arrow::ActionArrowStopped.Subscribe([this](float v) { OnActionArrowStopped(v); }));
  m_subFruitHit = eng::EventSubscription(Fruit::ActionHit,
                                         Fruit::ActionHit.Subscribe([this](int kind, eng::Vec2 at) { Hit(kind, at); }));
  if (BowControl* bow = BOW.Get()) bow->gameObject()->SetActive(true);
}

void BonusGame::OnDestroy() {
  // Both handlers capture this; left subscribed, the next event would call into a destroyed game.
  m_subArrowStopped.Reset();
  m_subFruitHit.Reset();
}

void BonusGame::Start() {
  eng::Transform* bowPos = TransformOf(transBowPos);
  SetActive(transBowPos, false);
  if (BowControl* bow = BOW.Get()) {
    bow->InitSetBow(bowPos, nullptr);
    bow->IS_ACTIVE(true);
  }
  SetActive(objStartCount, true);
  // SetStage has already asked for the lobby when it fails, so no start is scheduled and the state
  // stays Ready.
  if (!SetStage()) return;
  Invoke("OnInvokeStart", kStartDelay);
  // Bonus stage 3 shows "15-1", after the level stage it follows.
  SetLabel(labelStageNo, std::to_string(GameSettings::BONUS_STAGE_NO() * kStagesPerBonus) + "-1");
  SetLabel(labelScore, "0");
  SoundManager::instance()->PlayBgm("Bonus");
}

bool BonusGame::SetStage() {
  const int no = GameSettings::BONUS_STAGE_NO();
  const tbBonusStage* row = TableManager::instance()->GetTbBonusStage(no);
  if (!row) {
    eng::log::warn("# bonus game: no row for bonus stage {} in the bonus-stage table; back to the lobby", no);
    OnClickExit();
    return false;
  }
  // Held as a copy, so later volleys need no pointer into the table.
  m_pStage = *row;
  m_fInterval = row->fInterval;
  m_nShellList = StreamOf(*row);
  Shuffle(m_nShellList);
  m_nRemainCnt = static_cast<int>(m_nShellList.size());
  SetLabel(labelTime, std::to_string(m_nRemainCnt));
  eng::log::info("> bonus game: stage {} with {} objects, a volley every {} s", no, m_nRemainCnt, m_fInterval);
  return true;
}

void BonusGame::OnInvokeStart() {
  // A second call must not put a finished round back into Playing.
  if (m_eState != GameState::Ready) return;
  m_eState = GameState::Playing;
  // A row without a single object has nothing to wait for.
  if (m_nRemainCnt <= 0) {
    // OnInvokeFire returns at once on an empty stream and would never start the result, so it is
    // started here.
    m_eState = GameState::Finish;
    StartCoroutine(coResult());
  }
}

void BonusGame::Update() {
  if (m_eState != GameState::Playing) return;
  fTimeFire += eng::Time::deltaTime();
  if (fTimeFire <= m_fInterval) return;
  AdManager::instance()->HideBanners();
  // The overshoot is dropped, not carried over, so a long frame leads to one volley and not to
  // several in a row.
  fTimeFire = 0;
  CatapultControl::SwingAll(m_CatapultControl, *this);
}

void BonusGame::OnInvokeFire() {
  if (!m_pStage || m_nRemainCnt <= 0) return;  // a volley still pending once the stream ran out
  const int n = eng::Random::Range(m_pStage->nFireMin, m_pStage->nFireMax + 1);
  const std::vector<CatapultControl*> catapults = CatapultControl::Live(m_CatapultControl);
  // The stream still counts down without catapults, so the round reaches its result instead of
  // hanging.
  if (catapults.empty()) eng::log::warn("# bonus game: no catapult to throw with; the volley is lost");
  for (int i = 0; i < n; ++i) {
    // The count left doubles as the index of the next object, so it must start at the list's size.
    // With 10 left and two catapults, element 9 goes to catapult 1, then element 8 to catapult 0.
    --m_nRemainCnt;
    const int kind = m_nShellList[static_cast<size_t>(m_nRemainCnt)];
    if (!catapults.empty()) catapults[static_cast<size_t>(m_nRemainCnt) % catapults.size()]->Fire(templateShell[kind]);
    SetLabel(labelTime, std::to_string(m_nRemainCnt));
    // A volley may ask for more than is left. Returning at zero keeps the index from reaching -1,
    // and the check at the top then keeps coResult from starting twice.
    if (m_nRemainCnt <= 0) {
      if (m_eState == GameState::Playing) m_eState = GameState::Finish;
      StartCoroutine(coResult());
      return;
    }
  }
}

// ---- Hits and combos

void BonusGame::Hit(int nFruitNo, eng::Vec2 vPos) {
  // The kind indexes m_nHit, which has no slot for the bomb's kind 3.
  if (nFruitNo < 0 || nFruitNo >= MAX_FRUIT_TYPE) {
    eng::log::warn("# bonus game: a fruit of unknown kind {} was cut; not counted", nFruitNo);
    return;
  }
  if (m_bCounted) {
    eng::log::info("> bonus game: a fruit cut after the result was counted; not counted");
    return;
  }
  ++m_nHitCombo;
  ++m_nHit[nFruitNo];
  ++m_nTotalHit;
  SetLabel(labelScore, std::to_string(m_nTotalHit));
  if (m_nHitCombo < 2) return;
  eng::GameObject* popup = m_poolCombo.GetNextObject();
  // The hit is already counted, so running out of pop-ups costs only the display.
  if (!popup) return;
  const eng::Vec2 at = GetUiPosition(vPos);
  popup->transform().position(at);
  popup->transform().localScale({1, 1});
  if (eng::Transform* cnt = popup->transform().Find("LabelCnt"))
    if (auto* label = cnt->gameObject()->GetComponent<eng::UILabel>())
      label->text("Combo +" + std::to_string(m_nHitCombo));
  StartCoroutine(cofreeObject(popup->ref(), kComboShown));
}

void BonusGame::OnActionArrowStopped(float) {
  // Every cut since the last stop is added, single ones too: three cuts add 3, one adds 1, a miss
  // adds nothing. The total multiplies the gold.
  m_nTotalCombo += m_nHitCombo;
  m_nHitCombo = 0;
  ClearOldArrows();
}

void BonusGame::ClearOldArrows() {
  // Arrows that are gone or going are dropped first, so they do not use up places under the limit.
  std::erase_if(m_StuckArrows, [](const eng::ObjectRef& r) { return !r.Get() || r.Get()->destroyPending(); });
  for (eng::GameObject* go : eng::GameObject::FindGameObjectsWithTag("Arrow")) {
    const Arrow* arrow = go->GetComponent<Arrow>();
    // Stuck: no longer flying and resting on something; the nocked arrow has touched nothing.
    if (!arrow || arrow->IS_FLYING() || !arrow->lastTouched() || go->destroyPending()) continue;
    const eng::ObjectRef ref = go->ref();
    // Each scan finds the same resting arrows again; only new ones are appended, which keeps the
    // list oldest first for the removal below.
    if (std::none_of(m_StuckArrows.begin(), m_StuckArrows.end(),
                     [&](const eng::ObjectRef& r) { return r.SameAs(ref); }))
      m_StuckArrows.push_back(ref);
  }
  while (static_cast<int>(m_StuckArrows.size()) > kMaxStuckArrows) {
    if (eng::GameObject* old = m_StuckArrows.front().Get()) eng::Destroy(old);
    m_StuckArrows.erase(m_StuckArrows.begin());
  }
}

// The reference is taken by value so the coroutine keeps its own copy across the wait, and it is
// resolved only afterwards because the pop-up may have gone meanwhile.
eng::Task BonusGame::cofreeObject(eng::ObjectRef obj, float fTime) {
  co_await eng::Wait(fTime);
  m_poolCombo.freeObject(obj.Get());
}

// ---- Result

eng::Task BonusGame::coResult() {
  co_await eng::Wait(kResultDelay);
  m_bCounted = true;
  if (BowControl* bow = BOW.Get()) bow->IS_ACTIVE(false);
  SetActive(m_Result.objRoot, true);
  for (int kind = 0; kind < MAX_FRUIT_TYPE; ++kind) SetLabel(m_Result.labelHit[kind], std::to_string(m_nHit[kind]));
  SetLabel(m_Result.labelHitScore, std::to_string(HitScoreOf(m_nHit)));
  SetLabel(m_Result.labelCombo, std::to_string(m_nTotalCombo));
  co_await eng::Wait(kGoldDelay);
  const int gold = GoldOf(m_nHit, m_nTotalCombo);
  SetLabel(m_Result.labelGold, eng::FormatNumber(gold, "N0"));
  DataManager::instance()->IncreaseGold(gold);
  const int no = GameSettings::BONUS_STAGE_NO();
  // The gold has been added by now, so a failed mark is logged and the payment stands.
  if (!PrefsManager::SetBonusStageComplete(no))
    eng::log::error("# bonus game: bonus stage {} could not be marked completed in the store", no);
  // Set last: once paidGold() is no longer negative, the gold has been added and the completion
  // mark attempted.
  m_nPaidGold = gold;
  eng::log::info("> bonus game: stage {} paid {} gold (hit score {}, combos {})", no, gold, HitScoreOf(m_nHit),
                 m_nTotalCombo);
}

void BonusGame::OnClickNext() {
  // After bonus stage 3 play resumes at level 16. Bonus stage 18 would lead to 91, above the limit
  // of 90, so the player stays here with a message.
  const int next = GameSettings::BONUS_STAGE_NO() * kStagesPerBonus + 1;
  if (next > GameSettings::MAX_LEVEL) {
    MsgBox::instance()->ShowStatusBar("Last Stage.", 3);
    return;
  }
  GameSettings::STAGE_NO(next);
  CommonManager::instance()->ChangeScene("LevelGame");
}

void BonusGame::OnClickExit() { CommonManager::instance()->ChangeScene("Lobby"); }

// ---- Countdown

void BonusCountdown::OnEnable() { m_fElapsed = 0; }

void BonusCountdown::Update() {
  m_fElapsed += eng::Time::deltaTime();
  const float left = seconds - m_fElapsed;
  // Tested before the label, so the object switches off even without one. With the defaults this
  // happens 5.6 seconds after enabling.
  if (left <= -goSeconds) {
    gameObject()->SetActive(false);
    return;
  }
  eng::UILabel* l = label.Get();
  if (!l) return;
  // Rounding up shows 5 at 4.8 seconds left and 1 at 0.5, so "0" never appears before the closing
  // text.
  l->text(left > 0 ? std::to_string(static_cast<int>(std::ceil(left))) : goText);
}

ENG_REGISTER_COMPONENT(BonusGame);
ENG_REGISTER_COMPONENT(BonusCountdown);

}  // namespace tav
