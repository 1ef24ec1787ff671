#pragma once
// The behaviour of the "UiGallery" demo scene: shows that the button's and the toggle's
// by-name actions arrive.
#include "platform/core/fields.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"

namespace eng {

class UiGalleryDemo : public Component {
  ENG_COMPONENT(UiGalleryDemo)
 public:
  Ref<UILabel> labelClicks;
  Ref<UILabel> labelMusic;
  Ref<UIToggle> tgMusic;

  template <class V>
  void Fields(V& v) {
    v("labelClicks", labelClicks);
    v("labelMusic", labelMusic);
    v("tgMusic", tgMusic);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnClickButton", &UiGalleryDemo::OnClickButton);
    m("OnChangeMusic", &UiGalleryDemo::OnChangeMusic);
  }

  void OnClickButton();
  void OnChangeMusic();
  [[nodiscard]] int clicks() const { return m_nClicks; }

 private:
  int m_nClicks = 0;
};

}  // namespace eng
