#pragma once
// A button action that changes scene, optionally choosing the level stage first. Stand-in
// scenes use it until their real controllers exist.
#include <string>

#include "platform/core/component.h"

namespace tav {

class SceneLink : public eng::Component {
  ENG_COMPONENT(SceneLink)

 public:
  std::string m_strScene;
  int m_nStageNo = 0;  // 0: leave the stage to play as it is

  template <class V>
  void Fields(V& v) {
    v("m_strScene", m_strScene);
    v("m_nStageNo", m_nStageNo);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnClickGo", &SceneLink::OnClickGo);
  }

  void OnClickGo();
};

}  // namespace tav
