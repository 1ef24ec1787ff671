/*
 * Shows one leaderboard through a fixed set of row objects that are recycled as the list is
 * dragged. View resets the window and starts a coroutine that loads the top page if needed and
 * fills the rows; from then on Update calls Scroll, which moves rows from one end to the other and
 * asks for more pages before the loaded ones run out. m_nStartViewRank is the rank in the top
 * slot, and slot i shows the rank i places further down. The loading indicator doubles as the busy
 * flag: DownLoadRanks does nothing while it is on, and the timeout ends a wait by switching it
 * off.
 */
#include "ranking/rank_panel.h"

#include <algorithm>
#include <cctype>

#include "base/notice.h"
#include "data/data_manager.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/time.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/sprite.h"
#include "platform/ui/widget.h"

namespace tav {
namespace {

constexpr float kNoticeSeconds = 3.0f;
// Slack before a drag up counts as a whole row.
constexpr float kRecycleSlack = 5.0f;

template <class T>
void Show(const eng::Ref<T>& ref, bool bOn) {
  if (T* c = ref.Get()) c->gameObject()->SetActive(bOn);
}

void SetText(const eng::Ref<eng::UILabel>& ref, std::string strText) {
  if (eng::UILabel* label = ref.Get()) label->text(std::move(strText));
}

gRankManager* Ranks() { return gRankManager::instance(); }

}  // namespace

// ---- RankSlot -------------------------------------------------------------------------------

std::string RankSlot::FlagSprite(const std::string& strCountry) {
  // Only two capital letters ever become part of a resource path. The casts are needed because
  // isupper is undefined for a negative char.
  if (strCountry.size() != 2 || !std::isupper(static_cast<unsigned char>(strCountry[0])) ||
      !std::isupper(static_cast<unsigned char>(strCountry[1])))
    return {};
  std::string strName = "flags/" + strCountry;
  // The lookup path starts with "art/", but the sprite name handed back does not.
  return eng::Resources::Find("art/" + strName, {".svg", ".png"}) ? strName : std::string();
}

void RankSlot::SetType(eng::Color colorBg, RankType eRankType) {
  m_colorBg = colorBg;
  m_eRankType = eRankType;
  Show(sprFlag, false);
  // Star and Korvex scores consist of several figures and use the split label. SetInfo picks its
  // label by this flag, so SetType has to come first.
  Is_bSprit = eRankType == RankType::Star || eRankType == RankType::Korvex;
  Show(labelScore, !Is_bSprit);
  Show(labelScoreSplit, Is_bSprit);
}

void RankSlot::SetScrollInfo(const cUser& info, float fHeight) {
  eng::GameObject* go = gameObject();
  // Rows stay hidden from View on until they are given an entry here.
  go->SetActive(true);
  go->name(std::to_string(info.nRank));
  go->transform().localPosition({go->transform().localPosition().x, fHeight});
  SetInfo(info);
}

void RankSlot::SetInfo(const cUser& info) {
  if (eng::UISprite* bg = sprBg.Get()) bg->color(m_colorBg);
  SetText(labelName, info.strName);
  SetText(labelRank, info.nRank <= 0 ? std::string("-") : std::to_string(info.nRank));

  // A code with a picture shows the flag; a two-letter code without one shows as text, so no
  // entry is left without its country.
  const bool bTwoLetters = info.strCountry.size() == 2;
  const std::string strFlag = bTwoLetters ? FlagSprite(info.strCountry) : std::string();
  if (eng::UISprite* flag = sprFlag.Get()) {
    flag->gameObject()->SetActive(!strFlag.empty());
    if (!strFlag.empty()) flag->spriteName(strFlag);
  }
  const bool bCodeText = bTwoLetters && strFlag.empty();
  Show(labelFlagAdmin, bCodeText);
  if (bCodeText) SetText(labelFlagAdmin, info.strCountry);

  std::string strScore = gRankManager::GetScoreString(info.nScore, m_eRankType);
  SetText(Is_bSprit ? labelScoreSplit : labelScore, std::move(strScore));
}

// ---- RankPanel ------------------------------------------------------------------------------

void RankPanel::Awake() {
  m_RankBars.clear();
  if (eng::UIGrid* grid = gridItem.Get()) {
    eng::Transform& t = grid->transform();
    // Children without a RankSlot are passed over, so the row count is that of the slots found,
    // not of the grid's children.
    for (int i = 0; i < t.childCount(); ++i)
      if (RankSlot* slot = t.GetChild(i)->gameObject()->GetComponent<RankSlot>()) m_RankBars.push_back(slot);
  } else {
    eng::log::warn("# rank panel '{}' has no grid of rows", gameObject()->path());
  }
  m_nGridCnt = static_cast<int>(m_RankBars.size());
  SetLoading(false);
  if (RankSlot* mine = m_myRankingBar.Get()) {
    DataManager* data = DataManager::instance();
    SetText(mine->labelName, data ? data->SERVICE_USER_NAME() : std::string());
  }
  for (RankSlot* slot : m_RankBars) slot->gameObject()->SetActive(false);
  UpdateType();
  // The clipping panel is looked for on the scroll view's own object; without one m_panel stays
  // unset and UpdateBounds works out the view height from the rows.
  if (eng::UIScrollView* scroll = scrollPanel.Get()) m_panel = scroll->gameObject()->GetComponent<eng::UIPanel>();
}

void RankPanel::UpdateType() {
  if (RankSlot* mine = m_myRankingBar.Get()) mine->SetType(colorBg, eRankType);
  for (RankSlot* slot : m_RankBars) slot->SetType(colorBg, eRankType);
}

void RankPanel::SetTitle(const std::string& strName) { SetText(labelTitle, strName); }

void RankPanel::View(int nRankNo, bool bForceRefresh, bool bMultiUse) {
  // Without bMultiUse the panel keeps the score type it already has, whatever the board's type is.
  if (bMultiUse) {
    eRankType = Ranks()->GET_TYPE(nRankNo);
    UpdateType();
  }
  for (RankSlot* slot : m_RankBars) slot->gameObject()->SetActive(false);
  m_nRankNo = nRankNo;
  m_nStartViewRank = 1;
  // Start values that the first page replaces: after a top page of 25 the lowest start is 0 and
  // the highest rank 25.
  m_nMinRank = 999999;
  m_nMaxRank = 0;
  if (eng::UIScrollView* scroll = scrollPanel.Get()) {
    scroll->StopMomentum();
    // Slot heights count from a content position of 0, so an offset left from the last board would
    // make Scroll recycle rows at once.
    if (eng::Transform* content = scroll->contentTransform()) content->localPosition({0, 0});
  }
  if (m_panel) m_panel->clipOffset = {};
  StartCoroutine(UpdateRankFromService(bForceRefresh));
}

eng::Task RankPanel::UpdateRankFromService(bool bForceRefresh) {
  // Asked always, so that a score submitted since is noticed even when a reload is forced.
  const bool bNeed = Ranks()->IsNeedDownload(m_nRankNo);
  if (bForceRefresh || bNeed) co_await DownLoadRanks(0);
  // Also runs when nothing was downloaded, to show the ranks the manager already holds.
  SetRankingBar();
  ShowMyRow();
}

eng::Task RankPanel::DownLoadRanks(int nStartRank) {
  eng::log::info("> Req Ranks to leaderboard : {}", nStartRank);
  // Scroll may ask again in every frame while a page is on its way; those calls end here.
  if (IsLoading()) co_return;
  SetLoading(true);
  gRankManager* ranks = Ranks();
  if (nStartRank == 0) {
    ranks->ClearMyRank(m_nRankNo);
    ShowMyRow();
  }
  if (!ranks->ReqRanking(m_nRankNo, nStartRank)) {
    Notice::ShowStatusBar("Please use it again after a while.", kNoticeSeconds);
    SetLoading(false);
    ResetLoadingTimer();
    // Back to None so that the next try can go out. This also releases a request that timed out
    // earlier, whose status was left at Request.
    ranks->eLOADED_STATUS(gRankManager::eLoadStatus::None);
    co_return;
  }
  while (ranks->eLOADED_STATUS() == gRankManager::eLoadStatus::Request) {
    // UpdateCheckLoading switched the indicator off, which is how the timeout reaches this wait.
    if (!IsLoading()) {
      eng::log::warn("Load RankList TimeOut");
      co_return;
    }
    co_await eng::NextFrame();
    ranks = Ranks();
  }
  m_bMaxDowned = ranks->IsMaxDowned(m_nMaxRank);
  // Counts the ranks now held in the span of this page. From start 25 with 7 entries arrived, the
  // span is 26 to 32, and the highest loaded rank becomes 32.
  const int nArrived = static_cast<int>(
      std::count_if(ranks->RANKS(m_nRankNo).begin(), ranks->RANKS(m_nRankNo).end(), [&](const auto& entry) {
        return entry.first > nStartRank && entry.first <= nStartRank + ranks->GetLoadCount();
      }));
  m_nMaxRank = std::max(m_nMaxRank, nStartRank + nArrived);
  m_nMinRank = std::min(m_nMinRank, nStartRank);
  SetLoading(false);
  ResetLoadingTimer();
  ranks->eLOADED_STATUS(gRankManager::eLoadStatus::None);
  // Rows that were waiting for this page fill in at once.
  if (nStartRank == 0) {
    SetRankingBar();
    ShowMyRow();
  }
}

void RankPanel::ShowMyRow() {
  if (RankSlot* mine = m_myRankingBar.Get()) mine->SetInfo(Ranks()->MY_RANK(m_nRankNo));
}

// Null means the rank is not loaded, which callers take as the sign to leave a row alone or fetch
// a page.
const cUser* RankPanel::Loaded(int nRank) const {
  const auto& ranks = gRankManager::instance()->RANKS(m_nRankNo);
  auto it = ranks.find(nRank);
  return it == ranks.end() ? nullptr : &it->second;
}

float RankPanel::RowHeight() const {
  const eng::UIGrid* grid = gridItem.Get();
  return grid ? grid->cellHeight : 60.0f;
}

// Slot i sits i row heights below the top: with a height of 60, slot 2 is at -120. A slot whose
// rank is not loaded is left as it is.
void RankPanel::SetRankingBar() {
  if (m_nStartViewRank < 0) m_nStartViewRank = 0;
  const float h = RowHeight();
  for (int i = 0; i < m_nGridCnt; ++i)
    if (const cUser* user = Loaded(m_nStartViewRank + i))
      m_RankBars[i]->SetScrollInfo(*user, -static_cast<float>(i) * h);
  UpdateBounds();
}

// Moves the window one rank down. All rows go up by one height and the content goes down by the
// same, so nothing shifts on screen, and the topmost row is sent to the last slot. With 5 rows of
// 60, heights 0 to -240 become 60 to -180 and the row at 60 goes to -240. The caller must then
// fill the returned row.
int RankPanel::RepositionNext() {
  const float h = RowHeight();
  int nTop = 0;
  float fTop = -1e30f;
  for (int i = 0; i < m_nGridCnt; ++i) {
    eng::Transform& t = m_RankBars[i]->transform();
    t.localPosition(t.localPosition() + eng::Vec2{0, h});
    if (t.localPosition().y > fTop) {
      fTop = t.localPosition().y;
      nTop = i;
    }
  }
  eng::Transform& top = m_RankBars[nTop]->transform();
  top.localPosition({top.localPosition().x, -h * static_cast<float>(m_nGridCnt - 1)});
  if (eng::UIScrollView* scroll = scrollPanel.Get())
    if (eng::Transform* content = scroll->contentTransform())
      content->localPosition(content->localPosition() - eng::Vec2{0, h});
  m_nStartViewRank += 1;
  return nTop;
}

// The mirror of RepositionNext: rows go down, content goes up, and the lowest row is sent to
// height 0 for the rank before the old first one.
int RankPanel::RepositionPrev() {
  const float h = RowHeight();
  int nLow = 0;
  float fLow = 1e30f;
  for (int i = 0; i < m_nGridCnt; ++i) {
    eng::Transform& t = m_RankBars[i]->transform();
    t.localPosition(t.localPosition() - eng::Vec2{0, h});
    if (t.localPosition().y < fLow) {
      fLow = t.localPosition().y;
      nLow = i;
    }
  }
  eng::Transform& low = m_RankBars[nLow]->transform();
  low.localPosition({low.localPosition().x, 0});
  if (eng::UIScrollView* scroll = scrollPanel.Get())
    if (eng::Transform* content = scroll->contentTransform())
      content->localPosition(content->localPosition() + eng::Vec2{0, h});
  m_nStartViewRank -= 1;
  return nLow;
}

void RankPanel::Update() {
  UpdateCheckLoading(eng::Time::deltaTime());
  Scroll();
}

void RankPanel::UpdateCheckLoading(float fDelta) {
  if (!IsLoading()) return;
  m_fElapseTime += fDelta;
  if (m_fElapseTime > LOAD_TIMEOUT) {
    SetLoading(false);
    ResetLoadingTimer();
  }
}

void RankPanel::Scroll() {
  eng::UIScrollView* scroll = scrollPanel.Get();
  eng::Transform* content = scroll ? scroll->contentTransform() : nullptr;
  // Loaded uses the manager without a null test, so its existence is checked first.
  if (!content || m_nGridCnt == 0 || !gRankManager::existing()) return;
  const float h = RowHeight();
  const int n = m_nGridCnt;
  // A fast glide can cover several rows in one frame; each pass recycles one.
  for (int nPass = 0; nPass < n; ++nPass) {
    const float y = content->localPosition().y;
    const int s = m_nStartViewRank;
    if (y < 0 && s > 0) {
      if (const cUser* user = Loaded(s - 1)) {
        const int i = RepositionPrev();
        m_RankBars[i]->SetScrollInfo(*user, 0);
      }
      // Ranks before the lowest loaded one come only from a provider that serves them.
      const bool bCanLoadBack = Ranks()->CanLoadFrom(m_nRankNo);
      // Fetches backwards ahead of need: with rank 30 on top, a page is asked for only if rank 21
      // is not held. With 11 or less on top nothing is fetched.
      if (!(s - 1 <= 10 || m_bMaxDowned || Loaded(s - 9) || !bCanLoadBack))
        StartCoroutine(DownLoadRanks(std::max(0, m_nMinRank - COUNT_SCORE_RANK_PER_PAGE)));
      // No row was recycled, so the content has not moved and another pass would find the same
      // situation.
      if (m_nStartViewRank == s) break;
    } else if (y > h + kRecycleSlack) {
      // The rank just below the last slot: with rank 1 on top of 8 rows, this is 9.
      const int k = s + n;
      if (const cUser* user = Loaded(k)) {
        const int i = RepositionNext();
        m_RankBars[i]->SetScrollInfo(*user, -h * static_cast<float>(n - 1));
      }
      // Looks half a page ahead: with k at 20 and a load count of 25, a missing rank 32 starts the
      // load of the page after the highest loaded rank.
      if (!m_bMaxDowned && !Loaded(k + Ranks()->GetLoadCount() / 2)) StartCoroutine(DownLoadRanks(m_nMaxRank));
      if (m_nStartViewRank == s) break;
    } else {
      break;
    }
  }
  UpdateBounds();
}

void RankPanel::UpdateBounds() {
  eng::UIScrollView* scroll = scrollPanel.Get();
  if (!scroll) return;
  // Rows loaded from the top slot on, without a gap.
  int nRows = 0;
  while (nRows <= m_nGridCnt + 1 && Loaded(m_nStartViewRank + nRows)) ++nRows;
  const float h = RowHeight();
  const float fView = m_panel ? m_panel->clipRect.height : h * static_cast<float>(m_nGridCnt - 1);
  // At least one row counts as visible, even when the view is lower than a row.
  const int nVisible = std::max(1, static_cast<int>(fView / h));
  scroll->boundsMin.y = 0;
  // With 8 rows of 60, 7 of them visible and 10 ranks found from the top slot on, the limit is
  // 180, far enough for Scroll to recycle. When all loaded rows fit, it is 0.
  scroll->boundsMax.y = static_cast<float>(std::max(0, nRows - nVisible)) * h;
}

void RankPanel::OnClickClose() {
  // Closing is ignored while a page is loading, until it arrives or times out.
  if (IsLoading()) return;
  gameObject()->SetActive(false);
}

bool RankPanel::IsLoading() const {
  const eng::GameObject* go = objLoading.Get();
  return go && go->activeSelf();
}

void RankPanel::SetLoading(bool bOn) {
  if (eng::GameObject* go = objLoading.Get()) go->SetActive(bOn);
}

ENG_REGISTER_COMPONENT(RankSlot);
ENG_REGISTER_COMPONENT(RankPanel);

}  // namespace tav
