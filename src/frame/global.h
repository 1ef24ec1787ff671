#pragma once
// App-wide values decided once per run: the screen's scale against the reference screen, the
// admin view, the language, and the one-time start-up loading that any first scene triggers.
#include <array>
#include <string>
#include <string_view>

#include "platform/core/singleton.h"

namespace tav {

class Global : public eng::Singleton<Global> {
  ENG_COMPONENT(Global)

 public:
  static constexpr std::array<std::string_view, 5> LANGUAGE_CODES = {"English", "Korean", "Japanese", "German",
                                                                     "French"};

  // Screen size over the reference screen; 0 until Global first wakes.
  [[nodiscard]] static float ScaleFactor_Height() { return s_fScaleFactorHeight; }
  [[nodiscard]] static float ScaleFactor_Width() { return s_fScaleFactorWidth; }
  [[nodiscard]] static bool IS_ADMIN_VIEW() { return s_bAdminView; }
  static void IS_ADMIN_VIEW(bool bOn) { s_bAdminView = bOn; }

  [[nodiscard]] static const std::string& LANG_CODE() { return s_strLangCode; }
  [[nodiscard]] static bool IsKoreanLang() { return s_strLangCode == "Korean"; }
  // False when the language is already the one at nIndex (or nIndex is outside the list).
  static bool UpdateLangCode(int nIndex);
  // The language for a system language's English name: the first exact match among the codes,
  // else English.
  [[nodiscard]] static std::string ChooseLanguage(std::string_view systemLanguage);

  [[nodiscard]] bool IS_RETURN_FROM_GAME() const { return m_bReturnFromGame; }
  void IS_RETURN_FROM_GAME(bool b) { m_bReturnFromGame = b; }
  [[nodiscard]] const std::string& PATH_ADS() const { return m_strPathAds; }

  // Copies the message box and the persistent managers and loads the tables, once per run.
  // True only for the call that did the work.
  bool CheckInitSetting();

  void Awake() override;

 private:
  static inline float s_fScaleFactorHeight = 0;
  static inline float s_fScaleFactorWidth = 0;
  static inline bool s_bAdminView = false;
  static inline std::string s_strLangCode = "English";

  bool m_bReturnFromGame = false;
  bool m_bInitLoad = false;
  std::string m_strPathAds;
};

}  // namespace tav
