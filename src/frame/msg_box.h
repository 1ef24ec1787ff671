#pragma once
// The app-wide overlay for short messages, on the persistent "MsgBoxPanel" copy. Three faces
// ("tabs") take turns: a modal box with one or two buttons, a status bar shown for a few
// seconds, and a waiting overlay that closes itself after TIME_WAIT_SERVER_REPLY. A loading
// layer fades in and out beside them. A confirmed box reports back by a by-name message to the
// object the caller named, so any scene object can ask a question without a reference back.
#include <any>
#include <array>
#include <string>

#include "content/e_string.h"
#include "platform/core/event.h"
#include "platform/core/fields.h"
#include "platform/core/singleton.h"
#include "platform/ui/label.h"
#include "platform/ui/sprite.h"

namespace tav {

enum class MsgType : int { MB_OK = 0, MB_OK_CANCEL = 1, MB_EXIT = 2, MB_RETRY = 3, MB_SELECT = 4 };

class MsgBox : public eng::Singleton<MsgBox> {
  ENG_COMPONENT(MsgBox)

 public:
  struct cBox {
    eng::ObjectRef objOkBtn;
    eng::Ref<eng::UILabel> labelOkBtnText;
    eng::ObjectRef objCancelBtn;
    eng::Ref<eng::UILabel> labelCancelBtnText;
    eng::Ref<eng::UILabel> labelMsgText;
    template <class V>
    void Fields(V& v) {
      v("objOkBtn", objOkBtn);
      v("labelOkBtnText", labelOkBtnText);
      v("objCancelBtn", objCancelBtn);
      v("labelCancelBtnText", labelCancelBtnText);
      v("labelMsgText", labelMsgText);
    }
  };
  // A line of text on a background sized to it (status bar, waiting overlay).
  struct cTextBar {
    eng::Ref<eng::UILabel> labelText;
    eng::Ref<eng::UISprite> sprTextBg;
    template <class V>
    void Fields(V& v) {
      v("labelText", labelText);
      v("sprTextBg", sprTextBg);
    }
  };
  struct cLoading {
    eng::ObjectRef objRoot;
    eng::Ref<eng::UILabel> labelText;
    eng::Ref<eng::UISprite> sprTextBg;
    template <class V>
    void Fields(V& v) {
      v("objRoot", objRoot);
      v("labelText", labelText);
      v("sprTextBg", sprTextBg);
    }
  };

  static constexpr float TIME_WAIT_SERVER_REPLY = 6.0f;
  static constexpr float FADE_SPEED = 3.0f;
  // Margins of a text background around its text, interface units.
  static constexpr float TEXT_BG_MARGIN_X = 24;
  static constexpr float TEXT_BG_MARGIN_Y = 12;
  // Horizontal place of OK when it stands alone and beside Cancel.
  static constexpr float OK_ALONE_X = 0;
  static constexpr float OK_BESIDE_CANCEL_X = 105;

  template <class V>
  void Fields(V& v) {
    v("objMsgRoot", objMsgRoot);
    v("objTab", objTab);
    v("m_Box", m_Box);
    v("m_Bar", m_Bar);
    v("m_Waiting", m_Waiting);
    v("m_Loading", m_Loading);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnClickOk", &MsgBox::OnClickOk);
    m("OnClickCancel", &MsgBox::OnClickCancel);
    m("OnBaseCancel", &MsgBox::OnBaseCancel);
    m("OnInvokeResetWaiting", &MsgBox::OnInvokeResetWaiting);
  }

  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // Message box. target may be null and funcName empty: the box then only closes.
  void ShowMsgBox(const std::string& szMsg, MsgType type, eng::GameObject* target = nullptr,
                  const std::string& funcName = {}, std::any value = {});
  void ShowMsgBox(eString eK, MsgType type, eng::GameObject* target = nullptr, const std::string& funcName = {},
                  std::any value = {});
  // Closes by itself after timeE seconds as if hidden: nothing is sent.
  void ShowMsgBoxAutoHide(const std::string& szMsg, MsgType type, eng::GameObject* target, const std::string& funcName,
                          std::any value, float timeE);
  void ShowMsgBoxAutoHide(eString eK, MsgType type, eng::GameObject* target, const std::string& funcName,
                          std::any value, float timeE);
  void Admin_ShowMsgBox(const std::string& szMsg, MsgType type, eng::GameObject* target = nullptr,
                        const std::string& funcName = {}, std::any value = {});
  void OnClickOk();
  void OnClickCancel();
  void OnBaseCancel();
  [[nodiscard]] bool IsActiveMsg() const;
  void HideMsg(bool bAll = false);

  // Status bar.
  void ShowStatusBar(const std::string& str, float timeE);
  void ShowStatusBar(eString eK, float timeE);
  // Until something else replaces or hides it.
  void ShowStatusBarContinue(eString eK);
  void Admin_ShowStatusBar(const std::string& str, float timeE) { ShowStatusBar(str, timeE); }

  // Waiting overlay; no text when str is empty.
  void Waiting(const std::string& str = {});
  void OnInvokeResetWaiting();
  [[nodiscard]] bool IS_WAIT_SERVER() const { return m_bWaitServer; }

  // Loading layer: fades in, then shows the text / hides the text, then fades out.
  eng::Task coFadeOut(std::string strText);
  eng::Task coFadeIn();
  void StartFadeOut(const std::string& strText) { StartCoroutine(coFadeOut(strText)); }
  void StartFadeIn() { StartCoroutine(coFadeIn()); }
  [[nodiscard]] bool IsFadeOutStarted() const;

  // The tab on show (0 box, 1 status bar, 2 waiting), or -1 when the overlay is hidden.
  [[nodiscard]] int activeTab() const;
  [[nodiscard]] static MsgType curType() { return _curType; }

 private:
  void SetTab(int k);
  void SetButtons(MsgType type);
  // Sets the text and sizes its background to it.
  static void ShowText(const eng::Ref<eng::UILabel>& label, const eng::Ref<eng::UISprite>& bg, const std::string& str);
  static void ShowTextObjects(const eng::Ref<eng::UILabel>& label, const eng::Ref<eng::UISprite>& bg, bool bShow);
  [[nodiscard]] static std::string Text(eString eK);
  void SetLoadingAlpha(float a);

  eng::ObjectRef objMsgRoot;
  std::array<eng::ObjectRef, 3> objTab;
  cBox m_Box;
  cTextBar m_Bar;
  cTextBar m_Waiting;
  cLoading m_Loading;
  float _ElapseTime = 0;
  eng::ObjectRef objEventSystem;
  bool m_bWaitServer = false;
  float m_fGrapTimer = 0;
  eng::EventSubscription m_noticeSub;

  // Class-wide: the answer of a box outlives the scene that asked.
  static inline eng::ObjectRef _target;
  static inline std::string _functionName;
  static inline std::any _value;
  static inline MsgType _curType = MsgType::MB_OK;
};

}  // namespace tav
