#pragma once
// The app-wide leaderboard manager: a local copy of each online leaderboard the game uses,
// pages of entries loaded from the game-services client, score reports, and the display text of
// a score. The table of leaderboards exists from the first successful sign-in
// (GameServiceManager) on; before that the top and best score queries answer 0 and nothing is
// reported.
//
// Load status: None -> Request (ReqRanking) -> Loaded (the page arrived) -> None (set back by the
// rank view once it took the page). A page that never arrives, arrives without a list, or whose
// leaderboard handle could not be made leaves Request until the rank view sets it back.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/core/singleton.h"

namespace eng {
class Leaderboard;
struct ScorePage;
}  // namespace eng

namespace tav {

// How a leaderboard's scores are shown.
enum class RankType { Point = 0, Star = 1, Distance = 2, Score = 3, Korvex = 4, Percent = 5 };

// One leaderboard entry.
struct cUser {
  std::int32_t nRank = 0;  // 1-based; 0 or less: no rank
  std::string strName;
  std::int64_t nScore = 0;  // unpacked
  std::string strCountry;   // two capital letters
  std::string strPlayerId;  // kept empty
};

class gRankManager : public eng::Singleton<gRankManager> {
  ENG_COMPONENT(gRankManager)

 public:
  enum class eLoadStatus { None = 0, Request = 1, Loaded = 2 };

  // The local copy of one leaderboard.
  struct cRank {
    std::string szId;  // the global id at the game services
    RankType eType = RankType::Score;
    std::int64_t nInitValue = 0;  // marks a missing score
    cUser myInfo;
    std::map<std::int32_t, cUser> Ranks;  // by rank
    bool bMaxDowned = false;              // the last page was short: there is nothing after it
  };

  static constexpr int LOAD_COUNT_AT_BASE = 10;  // per page on a mobile data network
  static constexpr int LOAD_COUNT_AT_WIFI = 25;
  static constexpr std::int64_t INIT_RANK_TIME = 99999;
  static constexpr std::int64_t INIT_RANK_SCORE = 0;
  static constexpr std::int64_t INIT_RANK_SCORE_LOST = 999999999;
  static constexpr std::int64_t INIT_RANK_STAR = 0;
  static constexpr std::int64_t INIT_RANK_DISTANCE = 0;

  gRankManager();
  ~gRankManager() override;

  // Builds the leaderboard table afresh (ids from the "leaderboards" configuration section) with
  // the player's name in each own entry, and sets the load status to None.
  void InitRank();

  // For a number without leaderboard: an empty entry, an empty map, Score.
  [[nodiscard]] const cUser& MY_RANK(int nRankNo) const;
  [[nodiscard]] const std::map<std::int32_t, cUser>& RANKS(int nRankNo) const;
  [[nodiscard]] RankType GET_TYPE(int nRankNo) const;
  void ClearMyRank(int nRankNo);
  [[nodiscard]] bool IsEmptyRanks(int nRankNo) const;
  // Of the leaderboard of the current request, whatever nMaxRank says.
  [[nodiscard]] bool IsMaxDowned(int nMaxRank) const;
  // True when a score was submitted since the last call or nothing is loaded; clears the first.
  [[nodiscard]] bool IsNeedDownload(int nRankNo);
  // Null before InitRank or for a number without leaderboard.
  [[nodiscard]] const cRank* FindRank(int nRankNo) const;

  // Starts loading the top page (nStartRank 0) or the page after the last one loaded from this
  // leaderboard; a start before what was read, or past a gap, loads the page after rank
  // nStartRank, where the provider can serve it. False while a request is outstanding, or when the client cannot make
  // the leaderboard handle (the status then stays Request).
  bool ReqRanking(int nRankNo, int nStartRank);
  // Whether the leaderboard's provider serves pages from any rank, so that ranks before the
  // lowest loaded one can be loaded; forward-only providers answer false. False before the
  // leaderboard's first request.
  [[nodiscard]] bool CanLoadFrom(int nRankNo) const;

  // Reports the packed score. Nothing is reported when the game services are not connected, the
  // score is negative or does not fit, in the admin view, or for a number without leaderboard.
  void SubmitScore(int nRankNo, std::int64_t nScore);
  // To the leaderboard of GameSettings::SPECIAL_eNO; a new top score shows at once.
  void SubmitSpecialScore(std::int64_t nScore);
  // Of the leaderboard of GameSettings::SPECIAL_eNO, at least 0; 0 when nothing is known.
  [[nodiscard]] std::int64_t GetTopScore() const;
  [[nodiscard]] std::int64_t GetBestScore() const;

  [[nodiscard]] static std::string GetScoreString(std::int64_t nScore, RankType eRankType);

  // Packing with the player's country (DataManager::COUNTRY_CODE); the number plays no part.
  // A score that does not fit answers -1, which no report accepts.
  [[nodiscard]] static std::int64_t MergeScore(int nRankNo, std::int64_t nScore);
  [[nodiscard]] static std::int64_t MergeScore_3(std::int64_t nScore);
  // A negative value is refused with a warning and leaves both outputs as they were.
  static void SplitScore(int nRankNo, std::int64_t nValue, std::string& strCountry, std::int64_t& nScore);
  static bool SplitScore_3(std::int64_t nValue, std::string& strCountry, std::int64_t& nScore);

  [[nodiscard]] eLoadStatus eLOADED_STATUS() const { return m_eLoadStatus; }
  void eLOADED_STATUS(eLoadStatus eStatus) { m_eLoadStatus = eStatus; }
  [[nodiscard]] bool SUBMIT_BEST() const { return m_bSubmitBest; }
  // The page size of the current request, reduced to the entries that arrived.
  [[nodiscard]] int GetLoadCount() const { return m_nLoadCount; }
  [[nodiscard]] bool HasLeaderboards() const { return !m_RankLBs.empty(); }

 private:
  cRank* FindRankMutable(int nRankNo);
  void OnPageLoaded(std::uint64_t nRequest, const eng::ScorePage& page);
  void UpdateMyRank(int nRankNo, cRank& rank, const eng::ScorePage& page);
  void OnScoreReported(int nRankNo, std::int64_t nScore, bool bSuccess, const std::string& strError);

  eLoadStatus m_eLoadStatus = eLoadStatus::None;
  std::map<int, cRank> m_RankLBs;
  int m_nLoadCount = LOAD_COUNT_AT_BASE;
  int m_nRankNo = 0;
  int m_nStartRank = 0;
  bool m_bSubmitBest = false;
  // A page continues where its handle stopped, so each leaderboard keeps the handle of its last
  // request; a top-page request starts a new one.
  std::map<int, std::unique_ptr<eng::Leaderboard>> m_Handles;
  // The last rank each handle has read: a start elsewhere asks the provider for a page there.
  std::map<int, std::int32_t> m_HandleRead;
  // Pages of an abandoned request must not land in a later one.
  std::uint64_t m_nRequestSerial = 0;
};

}  // namespace tav
