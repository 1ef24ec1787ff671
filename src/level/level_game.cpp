#include "level/level_game.h"

#include <charconv>
#include <string>

#include "frame/game_settings.h"
#include "frame/global.h"
#include "frame/msg_box.h"
#include "frame/sound_manager.h"
#include "level/arrow.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/scene.h"
#include "platform/ui/label.h"

namespace tav {

int LevelGame::StageNoFromSceneName(std::string_view name) {
  constexpr size_t kDigitsAt = 3;  // after "Lv "
  if (name.size() <= kDigitsAt) return 0;
  std::string_view digits = name.substr(kDigitsAt);
  digits = digits.substr(0, digits.find('_'));
  int n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  return ec == std::errc() && end == digits.data() + digits.size() ? n : 0;
}

void LevelGame::Awake() {
  Singleton<LevelGame>::Awake();
  Global::instance()->CheckInitSetting();
  if (BowControl* bow = BOW.Get()) bow->gameObject()->SetActive(true);
  m_subArrowStopped = eng::EventSubscription(
      Arrow::ActionArrowStopped, Arrow::ActionArrowStopped.Subscribe([this](float v) { OnActionArrowStopped(v); }));
  m_subArrowCnt = eng::EventSubscription(
      BowControl::ActionUpdateArrowCnt, BowControl::ActionUpdateArrowCnt.Subscribe([this] { OnActionUpdateArrowCnt(); }));
}

void LevelGame::OnDestroy() {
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
  StartCoroutine(coLoadStage());
}

eng::Task LevelGame::coLoadStage() {
  const std::string name = GameSettings::STAGE_NAME();
  if (const eng::Scene* loaded = eng::SceneManager::GetSceneByName(name); loaded && loaded->isLoaded()) {
    const eng::AsyncHandle unload = eng::SceneManager::UnloadSceneAsync(name);
    while (unload && !unload->isDone()) co_await eng::NextFrame();
  }
  const eng::AsyncHandle load = eng::SceneManager::LoadSceneAsync(name, eng::LoadSceneMode::Additive);
  while (load && !load->isDone()) co_await eng::NextFrame();
  if (!load || load->failed()) {
    eng::log::error("# level game: the stage scene \"{}\" could not be loaded", name);
    co_return;
  }
  co_await eng::NextFrame();
  StartPlay();
}

void LevelGame::StartPlay() {
  StopAllCoroutines();
  eng::GameObject* data = eng::GameObject::Find("StageData");
  LevelStage* stage = data ? data->GetComponent<LevelStage>() : nullptr;
  if (!stage) {
    eng::log::warn("# level game: no \"StageData\" with a LevelStage in stage {}", GameSettings::STAGE_NO());
    MsgBox::instance()->ShowMsgBox("Invalid Stage.", MsgType::MB_OK);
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
  ShowResult({});
  UpdateStageNo();
  UpdateArrow();
  STATUS(GameState::Playing);
  SoundManager::instance()->PlayBgm("Level");
}

void LevelGame::STATUS(GameState s) {
  m_state = s;
  if (BowControl* bow = BOW.Get()) bow->IS_ACTIVE(s == GameState::Playing);
}

void LevelGame::Rescued(float fHp) {
  m_fTotalHp += fHp;
  m_nSaveCnt -= 1;
  if (m_nSaveCnt > 0) return;
  StopAllCoroutines();
  StartCoroutine(coSuccess());
}

void LevelGame::Fail(bool bHp) {
  if (m_state == GameState::Playing) StartCoroutine(coFail(bHp));
}

eng::Task LevelGame::coSuccess() {
  STATUS(GameState::Success);
  SoundManager::instance()->PlaySound(eSound::UI_SUCCESS, 0.3f);
  co_await eng::Wait(0.8f);
  ShowResult("Rescued!");
}

eng::Task LevelGame::coFail(bool bHp) {
  co_await eng::Wait(1.0f);
  if (m_state != GameState::Playing) co_return;
  STATUS(GameState::Fail);
  co_await eng::Wait(0.2f);
  ShowResult(bHp ? "Too late..." : "Out of arrows");
  SoundManager::instance()->PlaySound(eSound::UI_CONTINUE, 0.3f);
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

void LevelGame::ShowResult(const std::string& text) {
  eng::UILabel* label = labelResult.Get();
  if (!label) return;
  label->text(text);
  label->gameObject()->SetActive(!text.empty());
}

ENG_REGISTER_COMPONENT(LevelStage);
ENG_REGISTER_COMPONENT(LevelGame);

}  // namespace tav
