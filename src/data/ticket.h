#pragma once
// The ticket counter with the countdown to the next ticket. Once a second of game time while
// enabled it asks DataManager, which performs any refill that is due; the first tick that finds
// it disabled ends the countdown for good.
#include <string>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/routine.h"
#include "platform/ui/label.h"

namespace tav {

class Ticket : public eng::Component {
  ENG_COMPONENT(Ticket)

 public:
  eng::Ref<eng::UILabel> labeRemainTime;
  eng::Ref<eng::UILabel> labeKeyCount;

  template <class V>
  void Fields(V& v) {
    v("labeRemainTime", labeRemainTime);
    v("labeKeyCount", labeKeyCount);
  }

  void Start() override;

  // "max" for -1, else minutes and seconds: 599 gives "09:59".
  [[nodiscard]] static std::string RemainTimeText(int nSeconds);

 private:
  eng::Task coUpdateTicket();
  void Tick();
};

}  // namespace tav
