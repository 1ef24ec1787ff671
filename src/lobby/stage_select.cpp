/*
 * Moves a strip of pages to a target page and starts the stage whose slot was pressed. Start
 * places the strip at once; afterwards buttons and released drags change m_nTargetPage, and
 * Settle, run by Update, eases the strip towards it. A press goes from the ray's hits to the slot
 * object and on to StartSlot, which stores the stage number before changing scene. StageSlot works
 * out its look from its name and saved progress when it starts.
 */
#include "lobby/stage_select.h"

#include <algorithm>
#include <cmath>

#include "base/game_settings.h"
#include "base/notice.h"
#include "data/data_manager.h"
#include "data/prefs_manager.h"
#include "frame/common_manager.h"
#include "frame/global.h"
#include "lobby/numbered.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/device/number_format.h"
#include "promo/ad_manager.h"

namespace tav {

namespace {

constexpr int kStagesPerBonus = 5;
// Buttons show while the strip is more than half a page from either end.
constexpr float kFirstPageEdge = -StageSelect::PAGE_WIDTH / 2;
// With six pages this is -1200 × 5 + 600 = -5400; the first edge is -600.
constexpr float kLastPageEdge = -StageSelect::PAGE_WIDTH * (StageSelect::PAGE_COUNT - 1) + StageSelect::PAGE_WIDTH / 2;
// A flick faster than this (interface units a second) turns the page even when it was dragged
// less than half a page.
constexpr float kFlickSpeed = 600;
constexpr float kSettleRate = 12;

void SetActive(const eng::ObjectRef& ref, bool on) {
  if (eng::GameObject* go = ref.Get()) go->SetActive(on);
}

float PageX(int nPage) { return -StageSelect::PAGE_WIDTH * static_cast<float>(nPage); }

int ClampPage(int nPage) { return std::clamp(nPage, 0, StageSelect::PAGE_COUNT - 1); }

}  // namespace

// Stage 15 gives 14 / 15 = 0 and stage 16 gives page 1; stage 91 would give 6 and is clamped to 5,
// the last page.
int StageSelect::PageOfLastStage(int nLastStage) { return ClampPage((nLastStage - 1) / STAGE_PER_PAGE); }

float StageSelect::contentX() const {
  const eng::GameObject* strip = transCliping.Get();
  return strip ? strip->transform().localPosition().x : 0.0f;
}

void StageSelect::Start() {
  m_nCurPage = PageOfLastStage(PrefsManager::LAST_STAGE());
  m_nTargetPage = m_nCurPage;
  if (eng::GameObject* strip = transCliping.Get()) {
    const eng::Vec2 p = strip->transform().localPosition();
    strip->transform().localPosition({PageX(m_nCurPage), p.y});
  }
  if (eng::UILabel* label = labelTotalScore.Get())
    label->text(eng::FormatNumber(PrefsManager::GetTotalLevelScore(), "N0"));
}

void StageSelect::Update() {
  const float x = contentX();
  SetActive(objPrev, x < kFirstPageEdge);
  SetActive(objNext, x > kLastPageEdge);
  Settle();
}

void StageSelect::Settle() {
  eng::UIScrollView* scroll = scrollStage.Get();
  eng::GameObject* strip = transCliping.Get();
  if (!strip) return;
  if (scroll && scroll->isDragging()) {
    m_bWasDragging = true;
    return;
  }
  const eng::Vec2 p = strip->transform().localPosition();
  if (m_bWasDragging) {
    // Let go: rest on the nearest page, or on the next one in the flick's direction.
    m_bWasDragging = false;
    const float vx = scroll ? scroll->velocity().x : 0.0f;
    int nPage = static_cast<int>(std::lround(-p.x / PAGE_WIDTH));
    // Strip x falls as pages advance, so a negative speed means forward. Released at -1500, 1.25
    // rounds to page 1, whose x of -1200 the strip has already passed, so ceil picks page 2.
    // Released at -2000, rounding already gives 2 and nothing is added.
    if (vx < -kFlickSpeed && PageX(nPage) > p.x - 1) nPage = static_cast<int>(std::ceil(-p.x / PAGE_WIDTH));
    if (vx > kFlickSpeed && PageX(nPage) < p.x + 1) nPage = static_cast<int>(std::floor(-p.x / PAGE_WIDTH));
    m_nTargetPage = ClampPage(nPage);
  }
  if (scroll) scroll->StopMomentum();
  const float target = PageX(m_nTargetPage);
  if (p.x == target) return;
  // The exponential makes the easing independent of frame rate: at 1/60 s the step is 1 - e^-0.2,
  // about 18% of the remaining distance.
  float nx = eng::mathf::Lerp(p.x, target, 1.0f - std::exp(-kSettleRate * eng::Time::unscaledDeltaTime()));
  // Easing alone only creeps closer; the snap lets the equality test above end the movement.
  if (std::fabs(nx - target) < 0.5f) nx = target;
  strip->transform().localPosition({nx, p.y});
}

void StageSelect::MovePage(int nDelta) {
  // A release still pending would make the next Settle replace this target with the page nearest
  // the strip. Counting from the target rather than the strip lets quick presses add up.
  m_bWasDragging = false;
  m_nTargetPage = ClampPage(m_nTargetPage + nDelta);
}

void StageSelect::OnClickPrevPage() {
  if (contentX() > kFirstPageEdge) return;
  MovePage(-1);
}

void StageSelect::OnClickNextPage() {
  if (contentX() < kLastPageEdge) return;
  MovePage(+1);
}

void StageSelect::OnClickClose() {
  gameObject()->SetActive(false);
  AdManager::instance()->HideBandBanner();
}

void StageSelect::OnClickGotoGame() {
  // A slot that cannot start lets the search go on to the hits behind it.
  for (const eng::UIHit& hit : HitsUnderPointer()) {
    if (!hit.gameObject || !hit.gameObject->CompareTag("UI_DragBtn")) continue;
    const eng::GameObject* slot = Ancestor(hit.gameObject, 2);
    if (slot && StartSlot(*slot)) return;
  }
}

bool StageSelect::StartSlot(const eng::GameObject& slot) {
  const int nNumber = NumberAfterUnderscore(slot.name());
  if (nNumber <= 0) return false;
  const bool bBonus = slot.name().find("Bonus") != std::string::npos;
  // Completed bonus stages cannot be replayed.
  if (bBonus && PrefsManager::IsBonusStageCompleted(nNumber)) return false;
  const std::string scene = bBonus ? "BonusGame" : "LevelGame";
  // Tested before anything is changed, so a refusal leaves the panel, banner and settings as they
  // were.
  if (!CommonManager::SceneExists(scene)) {
    eng::log::warn("# stage panel: the scene \"{}\" is not part of this build", scene);
    Notice::ShowStatusBar(bBonus ? "The bonus stages are not open yet." : "This stage is not open yet.", 3);
    return false;
  }
  Global::instance()->IS_RETURN_FROM_GAME(true);
  CommonManager::instance()->HideRemotePanels();
  AdManager::instance()->HideBandBanner();
  if (bBonus)
    GameSettings::BONUS_STAGE_NO(nNumber);
  else
    GameSettings::STAGE_NO(nNumber);
  eng::log::info("> stage panel: {} {}", bBonus ? "bonus stage" : "stage", nNumber);
  CommonManager::instance()->ChangeScene(scene);
  return true;
}

bool StageSlot::IsOpen(bool bBonus, int nNumber, int nPlayerLevel) {
  // Bonus stage 3 is closed at level 15, where 14 / 5 = 2, and opens at level 16, where 15 / 5 =
  // 3.
  return bBonus ? (nPlayerLevel - 1) / kStagesPerBonus >= nNumber : nPlayerLevel >= nNumber;
}

std::string StageSlot::LabelText(bool bBonus, int nNumber) {
  return bBonus ? std::to_string(nNumber * kStagesPerBonus) + "-1" : std::to_string(nNumber);
}

void StageSlot::Start() {
  const std::string& name = gameObject()->name();
  m_nLevel = NumberAfterUnderscore(name);
  m_bBobusStage = name.find("Bonus") != std::string::npos;
  eng::UILabel* label = labelLevel.Get();
  if (label) label->text(LabelText(m_bBobusStage, m_nLevel));

  const bool bOpen = IsOpen(m_bBobusStage, m_nLevel, DataManager::instance()->LEVEL());
  SetActive(objOpen, bOpen);
  if (m_bBobusStage) {
    SetActive(objBonusComplete, PrefsManager::IsBonusStageCompleted(m_nLevel));
    return;
  }
  const int nStars = bOpen ? PrefsManager::GetLevelStar(m_nLevel) : 0;
  // At most one entry is turned on: two stars show objStar[1] alone, and 0 stars show none.
  for (int i = 0; i < static_cast<int>(objStar.size()); ++i)
    SetActive(objStar[static_cast<size_t>(i)], i + 1 == nStars);
  if (bOpen && label && m_nLevel == PrefsManager::LAST_STAGE()) label->color(eng::Color::RGBA8(0xF0, 0x46, 0x3C));
}

ENG_REGISTER_COMPONENT(StageSelect);
ENG_REGISTER_COMPONENT(StageSlot);

}  // namespace tav
