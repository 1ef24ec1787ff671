// Every stage, left alone after it loads, must come to rest: nothing wedged or pushed into
// something else, every body that can rest asleep within a few seconds, ropes hanging at their
// own length. A wedged body never sleeps: it costs physics work every step for the whole stage,
// and a player sees it jitter. Only what a stage moves on purpose stays awake (kMovers).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <box2d/box2d.h>

#include "base/game_settings.h"
#include "frame/global.h"
#include "level/level_game.h"
#include "platform/core/game_object.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/hinge_joint2d.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody2d.h"
#include "stage/animals.h"
#include "support/harness.h"

namespace tav::test {
namespace {

// A body must have been seen asleep at least once in the watch that follows the settling time;
// one that a patrolling animal brushes now and then may wake again.
constexpr double kSettleSeconds = 3;
constexpr double kWatchSeconds = 3;
// Box2D gives every polygon a skin of b2_polygonRadius and lets resting skins overlap by its
// linear slop, so shapes at rest stay a few millimetres apart. Shapes that overlap after the stage
// has settled are being pushed apart at every step.
constexpr float kSettledOverlap = 0;
constexpr float kRopeStretch = 0.01f;  // world units a hinge may give under its load

// Components of the things stages keep moving on purpose: patrolling birds and walking cats.
// Their own bodies may stay awake and push against what stands in their way.
const std::vector<std::string_view> kMovers = {"Bird", "Cat"};

// A cat walks 1 unit/s from the start and reaches the end of its walk long after the watch above:
// leaving the view, or pressed against what stops it. Whatever stops it must come to rest as well,
// or the cat keeps it awake for as long as the stage is played.
constexpr double kCatWalkLimit = 30;  // seconds a cat may walk in view before it must be gone or stopped
constexpr float kCatGoneX = 8.5f;     // the view's edge plus half a cat
constexpr float kCatStill = 0.01f;    // world units a stopped cat may shift in a second

b2Vec2 B2(eng::Vec2 v) { return {v.x, v.y}; }

struct Shape {
  b2PolygonShape poly;
  b2CircleShape circle;
  bool isCircle = false;
};

// The collider's shape in world units as Box2D builds it, without the skin.
bool WorldShape(const eng::Collider2D* c, Shape& s) {
  const eng::Transform& t = c->transform();
  if (const auto* box = dynamic_cast<const eng::BoxCollider2D*>(c)) {
    const eng::Vec2 o = box->offset(), h = box->size() * 0.5f;
    const eng::Vec2 local[4] = {
        {o.x - h.x, o.y - h.y}, {o.x + h.x, o.y - h.y}, {o.x + h.x, o.y + h.y}, {o.x - h.x, o.y + h.y}};
    b2Vec2 pts[4];
    for (int i = 0; i < 4; ++i) pts[i] = B2(t.TransformPoint(local[i]));
    s.poly.Set(pts, 4);
    s.poly.m_radius = 0;
    return true;
  }
  if (const auto* circ = dynamic_cast<const eng::CircleCollider2D*>(c)) {
    const eng::Vec2 scale = t.lossyScale();
    s.circle.m_p = B2(t.TransformPoint(circ->offset()));
    s.circle.m_radius = circ->radius() * std::max(std::fabs(scale.x), std::fabs(scale.y));
    s.isCircle = true;
    return s.circle.m_radius > 0;
  }
  return false;
}

/// How deep the two shapes overlap (0 when apart).
float Depth(const Shape& a, const Shape& b) {
  const b2Transform id = b2Transform(b2Vec2_zero, b2Rot(0));
  b2Manifold m;
  const b2Shape* sa = a.isCircle ? static_cast<const b2Shape*>(&a.circle) : &a.poly;
  const b2Shape* sb = b.isCircle ? static_cast<const b2Shape*>(&b.circle) : &b.poly;
  if (!a.isCircle && !b.isCircle)
    b2CollidePolygons(&m, &a.poly, id, &b.poly, id);
  else if (a.isCircle && b.isCircle)
    b2CollideCircles(&m, &a.circle, id, &b.circle, id);
  else if (b.isCircle)
    b2CollidePolygonAndCircle(&m, &a.poly, id, &b.circle, id);
  else {
    b2CollidePolygonAndCircle(&m, &b.poly, id, &a.circle, id);
    std::swap(sa, sb);
  }
  b2WorldManifold wm;
  wm.Initialize(&m, id, sa->m_radius, id, sb->m_radius);
  float deepest = 0;
  for (int i = 0; i < m.pointCount; ++i) deepest = std::max(deepest, -wm.separations[i]);
  return deepest;
}

eng::Rigidbody2D* DynamicBody(const eng::Collider2D* c) {
  eng::Rigidbody2D* rb = c->gameObject()->GetComponentInParent<eng::Rigidbody2D>();
  return rb && rb->isActiveAndEnabled() && rb->simulated() && rb->bodyType() == eng::RigidbodyType2D::Dynamic ? rb
                                                                                                              : nullptr;
}

bool Joined(const eng::Rigidbody2D* a, const eng::Rigidbody2D* b) {
  for (const eng::HingeJoint2D* j : eng::FindObjectsOfType<eng::HingeJoint2D>()) {
    if (j->enableCollision()) continue;
    const eng::Rigidbody2D* own = j->gameObject()->GetComponentInParent<eng::Rigidbody2D>();
    if ((own == a && j->connectedBody() == b) || (own == b && j->connectedBody() == a)) return true;
  }
  return false;
}

bool Mover(const eng::GameObject* go) {
  for (const auto& c : go->components())
    for (std::string_view name : kMovers)
      if (c->typeName() == name) return true;
  return false;
}

/// Pairs of solid colliders that Box2D would push apart, overlapping deeper than `limit`.
std::vector<std::string> Overlaps(float limit, bool moversExempt) {
  std::vector<eng::Collider2D*> solids;
  for (eng::Collider2D* c : eng::FindObjectsOfType<eng::Collider2D>())
    if (c->isActiveAndEnabled() && !c->isTrigger()) solids.push_back(c);
  const eng::PhysicsWorld* world = eng::PhysicsWorld::current();
  std::vector<std::string> out;
  for (size_t i = 0; i < solids.size(); ++i) {
    for (size_t k = i + 1; k < solids.size(); ++k) {
      const eng::Collider2D *a = solids[i], *b = solids[k];
      eng::Rigidbody2D *ra = DynamicBody(a), *rb = DynamicBody(b);
      if (!ra && !rb) continue;  // neither moves: Box2D never pairs them
      if (a->gameObject()->GetComponentInParent<eng::Rigidbody2D>() ==
          b->gameObject()->GetComponentInParent<eng::Rigidbody2D>())
        continue;
      if (world && world->GetIgnoreLayerCollision(a->gameObject()->layer(), b->gameObject()->layer())) continue;
      if (ra && rb && Joined(ra, rb)) continue;
      if (moversExempt && ((ra && Mover(ra->gameObject())) || (rb && Mover(rb->gameObject())))) continue;
      Shape sa, sb;
      if (!WorldShape(a, sa) || !WorldShape(b, sb)) continue;
      if (const float d = Depth(sa, sb); d > limit) {
        std::ostringstream s;
        s << a->gameObject()->path() << " / " << b->gameObject()->path() << " by " << d * 100 << " cm";
        out.push_back(s.str());
      }
    }
  }
  return out;
}

/// The dynamic bodies, movers aside, not seen asleep at any frame of the next `seconds`.
std::vector<std::string> NeverAsleep(Harness& h, double seconds) {
  struct Watched {
    eng::Ref<eng::Rigidbody2D> rb;
    std::string path;
  };
  std::vector<Watched> restless;
  for (eng::Rigidbody2D* rb : eng::FindObjectsOfType<eng::Rigidbody2D>())
    if (rb->isActiveAndEnabled() && rb->simulated() && rb->bodyType() == eng::RigidbodyType2D::Dynamic &&
        !Mover(rb->gameObject()))
      restless.push_back({rb, rb->gameObject()->path()});
  h.RunUntil(
      [&] {
        // A body gone meanwhile (broken, destroyed) has come to rest in its own way.
        std::erase_if(restless, [](const Watched& w) { return !w.rb.IsValid() || w.rb->IsSleeping(); });
        return false;
      },
      seconds);
  std::vector<std::string> out;
  for (const Watched& w : restless) out.push_back(w.path);
  return out;
}

/// Runs until every cat has left the view or stood still for a second; false if one still walks
/// in view after kCatWalkLimit.
bool RunUntilCatsHaveWalked(Harness& h, const std::vector<eng::Ref<Cat>>& cats) {
  std::vector<float> last(cats.size(), std::nanf(""));
  for (double t = 0; t <= kCatWalkLimit; t += 1) {
    bool walked = true;
    for (size_t i = 0; i < cats.size(); ++i) {
      if (!cats[i].IsValid()) continue;
      const float x = cats[i]->transform().position().x;
      if (std::fabs(x) <= kCatGoneX && !(std::fabs(x - last[i]) < kCatStill)) walked = false;
      last[i] = x;
    }
    if (walked) return true;
    h.Seconds(1);
  }
  return false;
}

std::vector<std::string> StretchedRopes() {
  std::vector<std::string> out;
  for (const eng::HingeJoint2D* j : eng::FindObjectsOfType<eng::HingeJoint2D>()) {
    if (!j->isConnected()) continue;
    const eng::Vec2 own = j->transform().TransformPoint(j->anchor());
    const eng::Rigidbody2D* other = j->connectedBody();
    const eng::Vec2 held = other ? other->transform().TransformPoint(j->connectedAnchor()) : j->connectedAnchor();
    if (const float d = (own - held).Length(); d > kRopeStretch) {
      std::ostringstream s;
      s << j->gameObject()->path() << " by " << d * 100 << " cm";
      out.push_back(s.str());
    }
  }
  return out;
}

std::string Lines(const std::vector<std::string>& items) {
  std::string s;
  for (const std::string& i : items) s += "\n  " + i;
  return s;
}

class StageSettleTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { m_savedStage = GameSettings::STAGE_NO(); }
  void TearDown() override { GameSettings::STAGE_NO(m_savedStage); }
  Harness h;

