/*
 * Runs one round of paper-target shooting as a chain of coroutines: a start sequence resets the
 * board, target and player, then each stopped arrow starts a scoring pass that ends by readying
 * the bow again or by showing the result. Two static events drive it: a fired arrow raises the
 * count of waiting shots, and the scoring pass lowers it once the board holds the score. The board
 * row is worked out from the player's arrow count, so scoring and the mulligan must change that
 * count and the board in step. A scene without stage data leaves the state at Ready, and the entry
 * points return early.
 */
#include "special/special_game1.h"

#include <cmath>
#include <string>

#include "base/game_settings.h"
#include "content/table_manager.h"
#include "data/data_manager.h"
#include "frame/global.h"
#include "frame/msg_box.h"
#include "frame/sound_manager.h"
#include "level/arrow.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/core/transform.h"
#include "platform/device/number_format.h"
#include "platform/device/vibration.h"
#include "platform/input/input.h"
#include "platform/physics/collider2d.h"
#include "platform/ui/label.h"
#include "platform/ui/sprite.h"
#include "promo/analytics_helper.h"
#include "ranking/rank_manager.h"
#include "special/special_result.h"
#include "special/special_score.h"
#include "special/special_stage.h"
#include "special/tavrin.h"

namespace tav {

namespace {

constexpr int kScoreDecimals = 2;
constexpr float kScoreUnit = 100;  // scores are kept in hundredths of the shown value
constexpr float kCameraMoveWait = 3;
constexpr float kBeforeStart = 0.5f, kStartSignal = 0.5f, kAfterReady = 0.7f;
constexpr float kJudgePerUnit = 100;
constexpr float kMissMarkY = 500;  // outside the close-up picture
constexpr float kWindWaitMin = 5, kWindWaitMax = 10, kWindPlay = 7, kWindVolume = 0.03f;
constexpr float kStartVolume = 0.3f;
constexpr int kScoreRefreshes = 8;
constexpr float kScoreRefreshSeconds = 0.25f;
constexpr float kScoreWait = 0.1f, kSignWait = 0.2f, kCloseUpWait = 1.2f, kRecordWait = 0.5f;

// A reference that resolves to nothing is skipped, so a scene may leave out optional objects
// without a check at each call.
void SetActive(const eng::ObjectRef& ref, bool on) {
  if (eng::GameObject* go = ref.Get()) go->SetActive(on);
}

// For a component reference, the whole object that carries it is switched, not just the component.
template <class T>
void SetActive(const eng::Ref<T>& ref, bool on) {
  if (T* c = ref.Get()) c->gameObject()->SetActive(on);
}

void SetLabel(const eng::Ref<eng::UILabel>& ref, const std::string& text) {
  if (eng::UILabel* label = ref.Get()) label->text(text);
}

eng::Transform* TransformOf(const eng::ObjectRef& ref) {
  eng::GameObject* go = ref.Get();
  return go ? &go->transform() : nullptr;
}

int SpecialNo() { return static_cast<int>(GameSettings::SPECIAL_eNO()); }

}  // namespace

// Written as a negated comparison so that a NaN height gives 0 as well as a zero or negative one,
// before the division. A distance of 0.25 on a half height of 1 gives 750, below the centre or
// above it; beyond the edge the value turns negative and becomes 0.
int SpecialGame1::ShotScore(float fDist, float fHalfHeight) {
  if (!(fHalfHeight > 0)) return 0;
  const float f = (1 - std::fabs(fDist / fHalfHeight)) * kMaxShotScore;
  return f > 0 ? static_cast<int>(f) : 0;
}

// Height in world units, so the scale of parent objects counts too; a flipped (negative) scale
// still gives a positive height. Without a collider it is 0, which makes ShotScore return 0.
float SpecialGame1::paperHeight() const {
  const eng::BoxCollider2D* paper = m_Target.colStagePaper.Get();
  if (!paper) return 0;
  return paper->size().y * std::fabs(paper->transform().lossyScale().y);
}

// Zero-based row of the latest shot, derived from the arrows left: with 5 arrows and 3 left it is
// 5 - 3 - 1 = 1. With all 5 left it is -1, which the mulligan reads as nothing to take back.
int SpecialGame1::CurrentRow() const {
  const Tavrin* player = m_Player.Get();
  return m_nArrowMax - (player ? player->ARROW_CNT() : 0) - 1;
}

// ---- Life

void SpecialGame1::Awake() {
  Global::instance()->CheckInitSetting();
  ClaimSpecialNo();

  eng::GameObject* data = eng::GameObject::Find("StageData");
  SpecialStage* stage = data ? data->GetComponent<SpecialStage>() : nullptr;
  if (!stage) {
    eng::log::warn("# special game 1: the scene has no \"StageData\" object with a SpecialStage; the game stays idle");
    MsgBox::instance()->ShowMsgBox("Invalid Stage.", MsgType::MB_OK);
    return;
  }
  m_bValid = true;
  m_StageData = eng::Ref<SpecialStage>(stage);
  SetLabel(m_Mulligan.labelGold, std::to_string(GameSettings::GOLD_SPECIAL_MULLIGAN));
  SetActive(m_Mulligan.objMulliganBtn, false);
  // Both handlers capture this, and the events are static and outlive the component, so OnDestroy
  // has to drop the subscriptions.
  m_subArrowStopped = eng::EventSubscription(
      Arrow::ActionArrowStopped, Arrow::ActionArrowStopped.Subscribe([this](float d) { OnActionArrowStopped(d); }));
  m_subArrowFired = eng::EventSubscription(Tavrin::ActionArrowFired,
                                           Tavrin::ActionArrowFired.Subscribe([this] { ++m_nShotsWaiting; }));
}

void SpecialGame1::ClaimSpecialNo() const {
  // Each scene plays one game, whichever road led here (the lobby, the start-up, --scene).
  if (const eng::Scene* scene = gameObject()->scene())
    GameSettings::SPECIAL_eNO(scene->name() == "SpecialGame1_2" ? GameSettings::eSpecial::Stage_12
                                                                : GameSettings::eSpecial::Stage_11);
}

void SpecialGame1::OnDestroy() {
  m_subArrowStopped.Reset();
  m_subArrowFired.Reset();
}

void SpecialGame1::Start() {
  if (!m_bValid) return;
  const float paper = paperHeight();
  const eng::UISprite* closeUp = m_TargetUi.sprUiPaper.Get();
  // Close-up units per world unit, used to place the hit mark. A picture 400 high for a paper 2
  // high gives 200, so a hit 0.5 from the centre is drawn 100 from the picture's centre. The ratio
  // stays 1 if either size is unavailable.
  if (paper > 0 && closeUp) m_fPaperRatio = closeUp->size().y / paper;
  SetLabel(labelStageName, TableManager::instance()->GetTbSpecialStageName(GameSettings::SPECIAL_eNO()));
  // Kept once, before the first shift, so that each game offsets the target from the same place
  // and retries do not add up.
  if (eng::Transform* target = TransformOf(m_Target.transRoot)) m_vTagetOriginalPos = target->localPosition();
  SoundManager::instance()->PlayBgm("Special");
  StartPlay(m_StageData.Get()->IsCameraMove);
}

// Stopping everything first also ends the old wind loop, a scoring pass in progress and the
// delayed label refreshes; otherwise they would run on into the new game.
void SpecialGame1::StartPlay(bool bCameraMove) {
  StopAllCoroutines();
  StartCoroutine(coStartPlay(bCameraMove));
}

// A retry skips the camera wait, so play begins 1.7 s after it (0.5 + 0.5 + 0.7) instead of 4.7 s.
void SpecialGame1::OnMsgRetry() {
  if (!m_bValid) return;
  StartPlay(false);
}

// ---- Start sequence

eng::Task SpecialGame1::coStartPlay(bool bCameraMove) {
  const SpecialStage* stage = m_StageData.Get();
  if (!stage) co_return;
  const bool showAngle = stage->IsShowBowAngle;
  // The board sets the number of arrows for the round, and CurrentRow relies on it, so this comes
  // before any shot.
  if (SpecialScore* board = m_Score.Get()) m_nArrowMax = board->Clear();
  SetActive(m_TargetUi.objRoot, false);
  if (showAngle) SetActive(labelAngle, false);
  UpdateScore();
  AnalyticsHelper::PlaySpecial(SpecialNo());

  // The tag alone is not enough: only objects that really carry an Arrow are destroyed.
  for (eng::GameObject* go : eng::GameObject::FindGameObjectsWithTag("Arrow"))
    if (go->GetComponent<Arrow>()) eng::Destroy(go);

  // A moving target starts up to one unit to the left. The judge object is shifted by the same
  // offset in its own scale: -0.5 for the target is -50 for the judge.
  const float offset = stage->IsTargetMove ? eng::Random::Range(-1.0f, 0.0f) : 0.0f;
  if (eng::Transform* target = TransformOf(m_Target.transRoot))
    target->localPosition(m_vTagetOriginalPos + eng::Vec2{offset, 0});
  if (eng::Transform* judge = TransformOf(m_Target.transJudge)) judge->localPosition({offset * kJudgePerUnit, 0});

  if (Tavrin* player = m_Player.Get()) {
    player->InitSetPlayer(m_StageData.Get());
    player->IS_ACTIVE(true);
  }
  m_Mulligan.bUse = false;
  // A retry starts with no shot on its way and nothing on the board to take back.
  m_nShotsWaiting = 0;
  m_nLastShotScore = -1;
  m_nLastTotal = 0;
  SetActive(m_Mulligan.objMulliganBtn, false);
  SetActive(m_Mulligan.objPopup, false);
  SetActive(m_Target.objNice, false);
  SetActive(m_Target.objPerfect, false);

  if (bCameraMove) co_await eng::Wait(kCameraMoveWait);
  co_await eng::Wait(kBeforeStart);
  SoundManager::instance()->PlaySound(eSound::UI_START, kStartVolume);
  SetActive(objStartCount, true);
  co_await eng::Wait(kStartSignal);
  // The bow is readied 0.7 s before the state becomes Playing, while the start sign is still up.
  if (Tavrin* player = m_Player.Get()) player->BowReady();
  co_await eng::Wait(kAfterReady);
  SetActive(objStartCount, false);
  // Opened as the first scene, the start-up's managers set the stored game once they start.
  ClaimSpecialNo();
  m_eState = GameState::Playing;
  if (showAngle) SetActive(labelAngle, true);
  // This loop has no end of its own, so a step placed after it would not be reached; StartPlay
  // stops it.
  co_await coWindAmbience();
}

eng::Task SpecialGame1::coWindAmbience() {
  for (;;) {
    co_await eng::Wait(eng::Random::Range(kWindWaitMin, kWindWaitMax));
    SoundManager::instance()->PlaySound(eSound::ENV_WIND_LOOP, kWindVolume);
    co_await eng::Wait(kWindPlay);
  }
}

// ---- Scoring

void SpecialGame1::OnActionArrowStopped(float fDistTarget) {
  if (!m_bValid) return;
  StartCoroutine(coArrowStop(fDistTarget));
}

// Scores one shot in timed steps: sign and sound, close-up, board, then the next arrow or the
// result. The unrounded value f decides between hit and miss, the whole number n is what gets
// recorded. At f = 0.5 the shot records 0, yet its mark is drawn on the paper and no fail sign
// appears.
eng::Task SpecialGame1::coArrowStop(float fDist) {
  const float h = 0.5f * paperHeight();
  const float f = h > 0 ? (1 - std::fabs(fDist / h)) * kMaxShotScore : 0.0f;
  const int n = ShotScore(fDist, h);
  m_nLastShotScore = n;
  co_await eng::Wait(kScoreWait);

  // 950 and up is perfect, 900 to 949 nice; only one of the two signs is shown. A perfect shot
  // lies within about a twentieth of the half height from the centre.
  if (n >= kPerfectScore) {
    SetActive(m_Target.objPerfect, true);
    SoundManager::instance()->PlaySound(eSound::UI_PERFECT, 1);
  } else if (n >= kNiceScore) {
    SetActive(m_Target.objNice, true);
  }
  if (n > 0) eng::Vibrate();
  co_await eng::Wait(kSignWait);

  Tavrin* player = m_Player.Get();
  if (player) player->SetWind();
  if (eng::Transform* mark = TransformOf(m_TargetUi.transArrow))
    mark->localPosition({0, f > 0 ? fDist * m_fPaperRatio : kMissMarkY});
  SetActive(m_TargetUi.objFail, f <= 0);
  SetActive(m_TargetUi.objRoot, true);
  // Offered only while arrows remain, because the last shot leads straight to the result.
  SetActive(m_Mulligan.objMulliganBtn, !m_Mulligan.bUse && player && player->ARROW_CNT() > 0);
  co_await eng::Wait(kCloseUpWait);

  SetActive(m_Target.objNice, false);
  SetActive(m_Target.objPerfect, false);
  std::int32_t total = 0;
  // The row is read here, after the waits, so the arrow count must not change while a shot is
  // being scored. That is why the mulligan is refused until the waiting count reaches 0, and why
  // the count drops only after this call.
  if (SpecialScore* board = m_Score.Get()) total = board->Record(CurrentRow(), n, kScoreDecimals);
  m_nLastTotal = total;
  if (m_nShotsWaiting > 0) --m_nShotsWaiting;
  // Decided once and used again after the wait, so a pass that readied the bow does not also show
  // the result.
  const bool arrowsLeft = player && player->ARROW_CNT() > 0;
  if (arrowsLeft) player->BowReady();
  co_await eng::Wait(kRecordWait);

  SetActive(m_TargetUi.objRoot, false);
  if (!arrowsLeft) Result(total);
}

void SpecialGame1::Result(std::int32_t nTotalScore) {
  m_eState = GameState::Finish;
  SetActive(m_Mulligan.objPopup, false);
  if (SpecialResult* result = m_Result.Get()) result->ShowResult(gameObject(), nTotalScore);
  UpdateScore();
  StartCoroutine(coUpdateScoreSoon());
}

// Eight refreshes 0.25 s apart cover two seconds; a retry cuts them short.
eng::Task SpecialGame1::coUpdateScoreSoon() {
  // The leaderboard answers a submission a little later: the labels then show the new best.
  for (int k = 0; k < kScoreRefreshes; ++k) {
    co_await eng::Wait(kScoreRefreshSeconds);
    UpdateScore();
  }
}

// Scores are stored as whole hundredths: 4350 is shown as 43.50.
void SpecialGame1::UpdateScore() {
  const gRankManager* rank = gRankManager::instance();
  SetLabel(labelTopScore, eng::FormatNumber(static_cast<double>(rank->GetTopScore()) / kScoreUnit, "F2"));
  SetLabel(labelBestScore, eng::FormatNumber(static_cast<double>(rank->GetBestScore()) / kScoreUnit, "F2"));
}

// ---- Frame

void SpecialGame1::Update() {
  if (m_eState != GameState::Playing) return;
  SpecialResult* result = m_Result.Get();
  // Escape toggles the result window. The player's state is set after the toggle from what is then
  // shown, so the bowman is inactive while the window is open.
  if (eng::Input::GetKeyDown(eng::KeyCode::Escape) && result) {
    if (result->IsShown())
      result->Hide();
    else
      result->Show(gameObject());
    if (Tavrin* player = m_Player.Get()) player->IS_ACTIVE(!result->IsShown());
  }
  const SpecialStage* stage = m_StageData.Get();
  if (stage && stage->IsShowBowAngle)
    if (const Tavrin* player = m_Player.Get(); player && player->READY())
      SetLabel(labelAngle, eng::FormatNumber(static_cast<double>(player->BOW_ANGLE()), "F2"));
}

// ---- Mulligan

void SpecialGame1::OnClickMulligan() { SetActive(m_Mulligan.objPopup, true); }

void SpecialGame1::OnPressMulliganCancel() { SetActive(m_Mulligan.objPopup, false); }

// The checks run before the gold is taken, so a refused mulligan costs nothing. With 5 arrows and
// 3 left, row 1 is overwritten with -1 and the count becomes 4; when it falls to 3 again, the new
// shot is recorded in row 1.
void SpecialGame1::OnClickMulliganOk() {
  Tavrin* player = m_Player.Get();
  if (!player || m_Mulligan.bUse) return;
  // A shot on its way to the board would be recorded over the row taken back: the mulligan
  // waits until the board holds every shot fired.
  if (m_nShotsWaiting > 0) {
    MsgBox::instance()->ShowStatusBar("Wait until the shot is scored.", 3);
    return;
  }
  const int row = CurrentRow();
  if (row < 0) return;  // nothing recorded yet
  if (!DataManager::instance()->ConsumeGold(GameSettings::GOLD_SPECIAL_MULLIGAN)) return;
  if (SpecialScore* board = m_Score.Get()) m_nLastTotal = board->Record(row, -1, kScoreDecimals);
  player->ARROW_CNT(player->ARROW_CNT() + 1);
  m_Mulligan.bUse = true;
  SetActive(m_Mulligan.objMulliganBtn, false);
  SetActive(m_Mulligan.objPopup, false);
  AnalyticsHelper::BuyMuliigan(SpecialNo());
  eng::log::info("> special game 1: mulligan takes back row {}", row + 1);
}

ENG_REGISTER_COMPONENT(SpecialGame1);

}  // namespace tav
