#pragma once
// A button that opens the level leaderboard's rank panel, for players signed in to the game
// services; others are told on the status bar that they need to sign in first.
#include "platform/core/component.h"
#include "platform/core/fields.h"

namespace tav {

class RankButton : public eng::Component {
  ENG_COMPONENT(RankButton)

 public:
  template <class V>
  void Fields(V& v) {
    v("m_RankPanel", m_RankPanel);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnClickRank", &RankButton::OnClickRank);
  }

  eng::ObjectRef m_RankPanel;  // carries a RankPanel

  void OnClickRank();
};

}  // namespace tav