 private:
  int m_savedStage = 0;
};

TEST_P(StageSettleTest, ComesToRestUntouched) {
  const int no = GetParam();
  // The start-up resets the stage to 1 once; run it first so the choice below stands.
  Global::instance()->CheckInitSetting();
  GameSettings::STAGE_NO(no);
  ASSERT_TRUE(h.LoadScene("LevelGame"));
  // The layout as written: the stage's objects exist before any physics step has moved them.
  ASSERT_TRUE(h.RunUntil([&] { return h.Find("StageData") != nullptr; }, 3.0)) << "stage " << no << " did not load";
  EXPECT_EQ(Lines(Overlaps(b2_linearSlop, false)), "") << "stage " << no << ": solids placed into each other";

  const auto game = [] { return eng::FindObjectOfType<LevelGame>(); };
  ASSERT_TRUE(h.RunUntil([&] { return game() && game()->IS_PLAYING(); }, 3.0));
  ASSERT_EQ(game()->stageData()->nStageNo, no);
  h.Seconds(kSettleSeconds);
  EXPECT_EQ(Lines(NeverAsleep(h, kWatchSeconds)), "")
      << "stage " << no << ": never at rest from " << kSettleSeconds << " s on";
  EXPECT_EQ(Lines(Overlaps(kSettledOverlap, true)), "") << "stage " << no << ": solids still overlapping once settled";
  EXPECT_EQ(Lines(StretchedRopes()), "") << "stage " << no << ": ropes pulled beyond their length";

  std::vector<eng::Ref<Cat>> cats;
  for (Cat* c : eng::FindObjectsOfType<Cat>()) cats.push_back(c);
  if (cats.empty()) return;
  ASSERT_TRUE(RunUntilCatsHaveWalked(h, cats))
      << "stage " << no << ": a cat still walks in view after " << kCatWalkLimit << " s";
  EXPECT_EQ(Lines(NeverAsleep(h, kWatchSeconds)), "") << "stage " << no << ": kept awake where a cat ends its walk";
}

std::vector<int> AllStages() {
  std::vector<int> v;
  for (int i = 1; i <= GameSettings::MAX_LEVEL; ++i) v.push_back(i);
  return v;
}

INSTANTIATE_TEST_SUITE_P(Stages, StageSettleTest, ::testing::ValuesIn(AllStages()),
                         [](const ::testing::TestParamInfo<int>& i) { return "Lv" + std::to_string(i.param); });

}  // namespace
}  // namespace tav::test
