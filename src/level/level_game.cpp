#include "level/level_game.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "base/game_settings.h"
#include "base/notice.h"
#include "data/data_manager.h"
#include "data/prefs_manager.h"
#include "data/prefs_store.h"
#include "frame/common_manager.h"
#include "frame/global.h"
#include "frame/msg_box.h"
#include "frame/sound_manager.h"
#include "level/arrow.h"
#include "level/swing_switch.h"
#include "level/victim.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/scene.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/widget.h"
#include "promo/ad_manager.h"
#include "promo/analytics_helper.h"
#include "ranking/rank_manager.h"

namespace tav {
namespace {

constexpr int kLevelLeaderboard = 1;
// Sums above this cannot be honest and are kept off the leaderboard.
constexpr std::int64_t kMaxLevelScoreSum = 499999;
constexpr int kStagesPerBonus = 5;
// Advert banners are tidied and the aim helper offered once a second of play.
constexpr float kAdCheckSeconds = 1.0f;
constexpr int kAimHelperFromLevel = 4;  // offered once DataManager::LEVEL is above this
// How much of its colour a waiting result button keeps.
constexpr float kWaitingAlpha = 0.45f;
// The success panel: the score counts up to its value while the stars land one by one.
constexpr float kCountUpSeconds = 0.6f;
constexpr float kStarGapSeconds = 0.2f;
// The last rescue's slow motion: this fraction of speed for this many game seconds.
constexpr float kRescueSlowMotion = 0.35f;
constexpr float kRescueSlowSeconds = 0.2f;

void SetActive(const eng::ObjectRef& ref, bool on) {
  if (eng::GameObject* go = ref.Get()) go->SetActive(on);
}

void SetLabel(const eng::Ref<eng::UILabel>& ref, const std::string& text) {
  if (eng::UILabel* label = ref.Get()) label->text(text);
}

void SetLabelActive(const eng::Ref<eng::UILabel>& ref, bool on) {
  if (eng::UILabel* label = ref.Get()) label->gameObject()->SetActive(on);
}

SwingSwitch* SwingOf(eng::Component& c) { return dynamic_cast<SwingSwitch*>(&c); }

bool Swings(eng::Component& c) {
  const SwingSwitch* sw = SwingOf(c);
  return sw && sw->swings();
}

}  // namespace

int LevelGame::StageNoFromSceneName(std::string_view name) {
  constexpr size_t kDigitsAt = 3;  // after "Lv "
  if (name.size() <= kDigitsAt) return 0;
  std::string_view digits = name.substr(kDigitsAt);
  digits = digits.substr(0, digits.find('_'));
  int n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return ec == std::errc() && end == digits.data() + digits.size() ? n : 0;
}

int LevelGame::ScoreOf(float fTotalHp, int nSaveCnt, int nArrowsLeft) {
  const int saves = nSaveCnt > 0 ? nSaveCnt : 1;  // a stage record of 0 captives still divides
  // In single precision, like the health it adds up: 0.9 of health is worth 900, not 899.
  return static_cast<int>(
      std::trunc(fTotalHp * 1000.0f / static_cast<float>(saves) + static_cast<float>(nArrowsLeft) * 500.0f));
}

int LevelGame::StarsOf(int nScore, int nStarOffset) {
  if (nScore > nStarOffset + 850) return 3;
  if (nScore > nStarOffset + 500) return 2;
  return 1;
}

void LevelGame::Awake() {
  Singleton<LevelGame>::Awake();
  Global::instance()->CheckInitSetting();
  if (eng::UIToggle* tg = m_Pause.tgBgm.Get()) tg->SetSilently(SoundManager::MUTE_BGM());
  if (eng::UIToggle* tg = m_Pause.tgSound.Get()) tg->SetSilently(SoundManager::MUTE_SOUND());
  SetLabel(m_Continue.labelOneMoreTimeGold, std::to_string(GameSettings::GOLD_ONE_MORE_TIME));
  SetLabel(m_AimHelper.labelAimHelper, std::to_string(GameSettings::GOLD_BOW_AIM_HELPER));
  // The offer in the top bar says what it costs before the popup does.
  if (eng::GameObject* btn = m_AimHelper.objAimHelperBtn.Get())
    if (eng::Transform* price = btn->transform().Find("Price"))
      if (auto* label = price->gameObject()->GetComponent<eng::UILabel>())
        label->text("AIM " + std::to_string(GameSettings::GOLD_BOW_AIM_HELPER));
  SetActive(objAdmin, Global::IS_ADMIN_VIEW());
  if (BowControl* bow = BOW.Get()) bow->gameObject()->SetActive(true);
  m_subArrowStopped = eng::EventSubscription(
      Arrow::ActionArrowStopped, Arrow::ActionArrowStopped.Subscribe([this](float v) { OnActionArrowStopped(v); }));
  m_subArrowCnt =
      eng::EventSubscription(BowControl::ActionUpdateArrowCnt,
                             BowControl::ActionUpdateArrowCnt.Subscribe([this] { OnActionUpdateArrowCnt(); }));
}

void LevelGame::OnDestroy() {
  eng::Time::timeScale(1.0f);  // a success cut short must not leave the game in slow motion
  m_subArrowStopped.Reset();
  m_subArrowCnt.Reset();
}

void LevelGame::Start() {
  // Opened together with one stage scene (from the editor or a test): play that stage.
  const eng::Scene* own = gameObject()->scene();
  const auto names = eng::SceneManager::LoadedSceneNames();
  if (names.size() == 2) {
    const std::string& stage = own && names[0] == own->name() ? names[1] : names[0];
    GameSettings::STAGE_NO(StageNoFromSceneName(stage));
    StartPlay();
    return;
  }
  StartGameScene(0);
}

void LevelGame::Update() {
  if (eng::Input::GetKeyDown(eng::KeyCode::Escape) && (m_state == GameState::Playing || m_state == GameState::Pause)) {
    if (eng::UIToggle* tg = tgPause.Get()) {
      tg->SetSilently(!tg->value());
      Pause();
    }
  }
  if (m_state != GameState::Playing) return;
  timeAd += eng::Time::deltaTime();
  if (timeAd <= kAdCheckSeconds) return;
  timeAd = 0;
  AdManager::instance()->HideBanners();
  const BowControl* bow = BOW.Get();
  const LevelStage* stage = m_StageData.Get();
  if (bow && stage && bow->ARROW_CNT() != stage->nArrowCnt && DataManager::instance()->LEVEL() > kAimHelperFromLevel)
    SetActive(m_AimHelper.objAimHelperBtn, true);
}

void LevelGame::StartGameScene(int nNext) {
  // A second tap before the stage is up would step twice and open two stages at once.
  if (m_bChangingStage) {
    eng::log::info("> level game: a stage change is already under way");
    return;
  }
  m_bChangingStage = true;
  StartCoroutine(coChangeStage(nNext));
}

eng::Task LevelGame::coChangeStage(int nNext) {
  // The stage number moves only once the new stage is there: a failed step must leave the label,
  // the next step and the stored last stage on a stage that exists.
  const int next = GameSettings::STAGE_NO() + nNext;
  const std::string name = GameSettings::STAGE_NAME(next);
  if (next <= 0 || next > GameSettings::MAX_LEVEL || !CommonManager::SceneExists(name)) {
    eng::log::warn("# level game: there is no stage {}", next);
    InvalidStage();
    co_return;
  }
  {
    const std::string current = GameSettings::STAGE_NAME();
    if (const eng::Scene* loaded = eng::SceneManager::GetSceneByName(current); loaded && loaded->isLoaded()) {
      const eng::AsyncHandle unload = eng::SceneManager::UnloadSceneAsync(current);
      while (unload && !unload->isDone()) co_await eng::NextFrame();
    }
  }
  const eng::AsyncHandle load = eng::SceneManager::LoadSceneAsync(name, eng::LoadSceneMode::Additive);
  while (load && !load->isDone()) co_await eng::NextFrame();
  if (!load || load->failed()) {
    // The old stage is gone already; the panels stay, so home and retry still lead somewhere.
    eng::log::error("# level game: the stage scene \"{}\" could not be loaded", name);
    InvalidStage();
    co_return;
  }
  GameSettings::STAGE_NO(next);
  co_await eng::NextFrame();
  if (next < DataManager::instance()->LEVEL()) {
    if (eng::GameObject* tutorial = eng::GameObject::Find("Tutorial")) tutorial->SetActive(false);
  }
  StartPlay();
}

void LevelGame::InvalidStage() {
  m_bChangingStage = false;
  UpdateStageNo();
  if (MsgBox* box = MsgBox::instance()) box->ShowMsgBox("Invalid Stage.", MsgType::MB_OK);
}

void LevelGame::StartPlay() {
  StopAllCoroutines();
  eng::Time::timeScale(1.0f);
  m_bChangingStage = false;
  CancelInvoke("OnInvokeRevival");
  m_bFailPending = false;
  m_bFailing = false;
  eng::GameObject* data = eng::GameObject::Find("StageData");
  LevelStage* stage = data ? data->GetComponent<LevelStage>() : nullptr;
  if (!stage) {
    eng::log::warn("# level game: no \"StageData\" with a LevelStage in stage {}", GameSettings::STAGE_NO());
    InvalidStage();
    return;
  }
  m_StageData = eng::Ref<LevelStage>(stage);
  eng::GameObject* marker = stage->transBowPos.Get();
  if (marker) marker->SetActive(false);
  m_nSaveCnt = stage->nSaveCnt;
  if (BowControl* bow = BOW.Get()) {
    bow->InitSetBow(marker ? &marker->transform() : nullptr, stage);
    bow->ARROW_CNT(stage->nArrowCnt);
  }
  m_fTotalHp = 0;
  BlockClickBtns(false);
  timeAd = 0;
  for (const auto& star : m_Success.objStar) SetActive(star, false);
  SetActive(m_Success.objRoot, false);
  SetActive(m_Continue.objRoot, false);
  SetActive(m_Pause.objRoot, false);
  SetActive(m_AimHelper.objPopup, false);
  SetLabelActive(m_Success.labelBestUp, false);
  SetLabelActive(m_Success.labelGold, false);
  if (eng::UIToggle* tg = tgPause.Get()) {
    tg->gameObject()->SetActive(true);
    tg->SetSilently(false);
  }
  Pause();
  UpdateStageNo();
  UpdateArrow();
  STATUS(GameState::Playing);
  SoundManager::instance()->PlayBgm("Level");
}

void LevelGame::STATUS(GameState s) {
  m_state = s;
  if (BowControl* bow = BOW.Get()) bow->IS_ACTIVE(s == GameState::Playing);
}

void LevelGame::Pause() {
  const eng::UIToggle* tg = tgPause.Get();
  const bool on = tg && tg->value();
  SetActive(m_Pause.objRoot, on);
  if (on) {
    STATUS(GameState::Pause);
    AdManager::instance()->ShowCenterBanner();
    if (BowControl* bow = BOW.Get()) bow->Pause();
    return;
  }
  STATUS(GameState::Playing);
  AdManager::instance()->HideBanners();
  if (m_bFailPending) {
    m_bFailPending = false;
    Fail(m_bFailPendingHp);
  }
}

void LevelGame::Rescued(float fHp) {
  m_fTotalHp += fHp;
  m_nSaveCnt -= 1;
  if (m_nSaveCnt > 0) return;
  SetActive(m_Continue.objRoot, false);
  StopAllCoroutines();
  // A one more try bought a moment ago must not put the won stage back into play.
  CancelInvoke("OnInvokeRevival");
  m_bFailPending = false;
  m_bFailing = false;
  StartCoroutine(coSuccess());
}

void LevelGame::Fail(bool bHp) {
  // One fail sequence at a time: a second arrow landing within the first second must not run
  // the continue panel twice.
  if (m_bFailing) return;
  if (m_state == GameState::Pause) {
    // The last arrow stopped, or a captive died, behind the pause panel: fail once play resumes.
    if (!m_bFailPending) m_bFailPendingHp = bHp;
    m_bFailPending = true;
    return;
  }
  if (m_state != GameState::Playing) return;
  m_bFailing = true;
  StartCoroutine(coFail(bHp));
}

eng::Task LevelGame::coSuccess() {
  if (eng::UIToggle* tg = tgPause.Get()) tg->gameObject()->SetActive(false);
  SetActive(m_Pause.objRoot, false);
  BlockClickBtns(true);
  STATUS(GameState::Success);
  AdManager::instance()->ShowBandBanner();
  SetActive(m_AimHelper.objAimHelperBtn, false);
  SetAimHelperPopup(false);
  SoundManager::instance()->PlaySound(eSound::UI_SUCCESS, 0.3f);
  // The last rescue lands with a moment of slow motion before the panel.
  eng::Time::timeScale(kRescueSlowMotion);
  co_await eng::Wait(kRescueSlowSeconds);
  eng::Time::timeScale(1.0f);
  co_await eng::Wait(0.8f - kRescueSlowSeconds);

  SetActive(m_Success.objRoot, true);
  const LevelStage* stage = m_StageData.Get();
  const int saveCnt = stage ? stage->nSaveCnt : 1;
  const int starOffset = stage ? stage->nStarOffset : 0;
  const BowControl* bow = BOW.Get();
  const int score = ScoreOf(m_fTotalHp, saveCnt, bow ? bow->ARROW_CNT() : 0);
  const int stars = StarsOf(score, starOffset);
  for (const auto& star : m_Success.objStar) SetActive(star, false);
  StartCoroutine(coStars(stars));

  const int stageNo = GameSettings::STAGE_NO();
  const int total = TotalOf(score, stageNo);
  AdManager::eAdPoint kind = AdManager::eAdPoint::Success;
  bool bSpecialOpened = false;
  // The level, stars, gold and best score are one save: one write forced to the disk instead of
  // one each, which stalled the stage-clear frame on a slow disk.
  (void)PrefsStore::Get().WriteBatch([&] {
    DataManager* data = DataManager::instance();
    if (stageNo >= data->LEVEL()) {
      AnalyticsHelper::LevelGame_LevelUp(stageNo);
      data->LEVEL(stageNo + 1);
      bSpecialOpened = stageNo + 1 == DataManager::SPECIAL_OPEN_LEVEL;
    }
    if (PrefsManager::trySaveLevelStar(stars)) {
      m_nRewardGold = eng::Random::Range(0, 100) + 2 * stageNo + 100;
      data->IncreaseGold(m_nRewardGold);
      SetLabel(m_Success.labelGold, std::to_string(m_nRewardGold));
      SetLabelActive(m_Success.labelGold, true);
      kind = AdManager::eAdPoint::LevelUp;
    }

    const int best = PrefsManager::USER_STAGE_BEST_SCORE();
    SetLabel(m_Success.labelBest, std::to_string(best));
    SetLabelActive(m_Success.labelBest, best >= total);
    SetLabelActive(m_Success.labelBestNew, best < total);
    if (best < total) {
      if (best > 0) {
        SetLabel(m_Success.labelBestUp, "+" + std::to_string(total - best));
        SetLabelActive(m_Success.labelBestUp, true);
      }
      SetLabel(m_Success.labelBestNew, std::to_string(total));
      PrefsManager::USER_STAGE_BEST_SCORE(total);
      tryLeaderboardLevelScore();
    }
  });
  // The lobby's special button appears from now on; the player is told where it went.
  if (bSpecialOpened) Notice::ShowStatusBar("The special games are open! Find them in the lobby.", 3);
  if (Global::IS_ADMIN_VIEW())
    StartCoroutine(coCountUp(total, std::to_string(total) + "(" + std::to_string(score - starOffset - 850) + ")"));
  else
    StartCoroutine(coCountUp(total, std::to_string(total)));

  AdManager* ads = AdManager::instance();
  if (ads->IsShowFullPageAd(kind)) co_await eng::Wait(2.5f);
  ads->AddAdsPoint(kind);
  if (Global::IS_ADMIN_VIEW()) UpdateStageNo();
  BlockClickBtns(false);
}

eng::Task LevelGame::coStars(int nStars) {
  // One by one, each with its own tick; the last of three sounds brighter.
  const int shown = std::min(nStars, static_cast<int>(m_Success.objStar.size()));
  for (int i = 0; i < shown; ++i) {
    co_await eng::Wait(kStarGapSeconds);
    SetActive(m_Success.objStar[static_cast<size_t>(i)], true);
    const bool perfect = i == 2;
    SoundManager::instance()->PlaySound(perfect ? eSound::LEVEL_STAR_LAST : eSound::LEVEL_STAR, 0.6f);
  }
}

eng::Task LevelGame::coCountUp(int nTotal, std::string strFinal) {
  float t = 0;
  while (t < kCountUpSeconds) {
    SetLabel(m_Success.labelScore, std::to_string(static_cast<int>(static_cast<float>(nTotal) * t / kCountUpSeconds)));
    co_await eng::NextFrame();
    t += eng::Time::deltaTime();
  }
  SetLabel(m_Success.labelScore, strFinal);
}

std::int64_t LevelGame::tryLeaderboardLevelScore() {
  const std::int64_t sum = PrefsManager::GetTotalLevelScore();
  if (sum > kMaxLevelScoreSum) {
    eng::log::warn("# level game: the summed stage bests {} are out of range; not submitted", sum);
    return sum;
  }
  DataManager* data = DataManager::instance();
  if (sum > data->TOTAL_LEVEL_SCORE()) {
    data->TOTAL_LEVEL_SCORE(sum);
    gRankManager::instance()->SubmitScore(kLevelLeaderboard, sum);
  }
  return sum;
}

eng::Task LevelGame::coFail(bool bHp) {
  if (eng::UIToggle* tg = tgPause.Get()) tg->gameObject()->SetActive(false);
  BlockClickBtns(true);
  co_await eng::Wait(1.0f);
  m_bFailing = false;
  if (m_state == GameState::Pause) {
    // Paused by the back key meanwhile: give the pause panel its buttons and fail once play
    // resumes, so the stage cannot be left hanging with no arrows and no continue panel.
    m_bFailPending = true;
    m_bFailPendingHp = bHp;
    BlockClickBtns(false);
    co_return;
  }
  if (m_state != GameState::Playing) co_return;
  STATUS(GameState::Fail);
  co_await eng::Wait(0.2f);
  SetActive(m_Continue.objDeadHp, bHp);
  SetActive(m_Continue.objDeadArrow, !bHp);
  AdManager* ads = AdManager::instance();
  ads->ShowBandBanner();
  SetActive(m_AimHelper.objAimHelperBtn, false);
  SetAimHelperPopup(false);
  SetActive(m_Continue.objRoot, true);
  SoundManager::instance()->PlaySound(eSound::UI_CONTINUE, 0.3f);
  if (ads->IsShowFullPageAd(AdManager::eAdPoint::Fail)) co_await eng::Wait(1.5f);
  ads->AddAdsPoint(AdManager::eAdPoint::Fail);
  if (Global::IS_ADMIN_VIEW()) UpdateStageNo();
  BlockClickBtns(false);
}

void LevelGame::OnActionArrowStopped(float /*value*/) {
  const BowControl* bow = BOW.Get();
  if (bow && bow->ARROW_CNT() <= 0 && m_state != GameState::Success) Fail(false);
}

void LevelGame::OnActionUpdateArrowCnt() { UpdateArrow(); }

void LevelGame::UpdateArrow() {
  const BowControl* bow = BOW.Get();
  if (eng::UILabel* label = labelStageArrowCnt.Get(); label && bow) label->text(std::to_string(bow->ARROW_CNT()));
}

void LevelGame::UpdateStageNo() {
  if (eng::UILabel* label = labelStageNo.Get()) label->text(std::to_string(GameSettings::STAGE_NO()));
}

bool LevelGame::BlockedClick(std::string_view what) const {
  if (m_bBlockClickBtns) eng::log::info("> level game: {} ignored while the result is shown", what);
  return m_bBlockClickBtns;
}

void LevelGame::OnClickExit() {
  if (BlockedClick("exit")) return;
  AdManager::instance()->HideBanners();
  PrefsManager::LAST_STAGE(GameSettings::STAGE_NO());
  CommonManager::instance()->ChangeScene("Lobby");
}

void LevelGame::OnClickRestartGame() {
  if (BlockedClick("restart")) return;
  AdManager::instance()->HideBanners();
  StartGameScene(0);
}

void LevelGame::OnClickResetGame() {
  AdManager::instance()->HideBanners();
  AdManager::instance()->AddAdsPoint(AdManager::eAdPoint::Reset);
  StartGameScene(0);
}

void LevelGame::OnClickNextStage() {
  if (BlockedClick("next stage")) return;
  AdManager::instance()->HideBanners();
  const int stageNo = GameSettings::STAGE_NO();
  const int bonusNo = stageNo / kStagesPerBonus;
  if (stageNo % kStagesPerBonus == 0 && !PrefsManager::IsBonusStageCompleted(bonusNo)) {
    if (CommonManager::SceneExists("BonusGame")) {
      GameSettings::BONUS_STAGE_NO(bonusNo);
      CommonManager::instance()->ChangeScene("BonusGame");
      return;
    }
    // Without the bonus scene the player goes on; the bonus stage stays open for later.
    eng::log::warn("# level game: the bonus stage {} has no scene yet; going on to the next stage", bonusNo);
  }
  if (stageNo < GameSettings::MAX_LEVEL)
    StartGameScene(1);
  else
    MsgBox::instance()->ShowStatusBar("Last Stage.", 3);
}

void LevelGame::OnClickOneMoreTime() {
  if (BlockedClick("one more time")) return;
  if (!DataManager::instance()->ConsumeGold(GameSettings::GOLD_ONE_MORE_TIME)) return;
  for (eng::GameObject* go : eng::GameObject::FindGameObjectsWithTag("Victim")) {
    if (Victim* victim = go->GetComponent<Victim>()) victim->Revival();
  }
  if (BowControl* bow = BOW.Get()) bow->Revival();
  AnalyticsHelper::BuyOneMoreTime();
  AdManager::instance()->HideBanners();
  SetActive(m_Continue.objRoot, false);
  // Blocked until play resumes, so a second tap cannot buy a second try.
  m_bBlockClickBtns = true;
  Invoke("OnInvokeRevival", 0.1f);
}

void LevelGame::OnInvokeRevival() {
  BlockClickBtns(false);
  if (eng::UIToggle* tg = tgPause.Get()) {
    tg->gameObject()->SetActive(true);
    tg->SetSilently(false);
  }
  STATUS(GameState::Playing);
}

void LevelGame::OnClickTogglePause() {
  if (eng::UIToggle* tg = tgPause.Get(); m_bBlockClickBtns) {
    // The toggle has flipped itself already: put it back.
    if (tg && eng::UIToggle::current() == tg) tg->SetSilently(!tg->value());
    (void)BlockedClick("pause");
    return;
  }
  Pause();
}

void LevelGame::OnClickResume() {
  if (m_state != GameState::Pause) return;
  if (eng::UIToggle* tg = tgPause.Get()) tg->SetSilently(false);
  Pause();
}

void LevelGame::BlockClickBtns(bool bBlock) {
  m_bBlockClickBtns = bBlock;
  // The result panels' buttons look switched off while they wait (an advert may be due), so a
  // tap that does nothing is not a surprise.
  for (const eng::ObjectRef& root : {m_Success.objRoot, m_Continue.objRoot}) {
    eng::GameObject* go = root.Get();
    if (!go) continue;
    for (eng::UIButton* button : go->GetComponentsInChildren<eng::UIButton>(true)) {
      if (button->isEnabled == !bBlock) continue;
      button->isEnabled = !bBlock;
      for (eng::Widget* w : button->gameObject()->GetComponentsInChildren<eng::Widget>(true))
        w->alpha(bBlock ? w->alpha() * kWaitingAlpha : std::min(1.0f, w->alpha() / kWaitingAlpha));
    }
  }
}

void LevelGame::OnClickToggleBGM() { SoundManager::instance()->SetMuteBgm(!SoundManager::MUTE_BGM()); }

void LevelGame::OnClickToggleSound() { SoundManager::instance()->SetMuteSound(!SoundManager::MUTE_SOUND()); }

void LevelGame::SetAimHelperPopup(bool bShow) { SetActive(m_AimHelper.objPopup, bShow); }

void LevelGame::OnClickAimHelper() { SetAimHelperPopup(true); }

void LevelGame::OnClickAimHelperOk() {
  if (!DataManager::instance()->ConsumeGold(GameSettings::GOLD_BOW_AIM_HELPER)) return;
  if (BowControl* bow = BOW.Get()) bow->ShowAimHelper();
  SetAimHelperPopup(false);
  AnalyticsHelper::BuyAimHelper();
}

void LevelGame::OnPressAimHelperCancel() { SetAimHelperPopup(false); }

void LevelGame::OnClickAdminPrev() {
  if (!Global::IS_ADMIN_VIEW()) return;  // the panel only shows in the admin view
  if (GameSettings::STAGE_NO() > 1) StartGameScene(-1);
}

void LevelGame::OnClickAdminNext() {
  if (!Global::IS_ADMIN_VIEW()) return;  // the panel only shows in the admin view
  if (GameSettings::STAGE_NO() < GameSettings::MAX_LEVEL) StartGameScene(1);
}

void LevelGame::OnClickAdminToggleArrowHelper() {
  if (!Global::IS_ADMIN_VIEW()) return;  // the panel only shows in the admin view
  std::erase_if(m_AdminHelper, [](const auto& r) { return !r.IsValid(); });
  std::erase_if(m_AdminHelper2, [](const auto& r) { return !r.IsValid(); });
  if (m_AdminHelper.empty() && m_AdminHelper2.empty()) {
    for (eng::GameObject* go : eng::GameObject::FindGameObjectsWithTag("ArrowHelper")) {
      for (const auto& c : go->components()) {
        if (c->typeName() == "ArrowHelper1")
          m_AdminHelper.emplace_back(c.get());
        else if (c->typeName() == "ArrowHelper2" && Swings(*c))
          m_AdminHelper2.emplace_back(c.get());
      }
    }
  }
  for (auto* list : {&m_AdminHelper, &m_AdminHelper2}) {
    for (const auto& ref : *list) {
      if (eng::Component* c = ref.Get()) {
        if (SwingSwitch* sw = SwingOf(*c)) sw->SetSwings(!sw->swings());
      }
    }
  }
}

ENG_REGISTER_COMPONENT(LevelStage);
ENG_REGISTER_COMPONENT(LevelGame);

}  // namespace tav
