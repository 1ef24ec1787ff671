#pragma once
// Small one-shot effects of the level stage content: splinters at an arrow's tip, pictures that
// float up and fade, the captive's "safe" moment after her fall, and the wind shown in the
// interface. They carry no game rules.
#include "platform/core/component.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"
#include "platform/physics/wind_zone.h"
#include "platform/ui/widget.h"

#include <string>
#include <vector>

namespace tav {

/// On activation its children burst out from the object's origin, backwards along its own
/// -x axis in a fan, fall a little and fade; then the object hides itself again.
class LevelSplinterFx : public eng::Component {
  ENG_COMPONENT(LevelSplinterFx)

 public:
  template <class V>
  void Fields(V& v) {
    v("duration", duration);
    v("speed", speed);
    v("spreadDegrees", spreadDegrees);
  }
  float duration = 0.45f;
  float speed = 2.2f;         // world units per second
  float spreadDegrees = 140;  // width of the fan

  void OnEnable() override;
  void Update() override;

 private:
  float m_fTime = 0;
};

/// Rises and fades its sprites (its own and its children's), then destroys its object.
class LevelFloatFx : public eng::Component {
  ENG_COMPONENT(LevelFloatFx)

 public:
  template <class V>
  void Fields(V& v) {
    v("duration", duration);
    v("riseSpeed", riseSpeed);
    v("fadeFrom", fadeFrom);
  }
  float duration = 1.6f;
  float riseSpeed = 0.9f;  // world units per second
  float fadeFrom = 0.5f;   // fraction of the duration after which the fade starts

  void Update() override;

 private:
  float m_fTime = 0;
};

/// Captive content: some time after she is freed, asks her to show herself safe
/// ("OnInvokeAngel").
class LevelSafeLanding : public eng::Component {
  ENG_COMPONENT(LevelSafeLanding)

 public:
  template <class V>
  void Fields(V& v) {
    v("delay", delay);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("OnMsgRescued", &LevelSafeLanding::OnMsgRescued);
    m("OnInvokeSafe", &LevelSafeLanding::OnInvokeSafe);
  }
  float delay = 1.6f;

  void OnMsgRescued();
  void OnInvokeSafe();

 private:
  bool m_bDone = false;
};

/// The stage's wind where the player sees it before the first shot, on replays too: a windsock
/// (child "Sock", a sprite whose pivot is its ring) that points and stretches with the
/// strength, and gust lines (children "Streak_N") that drift its way, faster the stronger it
/// blows. Hidden on a calm stage. Reads the stage record the level game is playing.
class LevelWindFx : public eng::Component {
  ENG_COMPONENT(LevelWindFx)

 public:
  template <class V>
  void Fields(V& v) {
    v("strongForce", strongForce);
    v("streakRange", streakRange);
    v("streakSpeed", streakSpeed);
    v("windZone", windZone);
  }
  float strongForce = 6;   // a wind this strong stretches the sock fully
  float streakRange = 90;  // interface units the gust lines travel before they start again
  float streakSpeed = 40;  // interface units per second per unit of force
  // Set in a scene of its own (the special games): shows this zone's strength instead of the
  // level stage's.
  eng::Ref<eng::WindZone> windZone;

  void Update() override;

  /// The force shown now (0 while nothing is shown).
  [[nodiscard]] float shownForce() const { return m_fForce; }

 private:
  void Show(bool on);
  void FindParts();
  struct Streak {
    eng::ObjectRef object;
    eng::Ref<eng::Widget> widget;
  };
  // Found once: the sock and the gust lines are fixed children of the display.
  eng::ObjectRef m_sock;
  std::vector<Streak> m_streaks;
  bool m_bFound = false;
  float m_fForce = 0;
  float m_fTime = 0;
  bool m_bShown = true;
};

/// The pieces of a cut rope (its children) fall, tumble a little and come to rest lying on the
/// nearest ground line below them, where they stay. Drawn only: nothing collides with them.
class LevelRopeFall : public eng::Component {
  ENG_COMPONENT(LevelRopeFall)

 public:
  template <class V>
  void Fields(V& v) {
    v("gravity", gravity);
    v("restHeight", restHeight);
  }
  float gravity = 9.81f;     // world units per second squared
  float restHeight = 0.05f;  // a lying piece's centre above the ground line

  void Start() override;
  void Update() override;

  /// Every piece lies on the ground.
  [[nodiscard]] bool resting() const;

 private:
  struct Piece {
    eng::Transform* t = nullptr;
    float vy = 0;
    float vx = 0;
    float spin = 0;
    float groundY = 0;
    bool rest = false;
  };
  std::vector<Piece> m_pieces;
};

/// A small bar under the bow that fills over the equipped bow's reload time after each shot
/// and hides once the next arrow is nocked. Sits on a child of the bow; its own children are
/// the bar, and the one named "Fill" is scaled along x by the progress.
class LevelReloadBar : public eng::Component {
  ENG_COMPONENT(LevelReloadBar)

 public:
  void Start() override;
  void Update() override;

 private:
  void Show(bool on);
  eng::ObjectRef m_fill;
  bool m_bShown = true;
};

/// Captive content: the moment she dies her figure fades to grey, her head shows her fainted
/// and she hangs limp, with a sighing sound, so the loss reads as such before the continue
/// panel. A revival brings her colours and pose back.
class LevelCaptiveFaint : public eng::Component {
  ENG_COMPONENT(LevelCaptiveFaint)

 public:
  template <class V>
  void Fields(V& v) {
    v("headFaint", headFaint);
    v("fadeSeconds", fadeSeconds);
    v("limpDegrees", limpDegrees);
  }
  std::string headFaint = "characters/captive_head_faint";
  float fadeSeconds = 0.6f;
  float limpDegrees = 7;  // how far the figure swings as she goes limp

  void Update() override;

  [[nodiscard]] bool fainted() const { return m_bFainted; }

 private:
  void Faint();
  void Recover();
  void Tint(float k);
  struct Tinted {
    eng::ObjectRef object;
    eng::Color original;
  };
  std::vector<Tinted> m_tinted;
  std::string m_strHeadBefore;
  float m_fRotationBefore = 0;
  float m_fTime = 0;
  bool m_bFainted = false;
};

/// A one-time hint on the captives' health bar: the first time a captive's health has visibly
/// run down in play, a bubble points at her bar and says what it means. Shown once per player
/// (kept in the settings store), and only while play goes on.
class LevelCoachMark : public eng::Component {
  ENG_COMPONENT(LevelCoachMark)

 public:
  template <class V>
  void Fields(V& v) {
    v("showBelowHp", showBelowHp);
    v("showSeconds", showSeconds);
    v("offset", offset);
  }
  float showBelowHp = 0.9f;  // the drain is clear once the bar has lost this much
  float showSeconds = 4.5f;
  eng::Vec2 offset{0, -12};  // interface units from the bar's centre to the bubble's pointer

  void Start() override;
  void Update() override;

  [[nodiscard]] bool showing() const { return m_bShown; }

 private:
  void Show(bool on);
  static constexpr float kLookSeconds = 0.2f;
  eng::ObjectRef m_bar;  // the health bar pointed at
  float m_fTime = 0;
  float m_fSinceLook = kLookSeconds;  // the first look is at once
  bool m_bShown = true;
};

}  // namespace tav
