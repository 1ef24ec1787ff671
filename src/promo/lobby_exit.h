#pragma once
// The way out of a lobby: when the lobby starts it shows the promotion panels, and the Back key
// closes the first open panel of the list or, with none open, starts the exit flow.
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"

namespace tav {

class LobbyExit : public eng::Component {
  ENG_COMPONENT(LobbyExit)

 public:
  template <class V>
  void Fields(V& v) {
    v("bSpecial", bSpecial);
    v("objPanels", objPanels);
  }

  bool bSpecial = false;                  // the special lobby (its stage is stored without the offset)
  std::vector<eng::ObjectRef> objPanels;  // closed by "OnClickClose", first visible first

  void Start() override;
  void Update() override;
};

}  // namespace tav
