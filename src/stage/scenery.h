#pragma once
// Scenery and thrown targets: fruit and balloons that launchers throw for the bonus game and
// the balloon game, water that splashes, windmills that turn, clouds that drift.
//
// Fruit and balloons report a hit through a class-wide event, ActionHit(kind, world position),
// that the game owning them subscribes to. Outside such a game nobody listens: the hit shows
// and sounds as usual, is logged as a warning and counts for nothing.
#include "frame/e_sound.h"
#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/fields.h"
#include "platform/core/math.h"

namespace eng {
class Rigidbody2D;
}

namespace tav {

/// Target kinds, the value the owning game scores.
enum class eTargetType : int { WaterMelon = 0, Strawberry = 1, Cherry = 2 };

/// Fruit and balloons alike: thrown with the launch force, gone past the throw area's edge.
class ThrownTarget : public eng::Component {
 public:
  void Start() override;
  void Update() override;
  void SetForce(float fFireForce) { s_fFireForce = fFireForce; }
  void OnInvokeDestroy();

  float s_fFireForce = 0;

 protected:
  /// Hides the whole look, shows the broken one, reports the hit (or warns that nobody
  /// listens) and goes 2 s later.
  void Break(eng::Event<int, eng::Vec2>& report, const char* what, int kind, const eng::ObjectRef& mesh,
             const eng::ObjectRef& cut);
  eng::Ref<eng::Rigidbody2D> m_rigid;
};

class Fruit : public ThrownTarget {
  ENG_COMPONENT(Fruit)

 public:
  using eType = eTargetType;
  /// Heard by the bonus game: the fruit's kind and where it was cut.
  static inline eng::Event<int, eng::Vec2> ActionHit;

  template <class V>
  void Fields(V& v) {
    v("m_eType", m_eType);
    v("objMesh", objMesh);
    v("objCutting", objCutting);
    v("s_fFireForce", s_fFireForce);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("SetForce", &Fruit::SetForce);
    m("OnMsgDamageByArrow", &Fruit::OnMsgDamageByArrow);
    m("OnInvokeDestroy", &Fruit::OnInvokeDestroy);
  }

  eType m_eType = eType::WaterMelon;
  eng::ObjectRef objMesh;
  eng::ObjectRef objCutting;

  void OnMsgDamageByArrow();

 private:
  bool m_bCut = false;
};

class Balloon : public ThrownTarget {
  ENG_COMPONENT(Balloon)

 public:
  using eType = eTargetType;
  /// Heard by the balloon game: the balloon's kind and where it burst.
  static inline eng::Event<int, eng::Vec2> ActionHit;

  template <class V>
  void Fields(V& v) {
    v("m_eType", m_eType);
    v("objMesh", objMesh);
    v("objCutting", objCutting);
    v("eSoundExplode", eSoundExplode);
    v("s_fFireForce", s_fFireForce);
  }
  template <class M>
  static void DeclareMethods(M& m) {
    m("SetForce", &Balloon::SetForce);
    m("OnInvokeDestroy", &Balloon::OnInvokeDestroy);
  }

  eType m_eType = eType::WaterMelon;
  eng::ObjectRef objMesh;
  eng::ObjectRef objCutting;
  eSound eSoundExplode = eSound::EXPLODE;

  void Start() override;
  void OnTriggerEnter2D(eng::Collider2D* other) override;
  [[nodiscard]] bool firing() const { return m_bFiring; }

 private:
  bool m_bFiring = false;
};

/// Splashes whatever falls in.
class Water : public eng::Component {
  ENG_COMPONENT(Water)

 public:
  template <class V>
  void Fields(V& v) {
    v("templateEffect", templateEffect);
  }
  eng::TemplateRef templateEffect;
  void OnTriggerEnter2D(eng::Collider2D* other) override;
};

/// Turns at `speed` degrees per second: counter-clockwise with DirectRight, clockwise without.
class WindMill : public eng::Component {
  ENG_COMPONENT(WindMill)

 public:
  template <class V>
  void Fields(V& v) {
    v("DirectRight", DirectRight);
    v("speed", speed);
  }
  bool DirectRight = true;
  float speed = 40;
  void Start() override;
  void Update() override;
};

/// Drifts left; once no camera sees it, it comes back in from x = 7.
class Cloud : public eng::Component {
  ENG_COMPONENT(Cloud)

 public:
  static constexpr float kReturnX = 7;
  template <class V>
  void Fields(V& v) {
    v("speedMin", speedMin);
    v("speedMax", speedMax);
  }
  float speedMin = 0.005f;
  float speedMax = 0.009f;
  float m_Speed = 0;  // units per second, negative: leftwards

  void Start() override;
  void Update() override;
  void OnBecameInvisible() override;
};

}  // namespace tav

template <>
struct eng::EnumNames<tav::eTargetType> {
  static constexpr std::string_view names[] = {"WaterMelon", "Strawberry", "Cherry"};
};
