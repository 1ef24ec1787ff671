#pragma once
// The player's profile as the game sees it: level, gold, equipped bow, tickets with their refill
// clock, the game-services identity and the device's country and id. Persistent values live in
// the protected store (PrefsManager) and are read at the moment of use; this class adds the
// rules on top and the two class-wide events that screens listen to.
#include <cstdint>
#include <string>

#include "platform/core/event.h"
#include "platform/core/singleton.h"
#include "platform/device/clock.h"

namespace tav {

class DataManager : public eng::Singleton<DataManager> {
  ENG_COMPONENT(DataManager)

 public:
  // True when tickets rise from 0, false when they fall to 0.
  static inline eng::Event<bool> ActionUpdateTicket;
  // The signed gold change after every increase or spend through DataManager.
  static inline eng::Event<int> ActionUpdateGold;
  // After every ticket spent: the advert scheduler adds its special advert point here.
  static inline eng::Event<> ActionConsumeTicket;

  // The stored ticket count never rises above this by a refill, whatever MAX_TICKET holds.
  static constexpr int TICKET_CAP = 5;
  static constexpr int SPECIAL_OPEN_LEVEL = 20;

  int TICKET_REFILL_MINUTE = 10;
  int MAX_TICKET = 5;

  template <class V>
  void Fields(V& v) {
    v("TICKET_REFILL_MINUTE", TICKET_REFILL_MINUTE);
    v("MAX_TICKET", MAX_TICKET);
  }

  void Awake() override;
  void Start() override;

  [[nodiscard]] const std::string& SERVICE_USER_ID() const { return m_strServiceUserId; }
  void SERVICE_USER_ID(std::string strId) { m_strServiceUserId = std::move(strId); }
  [[nodiscard]] const std::string& COUNTRY_CODE() const { return m_strCountryCode; }
  void COUNTRY_CODE(std::string strCode) { m_strCountryCode = std::move(strCode); }
  [[nodiscard]] const std::string& USER_DEVICE_ID() const { return m_strDeviceId; }
  // The total level score last sent to the leaderboard this run; -1 until the first.
  [[nodiscard]] std::int64_t TOTAL_LEVEL_SCORE() const { return m_nTotalLevelScore; }
  void TOTAL_LEVEL_SCORE(std::int64_t nScore) { m_nTotalLevelScore = nScore; }
  [[nodiscard]] bool IS_TRAJECTORY_ON() const { return m_bTrajectoryOn; }
  void IS_TRAJECTORY_ON(bool bOn) { m_bTrajectoryOn = bOn; }

  [[nodiscard]] int LEVEL() const;
  void LEVEL(int nLevel);
  // Setting gold directly raises no event.
  [[nodiscard]] static int GOLD();
  static bool GOLD(int nGold);
  [[nodiscard]] int TICKET() const;
  // 1-based; stored as the number minus one.
  [[nodiscard]] int EQUIP_BOW() const;
  void EQUIP_BOW(int nBowNo);
  [[nodiscard]] std::string SERVICE_USER_NAME();
  void SERVICE_USER_NAME(const std::string& strName);
  // The special games are open.
  [[nodiscard]] static bool IS_SPECIAL_LEVEL();

  // Answers the new gold; no upper bound other than the int range.
  int IncreaseGold(int nGold);
  // Refuses with the status bar text "Not enough gold" when too little is held.
  bool ConsumeGold(int nGold);
  // Refuses with "Not enough Key" when no ticket is held.
  bool ConsumeTicket();
  void IncreaseTicket(int nAddTicket);
  // Performs any refill that is due and answers the seconds until the next ticket, or -1 when
  // the stock is full.
  int GetTicketTime2Refill();

  // The start of the running refill interval.
  [[nodiscard]] const eng::DateTime& LAST_REFILL() const { return m_tLastRefill; }

 private:
  void StoreRefillTime(const eng::DateTime& now);

  std::string m_strServiceUserId;
  std::string m_strCountryCode = "Empty";
  std::string m_strDeviceId;
  eng::DateTime m_tLastRefill;
  std::int64_t m_nTotalLevelScore = -1;
  bool m_bTrajectoryOn = false;
  std::string m_strUserName;
};

}  // namespace tav
