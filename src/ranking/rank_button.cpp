/*
 * Opens the rank panel on the level board once the game services are connected; otherwise only a
 * notice is shown.
 */
#include "ranking/rank_button.h"

#include "frame/notice.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "ranking/game_service_manager.h"
#include "ranking/rank_panel.h"

namespace tav {

void RankButton::OnClickRank() {
  const GameServiceManager* services = GameServiceManager::existing();
  if (!services || !services->IS_CONNECTED()) {
    Notice::ShowStatusBar("Please use after google login.", 3.0f);
    return;
  }
  eng::GameObject* go = m_RankPanel.Get();
  RankPanel* panel = go ? go->GetComponent<RankPanel>() : nullptr;
  ENG_FAIL_COND_MSG(!panel, "rank button without a rank panel");
  go->SetActive(true);
  // Board 1 is the level board; the forced refresh reloads its top page, and the last false keeps
  // the panel's own score type.
  panel->View(1, true, false);
}

ENG_REGISTER_COMPONENT(RankButton);

}  // namespace tav
