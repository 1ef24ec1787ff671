#pragma once

// Rows of the content tables. Fields keep their table order; a new row holds zeros, which is
// also what an absent attribute reads as.

#include <array>
#include <string>

namespace tav {

struct tbBow {
  int nId = 0;          // bow number, 1-based; the key ("nID")
  std::string strName;  // shown in the inventory ("szName")
  int nPrice = 0;       // gold ("nPrice")
  int nForce = 0;       // arrow force per unit of draw ("nForce")
  int nCoolTime = 0;    // reload time in milliseconds ("nCoolTime")
  int nImageNo = 0;     // picture number, see BowPicturePath ("nImageNo")
  bool bSell = false;   // offered in the shop ("bSell", integer, non-zero = true)
  int nId_New = 0;      // kept as read ("nID_New")
};

struct tbBonusStage {
  int nStageNo = 0;                // bonus stage number, 1-based; the key ("nStageNo")
  int nBombCnt = 0;                // bombs in the stream ("nBomb")
  std::array<int, 3> nFruitCnt{};  // water melons, strawberries, cherries ("nFruit1".."3")
  float fInterval = 0.0f;          // seconds between volleys ("fInterval")
  int nFireMin = 0;                // fewest objects per volley, included ("nFireMin")
  int nFireMax = 0;                // most objects per volley, included ("nFireMax")
};

struct tbSpecialStage {
  int Id = 0;          // 0 … 2, the special lobby's button order; the key
  std::string szName;  // shown name of the stage
  int eNo = 0;         // the stage as a GameSettings::eSpecial value (11, 12, 21, 31)
};

}  // namespace tav
