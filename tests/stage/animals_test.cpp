// Creatures: the bird's patrol and fall, sheep set running by arrows and by other animals, the
// bat's burst, the cow's hint and the second cow's health.
#include <cmath>

#include "frame/msg_box.h"
#include "platform/physics/collider2d.h"
#include "platform/ui/animator.h"
#include "platform/ui/label.h"
#include "stage/animals.h"
#include "stage_fixture.h"

namespace tav::test {
namespace {

// Runs creatures in small stages built from JSON and checks how they move and react to being hit.
// Hits come in two ways: a real arrow from Shoot that has to fly and collide, or a damage message
// sent straight to the body when only the reaction matters. Time advances only through the
// harness, so positions are compared before and after a known number of seconds. The fixture's
// list of arrow stops shows whether an arrow that stuck to an animal was reported.
class AnimalsTest : public StageFixture {};

TEST_F(AnimalsTest, ABirdFliesToPos2TurnsThereFliesBackAndFallsWhenShot) {
  Open({R"({"template": "Bird", "name": "Bird_1", "position": [0, 1]})"});
  Bird* bird = Get<Bird>("StageData/Bird_1/Bird");
  ASSERT_NE(bird, nullptr);
  eng::Transform& t = bird->transform();
  EXPECT_EQ(bird->vPos1(), (eng::Vec2{-2, 0}));
  EXPECT_EQ(bird->vPos2(), (eng::Vec2{2, 0}));
  const float x0 = t.localPosition().x;
  h.Seconds(1.0);
  EXPECT_NEAR(t.localPosition().x - x0, 1.0f, 0.03f) << "1 unit per second towards Pos2";
  EXPECT_GT(t.localScale().x, 0);
  // The sign of the x scale tells which way the bird faces, so a negative value marks the moment
  // of the turn.
  ASSERT_TRUE(h.RunUntil([&] { return t.localScale().x < 0; }, 4.0));
  EXPECT_NEAR(t.localPosition().x, 2.0f, 0.1f) << "turned within 0.1 of Pos2";
  const float turnedAt = t.localPosition().x;
  h.Seconds(1.0);
  EXPECT_LT(t.localPosition().x, turnedAt - 0.8f) << "and flies back towards Pos1";
  EXPECT_FLOAT_EQ(t.localPosition().y, 0) << "it does not fall while alive";

  const eng::Vec2 at = t.position();
  // The bird is flying left at this point, so an arrow started 2.5 units to its left meets it head
  // on.
  Arrow* arrow = Shoot({at.x - 2.5f, at.y}, 0);
  // The reference can be asked whether the arrow still exists, which the raw pointer cannot once
  // the object is destroyed.
  const eng::ObjectRef arrowRef(arrow->gameObject());
  ASSERT_TRUE(h.RunUntil([&] { return bird->dead(); }, 1.0));
  EXPECT_FALSE(bird->GetComponent<eng::CircleCollider2D>()->enabled());
  ASSERT_TRUE(arrowRef.IsValid());
  EXPECT_EQ(arrowRef->transform().parent(), t.Find("ArrowRoot")) << "the arrow goes down with the bird";
  const float y = t.position().y;
  h.Seconds(0.6);
  EXPECT_LT(t.position().y, y - 0.5f) << "a dead bird falls";
  EXPECT_FALSE(bird->enabled());
}

TEST_F(AnimalsTest, ASheepBumpedByARunningAnimalRunsToo) {
  // The left sheep faces right and is already running into the right one.
  Open({Floor() + R"(,
        {"template": "Sheep", "name": "Sheep_1", "position": [-2, -3.3], "scale": [-1, 1],
         "set": {"Body": {"Sheep": {"m_bMove": true}}}},
        {"template": "Sheep", "name": "Sheep_2", "position": [0.5, -3.3]})"});
  Sheep* runner = Get<Sheep>("StageData/Sheep_1/Body");
  Sheep* idle = Get<Sheep>("StageData/Sheep_2/Body");
  ASSERT_TRUE(runner && idle);
  // The sign of the speed comes from the parent's x scale: -1 gives a positive speed, to the
  // right, and the default scale a negative one.
  EXPECT_GT(runner->m_Speed, 0) << "a parent facing right walks it right";
  EXPECT_LT(idle->m_Speed, 0);
  // The sheep start 2.5 units apart, too far to meet in 0.3 s. The second one still standing here
  // shows that the later start comes from the bump and not from the stage opening.
  h.Seconds(0.3);
  EXPECT_FALSE(idle->m_bMove);
  ASSERT_TRUE(h.RunUntil([&] { return idle->m_bMove; }, 3.0)) << "the bump starts it";
  EXPECT_EQ(idle->anim.Get()->currentState(), "Run");
  EXPECT_EQ(runner->anim.Get()->currentState(), "Idle") << "set moving by data, it never had a reason to run";
}

TEST_F(AnimalsTest, AnArrowStartsASheepAndItCarriesTheArrow) {
  Open({Floor() + R"(, {"template": "Sheep", "name": "Sheep_1", "position": [0, -3.3]})"});
  Sheep* sheep = Get<Sheep>("StageData/Sheep_1/Body");
  Arrow* arrow = Shoot({-3, -2.8f}, 0);
  const eng::ObjectRef arrowRef(arrow->gameObject());
  ASSERT_TRUE(h.RunUntil([&] { return sheep->m_bMove; }, 1.0));
  ASSERT_TRUE(arrowRef.IsValid());
  EXPECT_EQ(arrowRef->transform().parent(), sheep->transform().Find("ArrowRoot"));
  // Offset from sheep to arrow, taken just after the hit. If the arrow were not carried along, it
  // would change as the sheep runs.
  const eng::Vec2 offset = arrowRef->transform().position() - sheep->transform().position();
  const float x = sheep->transform().position().x;
  h.Seconds(1.0);
  // Without this check the next one would also pass for a sheep and an arrow that both stood
  // still.
  EXPECT_GT(std::abs(sheep->transform().position().x - x), 0.3f);
  EXPECT_LT(eng::Vec2::Distance(arrowRef->transform().position() - sheep->transform().position(), offset), 1e-3f)
      << "the arrow moves with the sheep";
  ASSERT_EQ(stops.size(), 1u);
}

TEST_F(AnimalsTest, ABatBurstsByArrowAndAgainByBombAndStaysHidden) {
  Open({R"({"template": "Bat", "name": "Bat_1", "position": [0, 0]})"});
  Bat* bat = Get<Bat>("StageData/Bat_1/Body");
  ASSERT_NE(bat, nullptr);
  Shoot({-3, 0}, 0);
  ASSERT_TRUE(h.RunUntil([&] { return !Shown("StageData/Bat_1/Body/Figure"); }, 1.0));
  EXPECT_TRUE(Shown("StageData/Bat_1/Body/Fx"));
  // The arrow hangs under the bat's ArrowRoot, although the figure itself is hidden.
  EXPECT_EQ(h.Find("StageData/Bat_1/Body/ArrowRoot")->transform().childCount(), 1);
  h.Seconds(0.5);
  // The message takes the place of a blast, so the second burst does not depend on a bomb's timing
  // or reach.
  h.Find("StageData/Bat_1/Body")->SendMessage("OnMsgDamageByBomb");
  h.Frames(2);
  EXPECT_FALSE(Shown("StageData/Bat_1/Body/Figure"));
  EXPECT_TRUE(Shown("StageData/Bat_1/Body/Fx")) << "the burst shows again";
}

TEST_F(AnimalsTest, ACowHitTwiceKeepsRunningAndItsHintGoesAtTheFirstHit) {
  Open({Floor() + R"(, {"template": "Cow", "name": "Cow_1", "position": [0, -3.3]})"});
  eng::GameObject* body = h.Find("StageData/Cow_1/Body");
  // The test adds the hint itself, as a child of the body named Tutorial. It has to be there
  // before the first hit, which is what hides it.
  eng::GameObject* hint = eng::GameObject::Create("Tutorial");
  hint->transform().SetParent(&body->transform(), false);
  Cow* cow = body->GetComponent<Cow>();
  body->SendMessage("OnMsgDamageByArrow");
  EXPECT_TRUE(cow->m_bMove);
  EXPECT_FALSE(hint->activeSelf());
  body->SendMessage("OnMsgDamageByArrow");
  // Measured after the second hit, so the 1.2 units to the left expected over the next second show
  // that this hit neither stops the cow nor makes it faster.
  const float x = body->transform().position().x;
  h.Seconds(1.0);
  EXPECT_TRUE(cow->m_bMove);
  EXPECT_NEAR(body->transform().position().x, x - 1.2f, 0.1f);
}

// Looks through the labels of the whole scene for an exact match, so the caller needs no path to
// the message box's label.
bool ShowsText(std::string_view text) {
  for (eng::UILabel* l : eng::FindObjectsOfType<eng::UILabel>())
    if (l->text() == text) return true;
  return false;
}

TEST_F(AnimalsTest, TheSecondCowDropsAtItsTwentiethHitAndSaysSoEachTimeAfter) {
  Open({Floor() + R"(, {"template": "Cow2", "name": "Cow_1", "position": [0, -3.3]})"});
  eng::GameObject* body = h.Find("StageData/Cow_1/Body");
  Cow2* cow = body->GetComponent<Cow2>();
  // One hit short of the limit. Health must still be above zero here, so the boundary lies exactly
  // between hit 19 and hit 20.
  for (int i = 0; i < 19; ++i) body->SendMessage("OnMsgDamageByArrow");
  h.Frames(1);
  EXPECT_FALSE(cow->dead());
  EXPECT_GT(cow->HP(), 0);
  // Health is a fraction that is used directly as the bar's x scale.
  EXPECT_NEAR(h.Find("StageData/Cow_1/Body/HealthBar/Fill")->transform().localScale().x, cow->HP(), 1e-6f);
  EXPECT_FALSE(MsgBox::instance()->IsActiveMsg());
  body->SendMessage("OnMsgDamageByArrow");
  h.Frames(1);
  EXPECT_TRUE(cow->dead());
  EXPECT_EQ(cow->HP(), 0);
  EXPECT_TRUE(MsgBox::instance()->IsActiveMsg());
  EXPECT_TRUE(ShowsText("COW DEAD"));
  const float x = body->transform().position().x;
  h.Seconds(0.5);
  EXPECT_NEAR(body->transform().position().x, x, 1e-3f) << "a dead cow stops";
  // The box has to be closed first, otherwise the check after the next hit would see the one left
  // open by the twentieth.
  MsgBox::instance()->OnClickOk();
  body->SendMessage("OnMsgDamageByArrow");
  EXPECT_TRUE(MsgBox::instance()->IsActiveMsg()) << "every further hit says it again";
}

}  // namespace
}  // namespace tav::test
