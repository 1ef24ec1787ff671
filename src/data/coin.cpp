/*
 * Shows the stored gold in a label and sets up an effect when it changes. Awake draws the first
 * amount and subscribes to the gold event; OnActionUpdateGold then picks IncreaseGold or
 * DecreaseGold by sign, and both finish by reading the label's amount afresh from DataManager.
 */
#include "data/coin.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "data/data_manager.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/scene.h"
#include "platform/device/number_format.h"

namespace tav {
namespace {

constexpr float kMinLabelWidth = 50.0f;
constexpr float kIconGap = 25.0f;

void SetActive(eng::GameObject* go, bool on) {
  if (go) go->SetActive(on);
}

void SetText(const eng::Ref<eng::UILabel>& label, std::string text) {
  if (eng::UILabel* l = label.Get()) l->text(std::move(text));
}

bool InLobbyScene() {
  const eng::Scene* scene = eng::SceneManager::GetActiveScene();
  return scene && (scene->name() == "Lobby" || scene->name() == "Special");
}

}  // namespace

void Coin::Awake() {
  UpdateGold();
  m_goldSubscription =
      eng::EventSubscription(DataManager::ActionUpdateGold,
                             DataManager::ActionUpdateGold.Subscribe([this](int nGold) { OnActionUpdateGold(nGold); }));
}

// The subscribed handler holds `this`, so it must not stay subscribed once the component is gone.
void Coin::OnDestroy() { m_goldSubscription.Reset(); }

// Drops the fraction of the width and counts at least 50: with labelX 300, a width of 80.7 gives
// 300 - 80 - 25 = 195, and a width of 30 gives 225.
float Coin::IconX(float labelX, float printedWidth) {
  return labelX - std::max(std::trunc(printedWidth), kMinLabelWidth) - kIconGap;
}

void Coin::UpdateGold() {
  eng::UILabel* label = labelMyGold.Get();
  if (!label) return;
  label->text(eng::FormatNumber(DataManager::GOLD(), "N0"));
  eng::GameObject* icon = transIcon.Get();
  if (!icon || InLobbyScene()) return;
  eng::Vec2 pos = icon->transform().localPosition();
  // Measured after the new text is set, as the icon follows its printed width.
  pos.x = IconX(label->transform().localPosition().x, label->printedSize().x);
  icon->transform().localPosition(pos);
}

void Coin::OnActionUpdateGold(int nGold) {
  if (nGold > 0) {
    IncreaseGold(nGold);
  } else {
    DecreaseGold(nGold);
  }
}

void Coin::IncreaseGold(int nGold) {
  SetActive(objGainDirect.Get(), false);
  if (eng::UILabel* consume = labelConsumeGold.Get()) SetActive(consume->gameObject(), false);
  SetText(labelGainGold, fmt::format("+{}", eng::FormatNumber(nGold, "N0")));
  // Switching it on again restarts its effect.
  SetActive(objGainDirect.Get(), true);
  UpdateGold();
}

void Coin::DecreaseGold(int nGold) {
  SetActive(objGainDirect.Get(), false);
  if (eng::UILabel* consume = labelConsumeGold.Get()) SetActive(consume->gameObject(), true);
  // Widened to 64 bits first, because the smallest int has no positive counterpart in int.
  SetText(labelConsumeGold, fmt::format("-{}", eng::FormatNumber(std::abs(static_cast<std::int64_t>(nGold)), "N0")));
  UpdateGold();
}

ENG_REGISTER_COMPONENT(Coin);

}  // namespace tav
