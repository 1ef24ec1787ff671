#pragma once
// A captive hanging in a level stage (an object tagged "Victim"). Its ropes are direct children
// tagged "Rope" (trigger areas holding it by hinge joints); its body parts, two levels below,
// carry solid colliders tagged "Girl". Health drains while the stage is in play, an arrow in
// the body costs 0.2, and a cut rope frees it with the health it has left.
#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/fields.h"

namespace eng {
class SpriteRenderer;
}

namespace tav {

class LevelGame;

class Victim : public eng::Component {
  ENG_COMPONENT(Victim)

 public:
  static constexpr float kSadBelow = 0.4f;
  static constexpr float kArrowDamage = 0.2f;
  static constexpr float kRevivalHp = 0.8f;
  static constexpr float kDrainStep = 0.1f;  // seconds between health steps

  template <class V>
  void Fields(V& v) {
    v("timeToDie", timeToDie);
    v("TimerBar", TimerBar);
    v("objPerson", objPerson);
    v("HeadObj", HeadObj);
    v("headNormal", headNormal);
    v("headSad", headSad);
    v("TemplateDead", TemplateDead);
    v("TemplateAlive", TemplateAlive);
    v("TemplateRescued", TemplateRescued);
    v("TemplateRopePieces", TemplateRopePieces);
    v("soundGirl", soundGirl);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgRescued", &Victim::OnMsgRescued);
    m("OnMsgDamageByArrow", &Victim::OnMsgDamageByArrow);
    m("OnInvokeAngel", &Victim::OnInvokeAngel);
  }

  float timeToDie = 30;     // seconds for the health to run from 1 to 0
  eng::ObjectRef TimerBar;  // the bar's fill; its parent is the whole bar
  eng::ObjectRef objPerson;
  eng::Ref<eng::SpriteRenderer> HeadObj;
  std::string headNormal;
  std::string headSad;
  eng::TemplateRef TemplateDead;
  eng::TemplateRef TemplateAlive;
  eng::TemplateRef TemplateRescued = eng::TemplateRef("LevelRescueFx");  // the burst of hearts at her head when freed
  eng::TemplateRef TemplateRopePieces = eng::TemplateRef("LevelRopePieces");  // a cut rope falling away
  std::vector<std::string> soundGirl;                                         // cries, clip names

  void Start() override;
  void Update() override;

  void OnMsgRescued();
  void OnMsgDamageByArrow();
  /// Health back to at least 0.8 and alive again; a freed captive stays freed.
  void Revival();
  void ReduceHp(float fHpDec);
  /// Hides the hanging figure and shows the safe one at the head. Called by the captive's
  /// content, never by the game's own code.
  void OnInvokeAngel();

  [[nodiscard]] float HP() const { return m_fHp; }
  void HP(float hp) { m_fHp = hp; }
  [[nodiscard]] bool alive() const { return m_bAlive; }
  [[nodiscard]] bool rescued() const { return m_bRescued; }

 private:
  void ShowHead();
  void ShowBar();
  void ReleaseRopes();
  [[nodiscard]] static LevelGame* Controller();

  float m_fHp = 1;
  float m_fReducePerSecond = 1.0f / 30.0f;
  bool m_bAlive = true;
  bool m_bRescued = false;
  float fCheckHp = 0;
};

}  // namespace tav
