/*
 * Handles taps on the bow slots and fills in what the slots show. A tap is resolved from the
 * touched object up to its slot, whose name yields the bow number used for the tables and the
 * owned-bow store. Equipping takes effect at once, while buying passes through a confirmation box
 * that calls back with the same number. Slots keep only that number and reread the rest on each
 * reset.
 */
#include "lobby/inven_panel.h"

#include <charconv>

#include "base/notice.h"
#include "content/table_manager.h"
#include "data/data_manager.h"
#include "data/prefs_manager.h"
#include "frame/msg_box.h"
#include "lobby/lobby_manager.h"
#include "lobby/numbered.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"
#include "platform/device/number_format.h"
#include "promo/analytics_helper.h"

namespace tav {

namespace {

void SetActive(const eng::ObjectRef& ref, bool on) {
  if (eng::GameObject* go = ref.Get()) go->SetActive(on);
}

void SetText(const eng::Ref<eng::UILabel>& ref, std::string text) {
  if (eng::UILabel* label = ref.Get()) label->text(std::move(text));
}

}  // namespace

void InvenPanel::OnClickClose() { gameObject()->SetActive(false); }

void InvenPanel::OnClickBow() {
  // Hits with other tags are passed over, and the loop does not stop at the first match. The climb
  // differs by tag: one parent up from the picture's touch area, two from the buy control's.
  for (const eng::UIHit& hit : HitsUnderPointer()) {
    eng::GameObject* go = hit.gameObject;
    if (!go) continue;
    if (go->CompareTag("UI_DragBtn")) {
      if (const eng::GameObject* slot = Ancestor(go, 1)) EquipBow(slot->name());
    } else if (go->CompareTag("UI_DragBtn2")) {
      if (const eng::GameObject* slot = Ancestor(go, 2)) BuyBow(slot->name());
    }
  }
}

void InvenPanel::EquipBow(const std::string& strName) {
  const int n = NumberAfterUnderscore(strName);
  if (!PrefsManager::IsHaveBow(n)) return;
  // Store first: the lobby picture and the slots' equipped marks are both redrawn from the stored
  // number, so refreshing earlier would show the old bow.
  DataManager::instance()->EQUIP_BOW(n);
  if (LobbyManager* lobby = LobbyManager::existing()) lobby->UpdateBow(n);
  UpdateInven();
}

std::string InvenPanel::BuyQuestion(int nPrice) {
  return "Do you buy a new bow\nin " + eng::FormatNumber(nPrice, "N0") + " gold?";
}

void InvenPanel::BuyBow(const std::string& strName) {
  const int n = NumberAfterUnderscore(strName);
  if (PrefsManager::IsHaveBow(n)) return;
  const int price = TableManager::instance()->GetTbBowPrice(n);
  // Gold equal to the price is enough: 1500 gold buys a 1500 bow, 1499 does not.
  if (DataManager::GOLD() < price) {
    Notice::ShowStatusBar("Not enough gold", 3);
    return;
  }
  MsgBox::instance()->ShowMsgBox(BuyQuestion(price), MsgType::MB_OK_CANCEL, gameObject(), "OnMsgOkBuyBow", n);
}

void InvenPanel::OnMsgOkBuyBow(int nIndex) {
  const int price = TableManager::instance()->GetTbBowPrice(nIndex);
  // The gold is taken only here, after the OK, and the bow is granted only if that succeeds; the
  // earlier balance check merely decides whether to ask.
  if (!DataManager::instance()->ConsumeGold(price)) return;
  PrefsManager::SetHaveBow(nIndex);
  AnalyticsHelper::ByuBow(nIndex);
  Notice::ShowStatusBar("You have purchased a new bow in " + std::to_string(price) + " gold.", 3);
}

void InvenPanel::UpdateInven() {
  eng::GameObject* grid = transGrid.Get();
  if (!grid) return;
  for (eng::Transform* child : grid->transform().children()) {
    // Inactive slots can be skipped because they reset themselves when enabled.
    if (!child->gameObject()->activeInHierarchy()) continue;
    if (InvenBowSlot* slot = child->gameObject()->GetComponent<InvenBowSlot>()) slot->Reset();
  }
}

void InvenBowSlot::Awake() {
  // Must be set before the first reset, which looks up everything by this number; "Bow_3" gives 3.
  nIndex = NumberAfterUnderscore(gameObject()->name());
  // A slot whose bow is not on sale (or not in the table) stays hidden for good.
  if (!TableManager::instance()->GetTbBowIsSell(nIndex)) gameObject()->SetActive(false);
}

void InvenBowSlot::OnEnable() { Reset(); }

std::string InvenBowSlot::CoolTimeText(float fSeconds) {
  char buf[32];
  // Without a format or precision, to_chars writes the shortest round-trip form, so 1.5 gives
  // "1.5" and 2.0 gives "2". It adds no terminating zero, hence the string is built from the
  // range.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, fSeconds);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

void InvenBowSlot::Reset() {
  const TableManager* tables = TableManager::instance();
  SetText(labelName, tables->GetTbBowName(nIndex));
  if (eng::UISprite* bow = renderBow.Get()) {
    const std::string image = tables->GetTbBowImage(nIndex);
    // With no image name in the table, the sprite keeps the picture it already has.
    if (!image.empty()) bow->spriteName(image);
  }
  SetText(labelForce, "Force : " + eng::FormatNumber(tables->GetTbBowForce(nIndex), "N0"));
  SetText(labelCoolTime, "Reload : " + CoolTimeText(tables->GetTbBowCoolTime(nIndex)));
  SetText(labelPrice, eng::FormatNumber(tables->GetTbBowPrice(nIndex), "N0"));
  SetActive(objOwner, PrefsManager::IsHaveBow(nIndex));
  SetActive(objEquip, nIndex == DataManager::instance()->EQUIP_BOW());
}

ENG_REGISTER_COMPONENT(InvenPanel);
ENG_REGISTER_COMPONENT(InvenBowSlot);

}  // namespace tav
