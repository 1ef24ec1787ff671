/*
 * Keeps the table of leaderboards by number and fills it from the game-services client. ReqRanking
 * picks or creates a board's handle and asks it for a page; the answer comes back through
 * OnPageLoaded, which merges the entries into the board's Ranks and sets the status to Loaded.
 * Board number, start rank and page size of the current request are single members shared by both,
 * so a second request is refused while one is outstanding, and a serial number weeds out late
 * answers. Scores travel as one integer holding score and country, packed by MergeScore_3 and
 * unpacked by SplitScore_3. InitRank has to run first, as lookups in an empty table find nothing.
 */
#include "ranking/rank_manager.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/config.h"
#include "base/game_settings.h"
#include "base/notice.h"
#include "data/data_manager.h"
#include "data/prefs_manager.h"
#include "frame/global.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"
#include "platform/device/network.h"
#include "platform/device/number_format.h"
#include "platform/services/services.h"
#include "ranking/game_service_manager.h"
#include "ranking/score_codec.h"

namespace tav {
namespace {

constexpr float kNoticeSeconds = 3.0f;
// Leaderboards with higher numbers are the weekly special boards.
constexpr int kLastAllTimeRankNo = 10;
// Installs that recorded a version above this one rank on the level board introduced with it.
constexpr int kLevelBoardVersion = 10604;

// nInitValue becomes both the board's mark for a missing score and the player's score until a real
// one is known.
struct BoardDef {
  int nRankNo;
  const char* szConfigKey;
  const char* szDefaultId;
  RankType eType;
  std::int64_t nInitValue;
};

constexpr BoardDef kSpecialBoards[] = {
    {11, "leaderboards.special_11", "Special_11", RankType::Point, gRankManager::INIT_RANK_SCORE},
    {12, "leaderboards.special_12", "Special_12", RankType::Point, gRankManager::INIT_RANK_SCORE},
    {31, "leaderboards.special_31", "Special_31", RankType::Distance, gRankManager::INIT_RANK_DISTANCE},
};

// The check passed along answers an error text for an unusable id and an empty string for a good
// one.
std::string BoardId(const char* szKey, const char* szDefault) {
  return Config::Current().GetString(szKey, szDefault, [](const std::string& s) {
    return s.empty() ? std::string("a leaderboard id must not be empty") : std::string();
  });
}

bool IsAdminView() { return Global::IS_ADMIN_VIEW(); }

int SpecialRankNo() { return static_cast<int>(GameSettings::SPECIAL_eNO()); }

// A service manager that does not exist yet counts as not connected.
bool IsConnected() {
  const GameServiceManager* services = GameServiceManager::existing();
  return services && services->IS_CONNECTED();
}

std::string PlayerCountry() {
  const DataManager* data = DataManager::instance();
  return data ? data->COUNTRY_CODE() : std::string();
}

// Points are kept in hundredths: 1234 shows as 12.34.
std::string PointText(std::int64_t nScore) {
  // Computed in single precision, as the score boards show it.
  const float fValue = static_cast<float>(nScore) / 100.0f;
  return eng::FormatNumber(static_cast<double>(fValue), "F2");
}

// Cuts one byte out of a packed star score: 0x0302010000 gives 3 at shift 32, 2 at shift 24 and 1
// at shift 16.
unsigned StarField(std::int64_t nScore, int nShift) {
  return static_cast<unsigned>((static_cast<std::uint64_t>(nScore) >> nShift) & 0xFFu);
}

// MY_RANK and RANKS return references, so an unknown board number needs objects that outlive the
// call.
const cUser kNoUser{};
const std::map<std::int32_t, cUser> kNoRanks{};

}  // namespace

// Defined here and not in the header, because destroying the unique_ptr handles needs the complete
// eng::Leaderboard type, which the header only declares.
gRankManager::gRankManager() = default;
gRankManager::~gRankManager() = default;

void gRankManager::InitRank() {
  // Handles and read positions are dropped together with the table: a position only has meaning
  // for the handle that reached it.
  m_RankLBs.clear();
  m_Handles.clear();
  m_HandleRead.clear();
  ++m_nRequestSerial;  // pages still on their way belong to the old table

  // An install recorded at 10604 stays on the legacy board, one at 10605 gets the new one. Both
  // take number 1, so callers need not know which is in use.
  const bool bNewLevelBoard = PrefsManager::INSTALL_APK_VERSION() > kLevelBoardVersion;
  std::vector<BoardDef> defs = {
      bNewLevelBoard ? BoardDef{1, "leaderboards.level", "Level_10605", RankType::Score, INIT_RANK_SCORE}
                     : BoardDef{1, "leaderboards.level_legacy", "Level", RankType::Score, INIT_RANK_SCORE}};
  defs.insert(defs.end(), std::begin(kSpecialBoards), std::end(kSpecialBoards));

  DataManager* data = DataManager::instance();
  const std::string strName = data ? data->SERVICE_USER_NAME() : std::string();
  for (const BoardDef& def : defs) {
    cRank rank;
    rank.szId = BoardId(def.szConfigKey, def.szDefaultId);
    rank.eType = def.eType;
    rank.nInitValue = def.nInitValue;
    rank.myInfo.strName = strName;
    rank.myInfo.nScore = def.nInitValue;
    m_RankLBs[def.nRankNo] = std::move(rank);
  }
  // A request cut off by the rebuild would otherwise leave Request standing and make ReqRanking
  // refuse the next one.
  m_eLoadStatus = eLoadStatus::None;
}

// The pointer stays good until InitRank clears the table, so it must not be kept across a rebuild.
const gRankManager::cRank* gRankManager::FindRank(int nRankNo) const {
  auto it = m_RankLBs.find(nRankNo);
  return it == m_RankLBs.end() ? nullptr : &it->second;
}

gRankManager::cRank* gRankManager::FindRankMutable(int nRankNo) {
  auto it = m_RankLBs.find(nRankNo);
  return it == m_RankLBs.end() ? nullptr : &it->second;
}

const cUser& gRankManager::MY_RANK(int nRankNo) const {
  const cRank* rank = FindRank(nRankNo);
  return rank ? rank->myInfo : kNoUser;
}

const std::map<std::int32_t, cUser>& gRankManager::RANKS(int nRankNo) const {
  const cRank* rank = FindRank(nRankNo);
  return rank ? rank->Ranks : kNoRanks;
}

RankType gRankManager::GET_TYPE(int nRankNo) const {
  const cRank* rank = FindRank(nRankNo);
  return rank ? rank->eType : RankType::Score;
}

// A rank of 0 shows as a dash in the player's own row until UpdateMyRank brings the new one; name
// and score stay.
void gRankManager::ClearMyRank(int nRankNo) {
  if (cRank* rank = FindRankMutable(nRankNo)) rank->myInfo.nRank = 0;
}

bool gRankManager::IsEmptyRanks(int nRankNo) const { return RANKS(nRankNo).empty(); }

bool gRankManager::IsMaxDowned(int /*nMaxRank*/) const {
  const cRank* rank = FindRank(m_nRankNo);
  return rank && rank->bMaxDowned;
}

// The submit flag is one for all boards, so the first call after a submit uses it up, whichever
// board it asks about.
bool gRankManager::IsNeedDownload(int nRankNo) {
  const bool bNeed = m_bSubmitBest || IsEmptyRanks(nRankNo);
  m_bSubmitBest = false;
  return bNeed;
}

bool gRankManager::ReqRanking(int nRankNo, int nStartRank) {
  if (m_eLoadStatus == eLoadStatus::Request) return false;
  m_eLoadStatus = eLoadStatus::Request;
  m_nRankNo = nRankNo;
  m_nStartRank = nStartRank;
  // A new serial makes the answer to any earlier request stale, even one for the same board.
  const std::uint64_t nRequest = ++m_nRequestSerial;

  const cRank* rank = FindRank(nRankNo);
  if (!rank) {
    eng::log::warn("Create Leaderboard Fail : no leaderboard number {}", nRankNo);
    return false;
  }

  // This creates an empty slot when the board has no handle yet; the failure path below erases it
  // again.
  std::unique_ptr<eng::Leaderboard>& handle = m_Handles[nRankNo];
  // The top page needs a fresh handle, since LoadNext goes on from where a handle stopped. Page
  // size is chosen only together with a new handle.
  if (nStartRank == 0 || !handle) {
    m_nLoadCount = eng::IsMobileNetwork() ? LOAD_COUNT_AT_BASE : LOAD_COUNT_AT_WIFI;
    // Board 1 ranks over all time, boards 11, 12 and 31 over the week.
    const eng::TimeScope scope = nRankNo <= kLastAllTimeRankNo ? eng::TimeScope::AllTime : eng::TimeScope::Week;
    handle = eng::Services::gameServices().CreateLeaderboard(rank->szId, m_nLoadCount, eng::UserScope::Global, scope);
  } else {
    // A continuation follows the pages its handle already read, at that handle's size.
    m_nLoadCount = handle->pageSize();
  }
  eng::log::info("> Request Load Ranking[{}] : startRank({}), Count({})", nRankNo, nStartRank, m_nLoadCount);
  if (!handle) {
    eng::log::warn("Create Leaderboard Fail : {}", rank->szId);
    m_Handles.erase(nRankNo);
    return false;
  }

  // The answer may come after the manager is gone, so the callback holds a Ref and tests it, and
  // carries the serial of its own request for OnPageLoaded to compare.
  auto done = [self = eng::Ref<gRankManager>(this), nRequest](const eng::ScorePage& page) {
    if (gRankManager* manager = self.Get()) manager->OnPageLoaded(nRequest, page);
  };
  // With 25 ranks read, start 25 or 26 simply goes on with LoadNext. Start 10 or 40 asks for the
  // page from rank 11 or 41 if the provider can serve it, and falls back to LoadNext if not.
  if (nStartRank == 0) {
    m_HandleRead[nRankNo] = 0;
    handle->LoadTop(std::move(done));
  } else if (const int nRead = m_HandleRead[nRankNo];
             (nStartRank < nRead || nStartRank > nRead + 1) && handle->CanLoadFrom()) {
    // Not where this handle stopped (backwards, or past a gap): a page from the rank asked for.
    handle->LoadFrom(nStartRank + 1, std::move(done));
  } else {
    handle->LoadNext(std::move(done));
  }
  return true;
}

bool gRankManager::CanLoadFrom(int nRankNo) const {
  auto it = m_Handles.find(nRankNo);
  return it != m_Handles.end() && it->second && it->second->CanLoadFrom();
}

void gRankManager::OnPageLoaded(std::uint64_t nRequest, const eng::ScorePage& page) {
  if (nRequest != m_nRequestSerial) {
    eng::log::info("> Loaded Scores[{}] : dropped, the request was replaced", m_nRankNo);
    return;
  }
  cRank* rank = FindRankMutable(m_nRankNo);
  if (!rank) return;
  // A missing list is a failure: the status stays Request and the waiting panel runs into its
  // timeout. An empty list is a valid page that ends the board and counts as Loaded.
  if (!page.entries) {
    eng::log::warn("> Loaded ScoreList NULL[{}] : {}", m_nRankNo, page.error);
    return;
  }
  const auto& entries = *page.entries;
  const int nArrived = static_cast<int>(std::min<size_t>(entries.size(), INT32_MAX));
  eng::log::info("> Loaded Scores[{}] : Cnt({})", m_nRankNo, nArrived);

  // The player's own entry is taken from the top page only; later pages leave it as it is.
  if (m_nStartRank == 0) UpdateMyRank(m_nRankNo, *rank, page);

  const bool bAdminView = IsAdminView();
  std::string strBlock = bAdminView ? fmt::format("> Leaderboard : {}\n", rank->szId) : std::string();
  for (const eng::LeaderboardEntry& entry : entries) {
    cUser user;
    user.nRank = entry.rank;
    user.strName = entry.displayName;
    // If the value cannot be unpacked, the entry is still listed with rank and name, with score 0
    // and no country.
    SplitScore_3(entry.value, user.strCountry, user.nScore);
    if (bAdminView) {
      strBlock += fmt::format("  {:>3} {:<20} {:>4} {} {}\n", user.nRank, user.strName, user.nScore, user.strCountry,
                              entry.value);
    }
    // An entry replaces the one held for the same rank, so a reload refreshes its own ranks and
    // leaves those beyond the page as they were.
    rank->Ranks[user.nRank] = std::move(user);
  }
  if (bAdminView) eng::log::info("{}", strBlock);

  if (!entries.empty()) m_HandleRead[m_nRankNo] = entries.back().rank;
  // This must be compared before the load count is reduced: 7 entries on a page of 25 mark the end
  // of the board, and only then does the count become 7. The other way round, 7 would be compared
  // with 7 and the end missed.
  rank->bMaxDowned = nArrived < m_nLoadCount;
  m_nLoadCount = std::min(m_nLoadCount, nArrived);
  // Set last, because the panel reads the ranks, the end mark and the load count as soon as the
  // status leaves Request.
  m_eLoadStatus = eLoadStatus::Loaded;
}

// Without an own entry, or with rank -1, myInfo is left alone, so a rank cleared for this load
// stays cleared. The name is never taken from the page; it is the one InitRank set.
void gRankManager::UpdateMyRank(int nRankNo, cRank& rank, const eng::ScorePage& page) {
  if (!page.own || page.own->rank == -1) {
    eng::log::warn("> MyScore NULL ");
    return;
  }
  cUser& me = rank.myInfo;
  me.nRank = page.own->rank;
  // A packed value of 0 is taken as no score yet, so the country comes from the local player data
  // and the score from the board's initial value.
  if (page.own->value != 0) {
    SplitScore_3(page.own->value, me.strCountry, me.nScore);
  } else {
    me.strCountry = PlayerCountry();
    me.nScore = rank.nInitValue;
  }
  eng::log::info("> My Rank[{}] : {} {} {} {}", nRankNo, me.nRank, me.strName, me.nScore, me.strCountry);
}

void gRankManager::SubmitScore(int nRankNo, std::int64_t nScore) {
  if (!IsConnected() || nScore < 0) return;
  if (IsAdminView()) {
    Notice::ShowStatusBar("Admin : Don't Submit Score to leaderboard.", kNoticeSeconds);
    return;
  }
  const cRank* rank = FindRank(nRankNo);
  if (!rank) {
    eng::log::warn("> Submit Fail : Invalid RANK_ID[{}]", nRankNo);
    return;
  }
  const std::int64_t nValue = MergeScore_3(nScore);
  // MergeScore_3 has already logged why the score does not fit.
  if (nValue < 0) return;
  eng::log::info("> Submit Score[{}] : {}", nRankNo, nScore);
  // The callback keeps the unpacked score, as that is the form myInfo holds.
  eng::Services::gameServices().ReportScore(
      rank->szId, nValue,
      [self = eng::Ref<gRankManager>(this), nRankNo, nScore](bool bSuccess, const std::string& strError) {
        if (gRankManager* manager = self.Get()) manager->OnScoreReported(nRankNo, nScore, bSuccess, strError);
      });
}

// The board is looked up again because InitRank may have rebuilt the table while the report was
// under way. Only a successful report changes the own score and makes the next IsNeedDownload ask
// for a reload.
void gRankManager::OnScoreReported(int nRankNo, std::int64_t nScore, bool bSuccess, const std::string& strError) {
  cRank* rank = FindRankMutable(nRankNo);
  if (!bSuccess) {
    eng::log::warn("> Submit Score Fail[{}, {}]\n{}", nRankNo, rank ? rank->szId : std::string(), strError);
    return;
  }
  if (rank) rank->myInfo.nScore = nScore;
  m_bSubmitBest = true;
}

void gRankManager::SubmitSpecialScore(std::int64_t nScore) {
  const int nRankNo = SpecialRankNo();
  SubmitScore(nRankNo, nScore);
  eng::log::warn("> Submit Special Score[{}] : {}", nRankNo, nScore);
  // The local top entry takes the new score without waiting for the report. With rank 1 not
  // loaded, GetTopScore answers 0 and there is no entry to change.
  if (nScore > GetTopScore()) {
    if (cRank* rank = FindRankMutable(nRankNo)) {
      if (auto top = rank->Ranks.find(1); top != rank->Ranks.end()) top->second.nScore = nScore;
    }
  }
  m_bSubmitBest = true;
}

std::int64_t gRankManager::GetTopScore() const {
  const cRank* rank = FindRank(SpecialRankNo());
  if (!rank) return 0;
  auto top = rank->Ranks.find(1);
  return top == rank->Ranks.end() ? 0 : std::max<std::int64_t>(top->second.nScore, 0);
}

std::int64_t gRankManager::GetBestScore() const {
  const cRank* rank = FindRank(SpecialRankNo());
  return rank ? std::max<std::int64_t>(rank->myInfo.nScore, 0) : 0;
}

// Each type except Distance has its own mark for a missing score, shown as dashes, so the same
// number can read differently by type.
std::string gRankManager::GetScoreString(std::int64_t nScore, RankType eRankType) {
  switch (eRankType) {
    // The mark here is 99999, so a point score of 0 shows as 0.00, while Percent shows a dash for
    // it.
    case RankType::Point:
      return nScore == INIT_RANK_TIME ? "-" : PointText(nScore);
    case RankType::Star:
      if (nScore == INIT_RANK_STAR) return " -    -    - ";
      return fmt::format("{:>2}   {:>2}   {:>2}", StarField(nScore, 32), StarField(nScore, 24), StarField(nScore, 16));
    case RankType::Distance:
      return std::to_string(nScore);
    case RankType::Score:
      if (nScore == INIT_RANK_SCORE_LOST || nScore == INIT_RANK_SCORE) return "-";
      return eng::FormatNumber(nScore, "N0");
    case RankType::Korvex:
      if (nScore == INIT_RANK_SCORE_LOST) return "-";
      // The low four bits are the second figure and the rest the first: 165 shows as 10 and 5.
      return fmt::format("{:>3}    {:>2}", nScore >> 4, nScore & 0xF);
    case RankType::Percent:
      return nScore == INIT_RANK_SCORE ? "-" : PointText(nScore);
  }
  // Reached only with a value outside the enum, as every case above returns.
  return std::to_string(nScore);
}

std::int64_t gRankManager::MergeScore(int /*nRankNo*/, std::int64_t nScore) { return MergeScore_3(nScore); }

std::int64_t gRankManager::MergeScore_3(std::int64_t nScore) {
  if (std::optional<std::int64_t> value = score_codec::Pack(nScore, PlayerCountry())) return *value;
  eng::log::warn("# score {} is too large to send to a leaderboard", nScore);
  return -1;
}

void gRankManager::SplitScore(int /*nRankNo*/, std::int64_t nValue, std::string& strCountry, std::int64_t& nScore) {
  SplitScore_3(nValue, strCountry, nScore);
}

bool gRankManager::SplitScore_3(std::int64_t nValue, std::string& strCountry, std::int64_t& nScore) {
  std::optional<score_codec::Unpacked> unpacked = score_codec::Unpack(nValue);
  if (!unpacked) {
    eng::log::warn("> SplitScore Invalid CountryNo : {}", nValue);
    return false;
  }
  nScore = unpacked->nScore;
  strCountry = std::move(unpacked->strCountry);
  return true;
}

ENG_REGISTER_COMPONENT(gRankManager);

}  // namespace tav
