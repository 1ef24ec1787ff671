// Fruit and balloons hit by arrows, water, windmills and clouds.
#include "stage/scenery.h"
#include "stage_fixture.h"

namespace tav::test {
namespace {

// Checks targets that arrows burst or cut, and scenery that moves by itself. Hits are followed in
// two places: the static ActionHit events, which a test may subscribe to, and the child objects
// that are swapped when something bursts. Windmills and clouds get fixed settings through the
// stage JSON, so their motion over a known time can be computed. A bomb dropped into water stands
// for anything that falls in.
class SceneryTest : public StageFixture {};

TEST_F(SceneryTest, ABalloonTouchedByTwoArrowsReportsOneHit) {
  Open(
      {R"({"template": "Balloon", "name": "Balloon_1", "position": [0, 0], "set": {"": {"Balloon": {"m_eType": "Cherry"}}}})"});
  std::vector<std::pair<int, eng::Vec2>> hits;
  // Keeps each report in order, so a second one from the other arrow would show in the size.
  eng::EventSubscription sub(Balloon::ActionHit,
                             Balloon::ActionHit.Subscribe([&](int k, eng::Vec2 at) { hits.emplace_back(k, at); }));
  Shoot({-2, 0.1f}, 0);
  Shoot({-2, -0.1f}, 0);
  h.Seconds(0.4);
  ASSERT_EQ(hits.size(), 1u);
  // The kind travels through the event as a number; Cherry arrives as 2.
  EXPECT_EQ(hits[0].first, 2);
  EXPECT_LT(eng::Vec2::Distance(hits[0].second, {0, 0}), 0.5f);
  EXPECT_FALSE(Shown("StageData/Balloon_1/Mesh"));
  EXPECT_TRUE(Shown("StageData/Balloon_1/Burst"));
  h.Seconds(2.0);
  EXPECT_TRUE(Gone("StageData/Balloon_1"));
}

TEST_F(SceneryTest, AFruitCutWithNoGameToScoreItShowsTheCutAndReportsNothing) {
  Open({R"({"template": "Fruit", "name": "Fruit_1", "position": [0, 0]})"});
  // Makes sure the event really has no listener, since cutting a fruit in that state is what this
  // test is about.
  ASSERT_EQ(Fruit::ActionHit.subscriberCount(), 0u);
  Shoot({-2, 0}, 0);
  h.Seconds(0.3);
  EXPECT_TRUE(Shown("StageData/Fruit_1/Cut"));
  EXPECT_FALSE(Shown("StageData/Fruit_1/Mesh"));
  EXPECT_EQ(game()->STATUS(), LevelGame::GameState::Playing) << "a stray fruit changes nothing in play";
  h.Seconds(2.0);
  EXPECT_TRUE(Gone("StageData/Fruit_1"));
}

// The expected change is signed: positive degrees turn counterclockwise.
struct MillCase {
  const char* name;
  bool right;
  float perSecond;
};
class WindMillTest : public SceneryTest, public ::testing::WithParamInterface<MillCase> {};

TEST_P(WindMillTest, TurnsItsSpeedEachSecond) {
  Open({std::string(R"({"template": "WindMill", "name": "Mill_1", "position": [0, -3.3],
                         "set": {"Sails": {"rotation": 33, "WindMill": {"DirectRight": )") +
        (GetParam().right ? "true" : "false") + R"(, "speed": 40}}}})"});
  eng::Transform& sails = h.Find("StageData/Mill_1/Sails")->transform();
  const float at = sails.localRotation();
  h.Seconds(1.0);
  // Starting at 33, the clockwise mill ends near -7. The difference only comes out as -40 if the
  // angle is not wrapped to 353.
  EXPECT_NEAR(sails.localRotation() - at, GetParam().perSecond, 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Ways, WindMillTest,
                         ::testing::Values(MillCase{"Clockwise", false, -40}, MillCase{"CounterClockwise", true, 40}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(SceneryTest, ACloudThatDriftsOutOfViewOnTheLeftComesBackAtSeven) {
  // Equal lower and upper limits leave one possible speed, 2, which the cloud holds as -2 because
  // it drifts left.
  Open({R"({"name": "Far", "children": [{"template": "Cloud", "name": "Cloud_1", "position": [-8.9, 2.5],
            "set": {"": {"Cloud": {"speedMin": 2, "speedMax": 2}}}}]})"});
  Cloud* cloud = Get<Cloud>("StageData/Far/Cloud_1");
  h.Frames(2);
  EXPECT_FLOAT_EQ(cloud->m_Speed, -2);
  // A cloud moving left from -8.9 can only get above zero by being put back, and stopping in that
  // very frame catches it before it drifts off the return position.
  ASSERT_TRUE(h.RunUntil([&] { return cloud->transform().position().x > 0; }, 3.0));
  EXPECT_FLOAT_EQ(cloud->transform().position().x, Cloud::kReturnX);
  EXPECT_FLOAT_EQ(cloud->transform().position().y, 2.5f);
}

TEST_F(SceneryTest, WaterSplashesWhatFallsIn) {
  Open({R"({"template": "Water", "name": "Water_1", "position": [0, -3]},
           {"template": "Bomb", "name": "Bomb_1", "position": [0, -1.5]})"});
  ASSERT_TRUE(h.RunUntil([&] { return CountUnderStage("Splash") == 1; }, 2.0));
}

}  // namespace
}  // namespace tav::test
