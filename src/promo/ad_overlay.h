#pragma once
// Draws what the house advertising network has on screen: the band banner along the bottom
// edge at the full interface width, the centre banner as a 300 × 250 rectangle in the middle,
// and a full-page picture or video over everything, closed by a tap (a video also shows its
// seconds left). It lives under the advert scheduler's object and follows the house screen
// every frame; an outside network that draws for itself simply leaves it empty.
#include <array>
#include <string>

#include "platform/core/game_object.h"
#include "platform/ui/event_system.h"

namespace eng {
class UILabel;
class UIPicture;
}  // namespace eng

namespace tav {

class AdOverlay : public eng::Component {
  ENG_COMPONENT(AdOverlay)

 public:
  // Drawn above every other interface panel.
  static constexpr int PANEL_DEPTH = 30000;
  static constexpr float CENTER_WIDTH = 300;
  static constexpr float CENTER_HEIGHT = 250;

  // Builds the overlay tree under `owner` (once).
  static AdOverlay* Attach(eng::GameObject* owner);

  void LateUpdate() override;

 private:
  struct cSlot {
    eng::ObjectRef obj;
    eng::UIPicture* picture = nullptr;
    std::string path;  // the file shown, so a picture is loaded once
  };
  enum Slot { Band, Center, Full, SlotCount };

  void Build();
  void ShowSlot(cSlot& slot, const std::string& path);

  std::array<cSlot, SlotCount> m_slots;
  eng::ObjectRef m_objCountdown;
  eng::UILabel* m_labelCountdown = nullptr;
};

// A tap on the full-page advert closes it, as the network's own close button would.
class AdFullPageTap : public eng::Component, public eng::PointerHandler {
  ENG_COMPONENT(AdFullPageTap)
 public:
  void OnPointerClick() override;
};

}  // namespace tav
