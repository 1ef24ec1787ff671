/*
 * On a click, stores the stage number, if one is set, before asking for the scene change; an empty
 * scene name stops both.
 */
#include "frame/scene_link.h"

#include "base/game_settings.h"
#include "frame/common_manager.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"

namespace tav {

void SceneLink::OnClickGo() {
  ENG_FAIL_COND_MSG(m_strScene.empty(), "scene link without a scene name");
  if (m_nStageNo > 0) GameSettings::instance()->SetStageNo(m_nStageNo);
  CommonManager::instance()->ChangeScene(m_strScene);
}

ENG_REGISTER_COMPONENT(SceneLink);

}  // namespace tav
