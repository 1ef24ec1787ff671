#pragma once
// The gold counter: the gold held, and a short effect for each gain or spend, driven by
// DataManager::ActionUpdateGold.
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/fields.h"
#include "platform/ui/label.h"

namespace tav {

class Coin : public eng::Component {
  ENG_COMPONENT(Coin)

 public:
  eng::Ref<eng::UILabel> labelMyGold;
  eng::ObjectRef transIcon;
  // Plays its effect each time it is switched on.
  eng::ObjectRef objGainDirect;
  eng::Ref<eng::UILabel> labelGainGold;
  eng::Ref<eng::UILabel> labelConsumeGold;

  template <class V>
  void Fields(V& v) {
    v("labelMyGold", labelMyGold);
    v("transIcon", transIcon);
    v("objGainDirect", objGainDirect);
    v("labelGainGold", labelGainGold);
    v("labelConsumeGold", labelConsumeGold);
  }

  void Awake() override;
  void OnDestroy() override;

  void UpdateGold();
  void IncreaseGold(int nGold);
  // nGold <= 0: the signed change.
  void DecreaseGold(int nGold);
  void OnActionUpdateGold(int nGold);

  // Where the icon goes, left of the gold label, outside the lobbies.
  [[nodiscard]] static float IconX(float labelX, float printedWidth);

 private:
  eng::EventSubscription m_goldSubscription;
};

}  // namespace tav
