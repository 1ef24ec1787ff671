#pragma once
// The bow inventory over the lobby: a slot per bow on sale with its name, picture, force,
// reload time and price, and marks for owned and equipped. A tap on a slot's bow picture equips
// an owned bow; a tap on its buy control asks to buy it for gold.
//
// Slot objects are named with a prefix, "_" and the bow number ("Bow_3"). The picture's touch
// area is a child of the slot tagged "UI_DragBtn"; the buy control's is a grandchild tagged
// "UI_DragBtn2".
#include <string>

#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/ui/label.h"
#include "platform/ui/sprite.h"

namespace tav {

class InvenPanel : public eng::Component {
  ENG_COMPONENT(InvenPanel)

 public:
  eng::ObjectRef objLeftBtn;   // scene data only
  eng::ObjectRef objRightBtn;  // scene data only
  eng::ObjectRef transGrid;    // holds the slot objects as its children

  template <class V>
  void Fields(V& v) {
    v("objLeftBtn", objLeftBtn);
    v("objRightBtn", objRightBtn);
    v("transGrid", transGrid);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnClickClose", &InvenPanel::OnClickClose);
    m("OnClickBow", &InvenPanel::OnClickBow);
    m("OnMsgOkBuyBow", &InvenPanel::OnMsgOkBuyBow);
  }

  void OnClickClose();
  // The slots' tap handler: equips or buys what lies under the pointer, in hit order.
  void OnClickBow();
  // strName: a slot object's name.
  void EquipBow(const std::string& strName);
  void BuyBow(const std::string& strName);
  // The confirmation box's OK, with the bow number.
  void OnMsgOkBuyBow(int nIndex);
  // Refreshes every visible slot.
  void UpdateInven();

  // "Do you buy a new bow\nin 1,500 gold?"
  [[nodiscard]] static std::string BuyQuestion(int nPrice);
};

class InvenBowSlot : public eng::Component {
  ENG_COMPONENT(InvenBowSlot)

 public:
  eng::Ref<eng::UILabel> labelName;
  eng::Ref<eng::UILabel> labelForce;
  eng::Ref<eng::UILabel> labelCoolTime;
  eng::Ref<eng::UILabel> labelPrice;
  eng::ObjectRef objPrice;
  eng::Ref<eng::UISprite> renderBow;
  eng::ObjectRef objOwner;
  eng::ObjectRef objEquip;
  int nIndex = 0;

  template <class V>
  void Fields(V& v) {
    v("labelName", labelName);
    v("labelForce", labelForce);
    v("labelCoolTime", labelCoolTime);
    v("labelPrice", labelPrice);
    v("objPrice", objPrice);
    v("renderBow", renderBow);
    v("objOwner", objOwner);
    v("objEquip", objEquip);
  }

  void Awake() override;
  void OnEnable() override;
  void Reset();

  // "0.8" for 800 ms: the shortest text that reads back as the same number.
  [[nodiscard]] static std::string CoolTimeText(float fSeconds);
};

}  // namespace tav
