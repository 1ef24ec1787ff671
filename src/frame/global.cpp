/*
 * Sets up the app-wide values when the object wakes and performs the start-up loading on request.
 * Awake derives the scale factors, admin view, language and advert folder, most of them kept in
 * statics that other classes read without an instance. CheckInitSetting is a separate step,
 * guarded by a flag, that a first scene calls once this object exists.
 */
#include "frame/global.h"

#include "base/define.h"
#include "base/game_settings.h"
#include "content/table_manager.h"
#include "data/prefs_manager.h"
#include "platform/core/component_registry.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/scene_loader.h"
#include "platform/core/screen.h"
#include "platform/device/device_info.h"

namespace tav {

void Global::Awake() {
  s_fScaleFactorHeight = static_cast<float>(eng::Screen::height()) / Define::SCREEN_HEIGHT;
  s_fScaleFactorWidth = static_cast<float>(eng::Screen::width()) / Define::SCREEN_WIDTH;
  // The stored switch counts only in admin builds; elsewhere the view starts off whatever the
  // preferences hold.
  s_bAdminView = Define::READONLY_IS_ADMIN ? PrefsManager::IS_ADMIN_LOG() : false;
  GameSettings::instance()->InitGameSettings();
  s_strLangCode = ChooseLanguage(eng::SystemLanguageName());
  m_strPathAds = (eng::Paths::DataDir() / "Ads").string() + "/";
  m_bReturnFromGame = false;
  Singleton<Global>::Awake();
}

// The comparison is exact and case-sensitive: "German" is kept, while "german" or "Italian" falls
// back to the first entry.
std::string Global::ChooseLanguage(std::string_view systemLanguage) {
  for (std::string_view code : LANGUAGE_CODES)
    if (code == systemLanguage) return std::string(code);
  return std::string(LANGUAGE_CODES[0]);
}

bool Global::UpdateLangCode(int nIndex) {
  // The range is tested before the index is used or converted to size_t, where a negative number
  // would become huge.
  ENG_FAIL_COND_V_MSG(nIndex < 0 || nIndex >= static_cast<int>(LANGUAGE_CODES.size()), false,
                      "language index outside the language list");
  if (s_strLangCode == LANGUAGE_CODES[static_cast<size_t>(nIndex)]) return false;
  s_strLangCode = std::string(LANGUAGE_CODES[static_cast<size_t>(nIndex)]);
  return true;
}

bool Global::CheckInitSetting() {
  // The flag is set only at the end, after the tables are loaded. A template that cannot be copied
  // is logged and does not stop the rest, and since the flag is set anyway, the copy is not tried
  // again.
  if (m_bInitLoad) return false;
  // Both copies carry DontDestroy, so whichever scene opened first they outlive it.
  if (!eng::Instantiate(eng::TemplateRef("MsgBoxPanel")))
    eng::log::error("# start-up: the template \"MsgBoxPanel\" could not be copied; there is no message box");
  if (!eng::Instantiate(eng::TemplateRef("BasicManager")))
    eng::log::error("# start-up: the template \"BasicManager\" could not be copied; managers start empty");
  TableManager::instance()->LoadDataAll();
  m_bInitLoad = true;
  return true;
}

ENG_REGISTER_COMPONENT(Global);

}  // namespace tav
