/*
 * Shows one of three overlays under a shared root: tab 0 is the message box, tab 1 the status bar
 * and tab 2 the waiting notice. Each show method goes through SetTab, so a new overlay replaces
 * the current one, and HideMsg closes whichever is up. The box remembers a target object and a
 * method name, and the buttons answer by sending that message. Update counts down the bar and
 * self-closing boxes, while the waiting notice has its own delayed call. The loading fade uses
 * separate objects and its own timer.
 */
#include "frame/msg_box.h"

#include <cmath>

#include "base/define.h"
#include "base/notice.h"
#include "content/game_string.h"
#include "frame/common_manager.h"
#include "platform/core/component_registry.h"
#include "platform/core/game_object.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/ui/widget.h"

namespace tav {

void MsgBox::Awake() {
  Singleton<MsgBox>::Awake();
  _curType = MsgType::MB_OK;
  m_bWaitServer = false;
  m_noticeSub = eng::EventSubscription(
      Notice::ActionStatusNotice,
      Notice::ActionStatusNotice.Subscribe([this](std::string text, float seconds) { ShowStatusBar(text, seconds); }));
}

// The subscribed handler captures this object, so it must be dropped before the object goes;
// otherwise the next notice would call into a destroyed box.
void MsgBox::OnDestroy() { m_noticeSub.Reset(); }

// A key with no string gives empty text, so the overlay still appears, only without words.
std::string MsgBox::Text(eString eK) { return GameString::instance()->GetString(eK).value_or(std::string()); }

void MsgBox::SetTab(int k) {
  // Whatever replaces a waiting overlay must not be closed by that overlay's time-out.
  CancelInvoke("OnInvokeResetWaiting");
  if (eng::GameObject* root = objMsgRoot.Get()) root->SetActive(true);
  // Exactly the tab at index k ends up active; an index outside the list would hide them all.
  for (int i = 0; i < static_cast<int>(objTab.size()); ++i)
    if (eng::GameObject* tab = objTab[static_cast<size_t>(i)].Get()) tab->SetActive(i == k);
}

int MsgBox::activeTab() const {
  // HideMsg switches off only the root and leaves the tab's own flag set, so the root has to be
  // checked first or a closed overlay would still be reported.
  if (!IsActiveMsg()) return -1;
  for (int i = 0; i < static_cast<int>(objTab.size()); ++i)
    if (eng::GameObject* tab = objTab[static_cast<size_t>(i)].Get(); tab && tab->activeSelf()) return i;
  return -1;
}

bool MsgBox::IsActiveMsg() const {
  const eng::GameObject* root = objMsgRoot.Get();
  return root && root->activeSelf();
}

void MsgBox::SetButtons(MsgType type) {
  eng::GameObject* ok = m_Box.objOkBtn.Get();
  eng::GameObject* cancel = m_Box.objCancelBtn.Get();
  auto placeOk = [ok](float x) {
    // Only x moves; the height set in the layout is kept. A lone OK button and one beside Cancel
    // use different x positions.
    if (ok) ok->transform().localPosition({x, ok->transform().localPosition().y});
  };
  auto label = [](const eng::Ref<eng::UILabel>& l, eString e) {
    if (eng::UILabel* p = l.Get()) p->text(Text(e));
  };
  switch (type) {
    case MsgType::MB_OK:
    case MsgType::MB_EXIT:
      if (cancel) cancel->SetActive(false);
      placeOk(OK_ALONE_X);
      label(m_Box.labelOkBtnText, type == MsgType::MB_EXIT ? eString::BUTTON_EXIT : eString::BUTTON_OK);
      break;
    // Both kinds show two buttons. For a retry, the second one reads as exit, matching
    // OnClickCancel, which quits for that type.
    case MsgType::MB_OK_CANCEL:
    case MsgType::MB_RETRY:
      if (cancel) cancel->SetActive(true);
      placeOk(OK_BESIDE_CANCEL_X);
      label(m_Box.labelOkBtnText, type == MsgType::MB_RETRY ? eString::BUTTON_RETRY : eString::BUTTON_OK);
      label(m_Box.labelCancelBtnText, type == MsgType::MB_RETRY ? eString::BUTTON_EXIT : eString::BUTTON_CANCEL);
      break;
    case MsgType::MB_SELECT:
      break;  // the buttons stay as the previous box left them
  }
}

void MsgBox::ShowMsgBox(const std::string& szMsg, MsgType type, eng::GameObject* target, const std::string& funcName,
                        std::any value) {
  // The box is modal: the scene's own dispatcher rests while it is up (the overlay takes
  // touches on its own).
  if (eng::GameObject* es = eng::GameObject::Find("EventSystem")) {
    // Kept so that HideMsg can switch the same object back on. When the search finds nothing, the
    // reference from an earlier box stays in place.
    objEventSystem = es->ref();
    es->SetActive(false);
  }
  // Clears what a status bar or an earlier box left on the timer. With 2 seconds left over, Update
  // would close this box by itself; at 0 it waits for an answer.
  _ElapseTime = 0;
  SetTab(0);
  if (eng::UILabel* l = m_Box.labelMsgText.Get()) l->text(szMsg);
  SetButtons(type);
  _target = target ? target->ref() : eng::ObjectRef();
  _functionName = funcName;
  _value = std::move(value);
  _curType = type;
}

void MsgBox::ShowMsgBox(eString eK, MsgType type, eng::GameObject* target, const std::string& funcName,
                        std::any value) {
  ShowMsgBox(Text(eK), type, target, funcName, std::move(value));
}

void MsgBox::ShowMsgBoxAutoHide(const std::string& szMsg, MsgType type, eng::GameObject* target,
                                const std::string& funcName, std::any value, float timeE) {
  ShowMsgBox(szMsg, type, target, funcName, std::move(value));
  // Must follow ShowMsgBox, which resets the timer to 0. When the time runs out Update only hides
  // the box: no message goes to the target. A time of 0 or less leaves an ordinary box.
  _ElapseTime = timeE;
}

void MsgBox::ShowMsgBoxAutoHide(eString eK, MsgType type, eng::GameObject* target, const std::string& funcName,
                                std::any value, float timeE) {
  ShowMsgBoxAutoHide(Text(eK), type, target, funcName, std::move(value), timeE);
}

void MsgBox::Admin_ShowMsgBox(const std::string& szMsg, MsgType type, eng::GameObject* target,
                              const std::string& funcName, std::any value) {
  if (Define::READONLY_IS_ADMIN) ShowMsgBox(szMsg, type, target, funcName, std::move(value));
}

void MsgBox::OnClickOk() {
  // Hidden before the message is sent, so a box opened by the receiver is not closed again here.
  // HideMsg leaves the type, target and method name untouched, which the lines below rely on.
  HideMsg();
  if (_curType == MsgType::MB_EXIT) {
    CommonManager::Exit();
    return;
  }
  // Copied first: the answer may well open the next box, which replaces them.
  const std::string name = _functionName;
  const std::any value = _value;
  if (eng::GameObject* target = _target.Get(); target && !name.empty()) target->SendMessage(name, value);
}

void MsgBox::OnClickCancel() {
  if (_curType == MsgType::MB_RETRY) CommonManager::Exit();
  HideMsg();
}

// Cancels without a button. Except for the OK/Cancel type, the target still gets its message, but
// with this box's object as the value instead of the stored one, so a receiver that reads the
// value has to expect both.
void MsgBox::OnBaseCancel() {
  if (_curType != MsgType::MB_OK_CANCEL) {
    const std::string name = _functionName;
    if (eng::GameObject* target = _target.Get(); target && !name.empty())
      target->SendMessage(name, std::any(gameObject()));
  }
  OnClickCancel();
}

void MsgBox::HideMsg(bool /*bAll*/) {
  if (eng::GameObject* es = objEventSystem.Get()) es->SetActive(true);
  objEventSystem = {};
  CancelInvoke("OnInvokeResetWaiting");
  m_bWaitServer = false;
  if (eng::GameObject* root = objMsgRoot.Get()) root->SetActive(false);
}

void MsgBox::ShowText(const eng::Ref<eng::UILabel>& labelRef, const eng::Ref<eng::UISprite>& bgRef,
                      const std::string& str) {
  eng::UILabel* label = labelRef.Get();
  if (!label) return;
  // The text goes in before the size is read, since the background is fitted to what the label now
  // prints. A printed size of 120.7 by 24 gives a width of 120 and a height of 24, each plus its
  // margin.
  label->text(str);
  if (eng::UISprite* bg = bgRef.Get()) {
    const eng::Vec2 printed = label->printedSize();
    bg->size({std::trunc(printed.x) + TEXT_BG_MARGIN_X, printed.y + TEXT_BG_MARGIN_Y});
  }
}

void MsgBox::ShowTextObjects(const eng::Ref<eng::UILabel>& label, const eng::Ref<eng::UISprite>& bg, bool bShow) {
  if (eng::UILabel* l = label.Get()) l->gameObject()->SetActive(bShow);
  if (eng::UISprite* b = bg.Get()) b->gameObject()->SetActive(bShow);
}

void MsgBox::ShowStatusBar(const std::string& str, float timeE) {
  SetTab(1);
  ShowText(m_Bar.labelText, m_Bar.sprTextBg, str);
  _ElapseTime = timeE;
}

void MsgBox::ShowStatusBar(eString eK, float timeE) { ShowStatusBar(Text(eK), timeE); }

// Not endless: unless replaced or hidden, the bar closes after 1000 seconds, a little under 17
// minutes.
void MsgBox::ShowStatusBarContinue(eString eK) { ShowStatusBar(eK, 1000.0f); }

void MsgBox::Update() {
  if (!IsActiveMsg()) return;
  const int tab = activeTab();
  // Game time: a paused game holds the status bar.
  if (tab == 1 || (tab == 0 && _ElapseTime > 0)) {
    _ElapseTime -= eng::Time::deltaTime();
    if (_ElapseTime <= 0) HideMsg();
  }
}

void MsgBox::Waiting(const std::string& str) {
  // Comes first because SetTab cancels any pending time-out. The Invoke below then starts a full
  // new period, even when one wait follows directly on another.
  SetTab(2);
  m_bWaitServer = true;
  ShowTextObjects(m_Waiting.labelText, m_Waiting.sprTextBg, !str.empty());
  if (!str.empty()) ShowText(m_Waiting.labelText, m_Waiting.sprTextBg, str);
  Invoke("OnInvokeResetWaiting", TIME_WAIT_SERVER_REPLY);
}

void MsgBox::OnInvokeResetWaiting() {
  CancelInvoke();
  HideMsg();
  m_bWaitServer = false;
}

void MsgBox::SetLoadingAlpha(float a) {
  eng::GameObject* root = m_Loading.objRoot.Get();
  if (!root) return;
  if (auto* panel = root->GetComponent<eng::UIPanel>()) panel->alpha = a;
}

// The text is taken by value, because the coroutine goes on over later frames, when a caller's
// string may be gone. It shares its timer with coFadeIn, so the two must not run at the same time.
eng::Task MsgBox::coFadeOut(std::string strText) {
  if (eng::GameObject* root = m_Loading.objRoot.Get()) root->SetActive(true);
  ShowTextObjects(m_Loading.labelText, m_Loading.sprTextBg, false);
  m_fGrapTimer = 1;
  SetLoadingAlpha(0);
  while (true) {
    co_await eng::NextFrame();
    m_fGrapTimer -= eng::Time::deltaTime() * FADE_SPEED;
    // The timer falls from 1 to 0 while the opacity rises: 0.25 left gives 0.75. The last step can
    // pass zero, and -0.1 would give 1.1, so the result is capped at 1.
    SetLoadingAlpha(std::min(1.0f, 1 - m_fGrapTimer));
    if (m_fGrapTimer <= 0) break;
  }
  ShowTextObjects(m_Loading.labelText, m_Loading.sprTextBg, true);
  ShowText(m_Loading.labelText, m_Loading.sprTextBg, strText);
}

eng::Task MsgBox::coFadeIn() {
  ShowTextObjects(m_Loading.labelText, m_Loading.sprTextBg, false);
  m_fGrapTimer = 1;
  while (true) {
    co_await eng::NextFrame();
    m_fGrapTimer -= eng::Time::deltaTime() * FADE_SPEED;
    SetLoadingAlpha(std::max(0.0f, m_fGrapTimer));
    if (m_fGrapTimer <= 0) break;
  }
  // Only now does the panel go, once it is fully transparent; hiding it earlier would cut the fade
  // short.
  if (eng::GameObject* root = m_Loading.objRoot.Get()) root->SetActive(false);
}

// True from the first step of the fade-out until the fade-in has finished, so also while the
// screen stays covered in between.
bool MsgBox::IsFadeOutStarted() const {
  const eng::GameObject* root = m_Loading.objRoot.Get();
  return root && root->activeSelf();
}

ENG_REGISTER_COMPONENT(MsgBox);

}  // namespace tav
