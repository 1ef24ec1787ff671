#pragma once
// A stage's wind. The world does not blow it onto bodies by itself: the game reads its main
// strength and gives it to whatever the wind should push (a ConstantForce2D on each arrow).
#include "platform/core/component.h"
#include "platform/core/fields.h"

namespace eng {

class WindZone : public Component {
  ENG_COMPONENT(WindZone)

 public:
  template <class V>
  void Fields(V& v) {
    v("windMain", m_windMain);
  }
  /// Newtons along world x; negative blows left.
  [[nodiscard]] float windMain() const { return m_windMain; }
  void windMain(float strength) { m_windMain = strength; }

 private:
  float m_windMain = 0;
};

}  // namespace eng
