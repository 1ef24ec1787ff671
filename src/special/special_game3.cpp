/*
 * Runs one distance-shot game from countdown to result. Start launches coStartPlay, which clears
 * the board, sets up the bowman and, after its waits, sets the state to Playing. From then on
 * events drive the game: a fired arrow shows the shot panel and marks the shot pending, and a
 * stopped arrow starts coArrowStop, which records the points and then readies the bow or calls
 * Result. The board row of a shot is not stored but worked out from the bowman's remaining arrows,
 * so the mulligan has to change the board and the arrow count together.
 */
#include "special/special_game3.h"

#include <algorithm>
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
#include "platform/core/transform.h"
#include "platform/device/number_format.h"
#include "platform/input/input.h"
#include "platform/ui/label.h"
#include "platform/ui/tween.h"
#include "promo/analytics_helper.h"
#include "ranking/rank_manager.h"
#include "special/special_result.h"
#include "special/special_score.h"
#include "special/special_stage.h"
#include "special/tavrin.h"

namespace tav {

namespace {

// Both limits are inclusive in SignOf: 0.99 still reads as percent, 1.0 is perfect and 1.01 is
// over-drawn.
constexpr float kPercentBelow = 0.99f;  // up to here the panel shows the power in percent
constexpr float kPerfectUpTo = 1.002f;
// A float on purpose: dividing an int total by it keeps the last digit, so 735 becomes 73.5 and
// not 73.
constexpr float kScoreDivisor = 10;  // tenths
constexpr float kStartVolume = 0.3f;
constexpr float kWindVolume = 0.03f;

void SetActive(const eng::ObjectRef& ref, bool on) {
  if (eng::GameObject* go = ref.Get()) go->SetActive(on);
}

void SetLabel(const eng::Ref<eng::UILabel>& ref, const std::string& text) {
  if (eng::UILabel* label = ref.Get()) label->text(text);
}

void ShowLabel(const eng::Ref<eng::UILabel>& ref, bool on) {
  if (eng::UILabel* label = ref.Get()) label->gameObject()->SetActive(on);
}

void Play(eSound id, float volume) { SoundManager::instance()->PlaySound(id, volume); }

}  // namespace

// ---- Rules

int SpecialGame3::ShotScore(float fDist, float fPlayerX) {
  // In double: 20 units from the bowman is exactly 1000, not 999 after a float rounding.
  const double f = (static_cast<double>(fDist) - static_cast<double>(fPlayerX)) * kPointsPerUnit;
  // Written as a negated comparison so that a NaN distance also scores 0, as an arrow at or left
  // of the bowman does.
  if (!(f > 0)) return 0;
  // The cap comes before the cast because converting a double beyond the range of int is
  // undefined. The cast drops fractions: 14.59 units give 729.5, scored as 729.
  return static_cast<int>(std::min(f, 1e9));
}

SpecialGame3::eSign SpecialGame3::SignOf(float fControl) {
  if (fControl <= kPercentBelow) return eSign::Percent;
  return fControl <= kPerfectUpTo ? eSign::Perfect : eSign::Over;
}

// ---- Life

void SpecialGame3::Awake() {
  Global::instance()->CheckInitSetting();
  ClaimSpecialNo();
  eng::GameObject* data = eng::GameObject::Find("StageData");
  SpecialStage* stage = data ? data->GetComponent<SpecialStage>() : nullptr;
  if (!stage) {
    eng::log::warn("# distance shot: the scene has no StageData with a SpecialStage");
    if (MsgBox* box = MsgBox::instance()) box->ShowMsgBox("Invalid Stage.", MsgType::MB_OK);
    // Leaving here skips both subscriptions and keeps m_StageData empty, which Start and
    // OnMsgRetry test, so no game begins in such a scene.
    return;
  }
  m_StageData = eng::Ref<SpecialStage>(stage);
  m_subArrowStopped = eng::EventSubscription(
      Arrow::ActionArrowStopped, Arrow::ActionArrowStopped.Subscribe([this](float d) { OnActionArrowStopped(d); }));
  m_subArrowFired = eng::EventSubscription(Tavrin::ActionArrowFired,
                                           Tavrin::ActionArrowFired.Subscribe([this] { OnActionArrowFired(); }));
  // The marker's x as placed in the scene is taken as the position for zero power. It must be read
  // before PlaceMarker first moves the marker.
  if (eng::TweenAlpha* marker = m_Gauge.twArrow.Get()) m_fGaugeDist = marker->transform().localPosition().x;
  SetActive(m_Gauge.objRoot, false);
  SetLabel(m_Mulligan.labelGold, std::to_string(GameSettings::GOLD_SPECIAL_MULLIGAN));
  SetActive(m_Mulligan.objMulliganBtn, false);
}

// Both events are static and their callbacks capture this, so they must not stay subscribed once
// the component is gone.
void SpecialGame3::OnDestroy() {
  m_subArrowStopped.Reset();
  m_subArrowFired.Reset();
}

void SpecialGame3::ClaimSpecialNo() {
  // This scene is special game 31 however it was reached (also straight from the command line),
  // so its scores never land on another game's leaderboard.
  GameSettings::SPECIAL_eNO(GameSettings::eSpecial::Stage_31);
  SetLabel(labelStageName, TableManager::instance()->GetTbSpecialStageName(GameSettings::SPECIAL_eNO()));
}

eng::Task SpecialGame3::coClaimSpecialNo() {
  // Opened as the first scene, the persistent managers made in Awake set the game from the
  // store in their first frame; claim it again after them.
  co_await eng::NextFrame();
  ClaimSpecialNo();
  UpdateScore();
}

void SpecialGame3::Start() {
  ClaimSpecialNo();
  const SpecialStage* stage = m_StageData.Get();
  if (!stage) return;
  ShowLabel(m_Control.labelAngle, stage->IsShowBowAngle);
  StartCoroutine(coClaimSpecialNo());
  StartCoroutine(coStartPlay(stage->IsCameraMove));
}

// Stopping every routine ends the wind loop of the previous coStartPlay and any coArrowStop still
// waiting, which would otherwise record an old shot on the cleared board. A retry passes false and
// so skips the 3 s camera wait.
void SpecialGame3::OnMsgRetry() {
  if (!m_StageData.Get()) return;
  StopAllCoroutines();
  StartCoroutine(coStartPlay(false));
}

eng::Task SpecialGame3::coStartPlay(bool bCameraMove) {
  SpecialStage* stage = m_StageData.Get();
  // The value Clear returns becomes the row count that ShotRow and the bounds checks use. Without
  // a score board it stays 0 and no row is accepted.
  if (SpecialScore* score = m_Score.Get()) m_nArrowMax = score->Clear();
  ShowLabel(m_Control.labelAngle, stage && stage->IsShowBowAngle);
  SetActive(m_Control.objRoot, false);
  ResetMarker();
  UpdateScore();
  AnalyticsHelper::PlaySpecial(static_cast<int>(GameSettings::SPECIAL_eNO()));
  for (eng::GameObject* go : eng::GameObject::FindGameObjectsWithTag("Arrow"))
    if (go->GetComponent<Arrow>()) eng::Destroy(go);
  // On a retry the coArrowStop that would have cleared this flag may have been stopped, and a flag
  // left set would block the mulligan.
  m_bShotPending = false;
  if (Tavrin* player = m_Player.Get()) {
    player->InitSetPlayer(stage);
    player->IS_ACTIVE(true);
  }
  m_Mulligan.bUse = false;
  SetActive(m_Mulligan.objMulliganBtn, false);
  SetActive(m_Mulligan.objPopup, false);

  if (bCameraMove) co_await eng::Wait(3.0f);
  co_await eng::Wait(0.5f);
  Play(eSound::UI_START, kStartVolume);
  SetActive(objStartCount, true);
  co_await eng::Wait(0.5f);
  // The marker stays disabled until the string is drawn; LateUpdate takes the disabled state as
  // its cue to start the blinking.
  if (eng::TweenAlpha* marker = m_Gauge.twArrow.Get()) marker->enabled(false);
  SetActive(m_Gauge.objRoot, true);
  if (Tavrin* player = m_Player.Get()) player->BowReady();
  co_await eng::Wait(0.7f);
  SetActive(objStartCount, false);
  m_eState = GameState::Playing;

  // From here the routine only plays the wind sound, each time after a random pause of 5 to 10 s.
  // It never returns by itself; a retry ends it through StopAllCoroutines.
  for (;;) {
    co_await eng::Wait(eng::Random::Range(5.0f, 10.0f));
    Play(eSound::ENV_WIND_LOOP, kWindVolume);
    co_await eng::Wait(7.0f);
  }
}

void SpecialGame3::Update() {
  if (m_eState != GameState::Playing || !eng::Input::GetKeyDown(eng::KeyCode::Escape)) return;
  SpecialResult* result = m_Result.Get();
  if (!result) return;
  if (result->IsShown())
    result->Hide();
  else
    result->Show(gameObject());
  // Read after the toggle above, so the bowman is inactive exactly while the panel is up.
  if (Tavrin* player = m_Player.Get()) player->IS_ACTIVE(!result->IsShown());
}

// After the routines of the frame, so the marker shows the power the draw reached in it.
void SpecialGame3::LateUpdate() {
  Tavrin* player = m_Player.Get();
  if (!player || !player->IS_PRESS_KEY()) return;
  // PlayForward is called only while the tween is disabled, so the blinking is not started again
  // on every frame of the draw.
  if (eng::TweenAlpha* marker = m_Gauge.twArrow.Get(); marker && !marker->enabled()) marker->PlayForward();
  PlaceMarker(player->CONTROL());
}

void SpecialGame3::PlaceMarker(float fControl) {
  if (eng::TweenAlpha* marker = m_Gauge.twArrow.Get())
    marker->transform().localPosition({m_fGaugeDist * (1 - fControl), 0});
}

void SpecialGame3::ResetMarker() {
  if (eng::TweenAlpha* marker = m_Gauge.twArrow.Get()) {
    marker->ResetToBeginning();
    marker->Sample(0);
    marker->enabled(false);
  }
  PlaceMarker(0);
}

// ---- Shots

void SpecialGame3::OnActionArrowFired() {
  Tavrin* player = m_Player.Get();
  if (!player) return;
  m_bShotPending = true;
  // A shot in the air keeps its row: the mulligan waits until that shot is on the board.
  SetActive(m_Mulligan.objMulliganBtn, false);
  SetActive(m_Mulligan.objPopup, false);
  const float control = player->CONTROL();
  const eSign sign = SignOf(control);
  SetActive(m_Gauge.objRoot, false);
  SetActive(m_Control.objRoot, true);
  ShowLabel(m_Control.labelAngle, true);
  SetLabel(m_Control.labelAngle, eng::FormatNumber(player->BOW_ANGLE(), "F2"));
  ShowLabel(m_Control.labelPower, sign == eSign::Percent);
  SetLabel(m_Control.labelPower, eng::FormatNumber(control * 100.0f, "F0") + "%");
  SetActive(m_Control.objPerfect, sign == eSign::Perfect);
  SetActive(m_Control.objOver, sign == eSign::Over);
}

void SpecialGame3::OnActionArrowStopped(float fDistFar) { StartCoroutine(coArrowStop(fDistFar)); }

// Rows count up as arrows run out: with 5 rows, the first shot leaves 4 arrows and gives 5 - 4 - 1
// = 0, and the last leaves 0 and gives 4. Before any shot the result is -1, so callers check the
// range.
int SpecialGame3::ShotRow() const {
  const Tavrin* player = m_Player.Get();
  return m_nArrowMax - (player ? player->ARROW_CNT() : 0) - 1;
}

bool SpecialGame3::HasArrowsLeft() const {
  const Tavrin* player = m_Player.Get();
  return player && player->ARROW_CNT() > 0;
}

eng::Task SpecialGame3::coArrowStop(float fDist) {
  const Tavrin* player = m_Player.Get();
  // Row and points are fixed before the first wait, so nothing that changes the arrow count or
  // moves the bowman later can alter them.
  const int row = ShotRow();
  const int n = ShotScore(fDist, player ? player->transform().position().x : 0.0f);
  co_await eng::Wait(1.0f);
  if (n >= kPerfectShot) Play(eSound::UI_PERFECT, 1.0f);
  int total = 0;
  SpecialScore* score = m_Score.Get();
  // With 6 arrows and 5 rows the first shot gives 5 - 5 - 1 = -1 and is only logged, while the
  // later five fill rows 0 to 4.
  if (score && row >= 0 && row < m_nArrowMax)
    total = score->Record(row, n, kDot);
  else
    eng::log::warn("# distance shot: no score row {} for a shot of {} (the stage has more arrows than rows)", row, n);
  // Cleared only after the row is written, because OnClickMulliganOk takes this flag as the sign
  // that the last shot's row is on the board.
  m_bShotPending = false;
  SetActive(m_Control.objRoot, false);
  // No mulligan is offered once used in this game, nor after the last arrow, where Result follows.
  SetActive(m_Mulligan.objMulliganBtn, !m_Mulligan.bUse && HasArrowsLeft());
  co_await eng::Wait(1.0f);
  if (HasArrowsLeft())
    if (Tavrin* p = m_Player.Get()) p->BowReady();
  co_await eng::Wait(0.5f);
  // The arrow count is read anew after each wait, since a mulligan accepted meanwhile adds an
  // arrow. The total handed to Result is the one Record returned for this shot.
  if (!HasArrowsLeft()) {
    Result(total);
    co_return;
  }
  SetActive(m_Gauge.objRoot, true);
  ResetMarker();
}

void SpecialGame3::Result(int nTotalScore) {
  m_eState = GameState::Finish;
  SetActive(m_Mulligan.objMulliganBtn, false);
  eng::log::info("> distance shot: {} shots for {}", m_nArrowMax, eng::FormatNumber(nTotalScore / kScoreDivisor, "F1"));
  if (SpecialResult* result = m_Result.Get()) result->ShowResult(gameObject(), nTotalScore);
  UpdateScore();
}

void SpecialGame3::UpdateScore() {
  const gRankManager* rank = gRankManager::instance();
  SetLabel(labelTopScore, eng::FormatNumber(static_cast<double>(rank->GetTopScore()) / kScoreDivisor, "F1"));
  SetLabel(labelBestScore, eng::FormatNumber(static_cast<double>(rank->GetBestScore()) / kScoreDivisor, "F1"));
}

// ---- Mulligan

void SpecialGame3::OnClickMulligan() { SetActive(m_Mulligan.objPopup, true); }

void SpecialGame3::OnPressMulliganCancel() { SetActive(m_Mulligan.objPopup, false); }

void SpecialGame3::OnClickMulliganOk() {
  // Taken back is the last shot on the board; with a shot still in the air that row is not
  // known yet, so nothing is paid or taken.
  if (m_Mulligan.bUse || m_bShotPending || m_eState != GameState::Playing) {
    SetActive(m_Mulligan.objPopup, false);
    return;
  }
  // Payment comes after the checks above and before any change to the board, so a refused payment
  // leaves the shot, the arrow count and the popup as they were.
  if (!DataManager::instance()->ConsumeGold(GameSettings::GOLD_SPECIAL_MULLIGAN)) return;
  Tavrin* player = m_Player.Get();
  // The row must be read before the arrow is given back. With 5 rows and 3 arrows left it is row
  // 1; the count then rises to 4, and the next shot brings it back to 3 and lands on row 1 again.
  const int row = ShotRow();
  // -1 cannot be mistaken for a score, since ShotScore returns 0 or more.
  if (SpecialScore* score = m_Score.Get(); score && row >= 0 && row < m_nArrowMax) score->Record(row, -1, kDot);
  if (player) player->ARROW_CNT(player->ARROW_CNT() + 1);
  // Allows one mulligan a game; coStartPlay clears it.
  m_Mulligan.bUse = true;
  SetActive(m_Mulligan.objMulliganBtn, false);
  SetActive(m_Mulligan.objPopup, false);
  AnalyticsHelper::BuyMuliigan(static_cast<int>(GameSettings::SPECIAL_eNO()));
}

ENG_REGISTER_COMPONENT(SpecialGame3);

}  // namespace tav
