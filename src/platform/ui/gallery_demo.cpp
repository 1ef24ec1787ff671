/*
 * Counts button clicks and mirrors the toggle's value in two labels, each updated only if its
 * reference resolves; a missing toggle reads as off.
 */
#include "platform/ui/gallery_demo.h"

#include <fmt/format.h>

#include "platform/core/component_registry.h"

namespace eng {

void UiGalleryDemo::OnClickButton() {
  ++m_nClicks;
  if (UILabel* l = labelClicks.Get()) l->text(fmt::format("Clicks: {}", m_nClicks));
}

void UiGalleryDemo::OnChangeMusic() {
  UIToggle* t = tgMusic.Get();
  if (UILabel* l = labelMusic.Get()) l->text(t && t->value() ? "Music on" : "Music off");
}

ENG_REGISTER_COMPONENT(UiGalleryDemo);

}  // namespace eng
