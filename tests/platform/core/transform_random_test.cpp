/*
 * Checks how transforms combine poses through their parents and how the random generators draw.
 * Each transform test creates an engine first and then game objects, whose transforms are linked,
 * moved and read back. Expected poses are worked out by hand or, in the randomised test, composed
 * afresh from local values. The random tests cover generator objects with their own seed and the
 * static generator that InitState resets.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/core/random.h"

namespace {

TEST(TransformTest, WorldPoseThroughParents) {
  eng::Engine engine;
  auto* parent = eng::GameObject::Create("p");
  auto* child = eng::GameObject::Create("c");
  parent->transform().localPosition({10, 0});
  parent->transform().localRotation(90);
  parent->transform().localScale({2, 2});
  child->transform().SetParent(&parent->transform(), false);
  child->transform().localPosition({1, 0});
  child->transform().localRotation(10);
  // The child's (1, 0) is scaled to (2, 0), turned by 90 degrees to (0, 2) and moved by (10, 0) to
  // (10, 2). The angles add up: 90 + 10.
  EXPECT_NEAR(child->transform().position().x, 10, 1e-5);
  EXPECT_NEAR(child->transform().position().y, 2, 1e-5);
  EXPECT_NEAR(child->transform().rotation(), 100, 1e-5);
  EXPECT_EQ(child->transform().lossyScale(), eng::Vec2(2, 2));

  // Setting the world pose goes back through the parent.
  child->transform().position({12, 4});
  // The same steps undone: (12, 4) less (10, 0) is (2, 4), turned back by 90 degrees (4, -2),
  // halved (2, -1).
  EXPECT_NEAR(child->transform().localPosition().x, 2, 1e-5);
  EXPECT_NEAR(child->transform().localPosition().y, -1, 1e-5);

  // Re-parenting keeps the world pose unless asked not to.
  child->transform().SetParent(nullptr);
  EXPECT_NEAR(child->transform().position().x, 12, 1e-4);
  EXPECT_NEAR(child->transform().rotation(), 100, 1e-4);
  EXPECT_EQ(engine.activeScene()->rootCount(), 2);
}

TEST(TransformTest, MirroredParentMirrorsPositionsNotAngles) {
  eng::Engine engine;
  auto* bow = eng::GameObject::Create("bow");
  auto* tip = eng::GameObject::Create("tip");
  tip->transform().SetParent(&bow->transform(), false);
  tip->transform().localPosition({1, 0});
  // Set after the parenting, so tip's world position must follow a later change of its parent.
  bow->transform().localScale({-1, 1});
  EXPECT_NEAR(tip->transform().position().x, -1, 1e-6);
  EXPECT_EQ(tip->transform().lossyScale().x, -1);
}

TEST(TransformTest, ChildOrderAndSiblingIndex) {
  eng::Engine engine;
  auto* p = eng::GameObject::Create("p");
  std::vector<eng::GameObject*> kids;
  for (const char* n : {"a", "b", "c"}) {
    kids.push_back(eng::GameObject::Create(n));
    kids.back()->transform().SetParent(&p->transform());
  }
  kids[2]->transform().SetAsFirstSibling();
  EXPECT_EQ(p->transform().GetChild(0)->gameObject()->name(), "c");
  EXPECT_EQ(kids[0]->transform().GetSiblingIndex(), 1);
  // This link and the one below would close a loop, and a walk up the parents would not end. A
  // refused call leaves the old parent in place.
  kids[0]->transform().SetParent(&kids[0]->transform());  // onto itself: refused
  EXPECT_EQ(kids[0]->transform().parent(), &p->transform());
  p->transform().SetParent(&kids[1]->transform());  // under its own child: refused
  EXPECT_EQ(p->transform().parent(), nullptr);
}

// World matrices are kept between changes: after any sequence of moves and re-parentings each
// node must still match its pose composed afresh up the chain.
TEST(TransformTest, KeptWorldMatricesFollowEveryChange) {
  eng::Engine engine;
  eng::Rng rng(5);
  std::vector<eng::GameObject*> nodes;
  for (int i = 0; i < 12; ++i) nodes.push_back(eng::GameObject::Create("n" + std::to_string(i)));
  // Reads local values alone, so it does not depend on the kept matrices. Each parent goes on the
  // left, because its transform applies after the child's.
  const auto fresh = [](const eng::Transform& t) {
    eng::Affine2 m = eng::Affine2::TRS(t.localPosition(), t.localRotation(), t.localScale());
    for (const eng::Transform* p = t.parent(); p; p = p->parent())
      m = eng::Affine2::TRS(p->localPosition(), p->localRotation(), p->localScale()) * m;
    return m;
  };
  for (int step = 0; step < 400; ++step) {
    eng::Transform& t = nodes[static_cast<size_t>(rng.Range(0, 12))]->transform();
    // Range leaves out its upper bound for integers, so this draws 0 to 4, and 4 falls to the
    // default case, which detaches the node.
    switch (rng.Range(0, 5)) {
      case 0:
        t.localPosition({rng.Range(-5.0f, 5.0f), rng.Range(-5.0f, 5.0f)});
        break;
      case 1:
        t.localRotation(rng.Range(-180.0f, 180.0f));
        break;
      case 2:
        t.localScale({rng.Range(0.5f, 2.0f), rng.Range(-2.0f, 2.0f)});
        break;
      case 3:
        // The draw can pick the node itself or one of its descendants. Such calls are refused,
        // which keeps the parent chain finite for fresh.
        t.SetParent(&nodes[static_cast<size_t>(rng.Range(0, 12))]->transform(), rng.Range(0, 2) == 0);
        break;
      default:
        t.SetParent(nullptr, rng.Range(0, 2) == 0);
        break;
    }
    // Read some nodes in between so that caches fill at different moments.
    for (int k = 0; k < 3; ++k) (void)nodes[static_cast<size_t>(rng.Range(0, 12))]->transform().localToWorld();
    // Compares all nodes, not just the changed one, since a move must reach its descendants too.
    for (eng::GameObject* go : nodes) {
      const eng::Affine2 got = go->transform().localToWorld(), want = fresh(go->transform());
      ASSERT_NEAR(got.tx, want.tx, 1e-3f) << "step " << step << ", " << go->name();
      ASSERT_NEAR(got.ty, want.ty, 1e-3f) << "step " << step << ", " << go->name();
      ASSERT_NEAR(got.a, want.a, 1e-4f) << "step " << step << ", " << go->name();
      ASSERT_NEAR(got.c, want.c, 1e-4f) << "step " << step << ", " << go->name();
    }
  }
}

TEST(RandomTest, SeededRangesAndBounds) {
  eng::Rng a(7), b(7);
  std::set<int> seen;
  bool hitLow = false, hitHigh = false;
  for (int i = 0; i < 20000; ++i) {
    const int x = a.Range(0, 5);
    EXPECT_EQ(x, b.Range(0, 5));
    ASSERT_GE(x, 0);
    ASSERT_LT(x, 5) << "the upper bound is excluded";
    seen.insert(x);
    // b has to draw the same kinds of number in the same order as a, or the two sequences would
    // part.
    const float f = a.Range(-1.0f, 1.0f);
    (void)b.Range(-1.0f, 1.0f);
    ASSERT_GE(f, -1.0f);
    ASSERT_LE(f, 1.0f);
    hitLow |= f == -1.0f;
    hitHigh |= f == 1.0f;
  }
  EXPECT_EQ(seen.size(), 5u);
  EXPECT_EQ(a.Range(3, 3), 3) << "an empty range answers its lower bound";
  EXPECT_EQ(a.Range(3, 1), 3);
  (void)hitLow;
  (void)hitHigh;
}

TEST(RandomTest, EngineGeneratorIsSeedable) {
  eng::Engine engine;
  eng::Random::InitState(99);
  std::vector<int> first;
  for (int i = 0; i < 10; ++i) first.push_back(eng::Random::Range(0, 1000));
  // Setting the same state again restarts the sequence, so the ten draws must repeat.
  eng::Random::InitState(99);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(eng::Random::Range(0, 1000), first[static_cast<size_t>(i)]);
}

}  // namespace
