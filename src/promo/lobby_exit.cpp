/*
 * Passes both lobby events on to CommonManager, while an open panel uses up the Back key before
 * any exit is asked for.
 */
#include "promo/lobby_exit.h"

#include "frame/common_manager.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/input/input.h"

namespace tav {

void LobbyExit::Start() { CommonManager::instance()->ShowRemotePanel(); }

void LobbyExit::Update() {
  if (!eng::Input::GetKeyUp(eng::KeyCode::Back)) return;
  // List order decides which panel closes; an entry that resolves to null is passed over.
  for (const eng::ObjectRef& ref : objPanels) {
    eng::GameObject* go = ref.Get();
    if (go && go->activeInHierarchy()) {
      go->SendMessage("OnClickClose");
      return;
    }
  }
  CommonManager::instance()->tryExit_Tavrin(bSpecial);
}

ENG_REGISTER_COMPONENT(LobbyExit);

}  // namespace tav
