/*
 * Mirrors the house advert screen into three picture slots and a countdown label. Attach builds
 * the tree under the owner once, with everything inactive; from then on LateUpdate reads the list
 * of pictures each frame and ShowSlot shows, reloads or hides each slot to match. A tap travels
 * the other way: it asks the house screen to close, and the slot disappears when the list no
 * longer holds the picture.
 */
#include "promo/ad_overlay.h"

#include <cmath>

#include "base/define.h"
#include "platform/core/component_registry.h"
#include "platform/core/layers.h"
#include "platform/services/services.h"
#include "platform/ui/label.h"
#include "platform/ui/sprite.h"
#include "platform/ui/touch.h"
#include "platform/ui/widget.h"

namespace tav {
namespace {

// Positions are measured from the screen centre, so the edges lie at plus and minus this value.
constexpr float kHalfHeight = Define::SCREEN_HEIGHT / 2;

eng::GameObject* Child(eng::GameObject* parent, const char* name) {
  eng::GameObject* go = eng::GameObject::Create(name);
  go->transform().SetParent(&parent->transform(), false);
  // A negative index means there is no such layer, and the object then keeps the one it has.
  if (const int ui = eng::Layers::NameToLayer("UI"); ui >= 0) go->layer(ui);
  return go;
}

}  // namespace

ENG_REGISTER_COMPONENT(AdOverlay);
ENG_REGISTER_COMPONENT(AdFullPageTap);

// Looks for an earlier overlay by child name, so a second call returns the same one. Build is
// called only from here; a component added another way would have no slots to fill.
AdOverlay* AdOverlay::Attach(eng::GameObject* owner) {
  if (eng::Transform* existing = owner->transform().Find("AdOverlay"))
    if (auto* overlay = existing->gameObject()->GetComponent<AdOverlay>()) return overlay;
  eng::GameObject* root = Child(owner, "AdOverlay");
  root->AddComponent<eng::UIRoot>()->ownInput = true;
  root->AddComponent<eng::UIPanel>()->depth = PANEL_DEPTH;
  auto* overlay = root->AddComponent<AdOverlay>();
  overlay->Build();
  return overlay;
}

void AdOverlay::Build() {
  eng::GameObject* root = gameObject();
  // The order must match the Slot enum, as the index also sets the depth: Full covers Center,
  // which covers Band.
  const char* names[SlotCount] = {"Band", "Center", "Full"};
  for (int i = 0; i < SlotCount; ++i) {
    eng::GameObject* go = Child(root, names[i]);
    m_slots[i].obj = eng::ObjectRef(go);
    m_slots[i].picture = go->AddComponent<eng::UIPicture>();
    m_slots[i].picture->depth = i;
    go->SetActive(false);
  }
  // The band hangs from the bottom edge; its height follows the picture (set when shown).
  m_slots[Band].picture->pivot({0.5f, 0.0f});
  m_slots[Band].obj.Get()->transform().localPosition({0, -kHalfHeight});
  m_slots[Center].picture->size({CENTER_WIDTH, CENTER_HEIGHT});
  m_slots[Full].picture->size({Define::SCREEN_WIDTH, Define::SCREEN_HEIGHT});
  // Only the full-page slot takes taps; the two banners have no touch area.
  m_slots[Full].obj.Get()->AddComponent<eng::UITouchArea>();
  m_slots[Full].obj.Get()->AddComponent<AdFullPageTap>();

  eng::GameObject* countdown = Child(root, "Countdown");
  m_objCountdown = eng::ObjectRef(countdown);
  m_labelCountdown = countdown->AddComponent<eng::UILabel>();
  // One above the highest slot, so the seconds stay readable over a video.
  m_labelCountdown->depth = SlotCount;
  m_labelCountdown->pivot({1.0f, 1.0f});
  m_labelCountdown->fontSize(32);
  countdown->transform().localPosition({Define::SCREEN_WIDTH / 2 - 24, kHalfHeight - 24});
  countdown->SetActive(false);
}

void AdOverlay::ShowSlot(cSlot& slot, const std::string& path) {
  eng::GameObject* go = slot.obj.Get();
  if (!go) return;
  if (path.empty()) {
    // The path is kept while hidden, so the same picture can return without being loaded again.
    go->SetActive(false);
    return;
  }
  if (path != slot.path) {
    // Stored before loading, so a file that fails is cleared once and not tried again every frame.
    slot.path = path;
    if (!slot.picture->Load(path)) slot.picture->Clear();
    if (&slot == &m_slots[Band]) {
      const eng::Vec2 natural = slot.picture->naturalSize();
      // Keeps the picture's proportions at full width: a 320 × 50 picture gets a height of 50/320
      // of the screen width. No width gives height 0 instead of a division by zero.
      const float height = natural.x > 0 ? Define::SCREEN_WIDTH * natural.y / natural.x : 0;
      slot.picture->size({Define::SCREEN_WIDTH, height});
    }
  }
  go->SetActive(true);
}

void AdOverlay::LateUpdate() {
  // Paths start empty each frame, so a placement missing from the list hides its slot.
  std::array<std::string, SlotCount> paths;
  float secondsLeft = 0;
  bool video = false;
  for (const eng::HouseAdPicture& p : eng::Services::houseAdScreen().Pictures()) {
    switch (p.placement) {
      case eng::HouseAdPlacement::BannerBottom:
        paths[Band] = p.picture.string();
        break;
      case eng::HouseAdPlacement::BannerCenter:
        paths[Center] = p.picture.string();
        break;
      case eng::HouseAdPlacement::FullPage:
        paths[Full] = p.picture.string();
        break;
      case eng::HouseAdPlacement::Video:
        // Videos share the slot of full-page pictures; if both are listed, the later entry wins.
        paths[Full] = p.picture.string();
        secondsLeft = p.secondsLeft;
        video = true;
        break;
    }
  }
  for (int i = 0; i < SlotCount; ++i) ShowSlot(m_slots[i], paths[i]);
  if (eng::GameObject* countdown = m_objCountdown.Get()) {
    countdown->SetActive(video);
    // Rounded up, so 4.2 seconds reads 5 and the label reaches 0 only when no time is left.
    if (video) m_labelCountdown->text(std::to_string(static_cast<int>(std::ceil(secondsLeft))));
  }
}

void AdFullPageTap::OnPointerClick() { eng::Services::houseAdScreen().Close(); }

}  // namespace tav
