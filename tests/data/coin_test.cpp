/*
 * Checks the gold counter shown on a screen: its texts, which of its parts are visible, and where
 * its icon goes. MakeCoin builds the labels and the icon in a named scene and attaches a Coin
 * wired to them. From then on the tests change the gold through DataManager, whose gold event
 * makes the Coin update itself. Gold stored before MakeCoin is what the counter shows first.
 */
#include "data/coin.h"

#include <cmath>

#include <gtest/gtest.h>

#include "data/data_manager.h"
#include "platform/core/engine.h"
#include "platform/core/game_object.h"
#include "platform/render/text.h"
#include "platform/ui/label.h"
#include "player_data_fixture.h"

namespace tav {
namespace {

class CoinTest : public test::PlayerDataTest {
 protected:
  // The labels measured their text; without a render system nobody else closes the fonts.
  ~CoinTest() override { eng::Text::CloseFonts(); }

  // The gold counter of a screen: the label at x = 100, the icon somewhere else.
  Coin& MakeCoin(const char* scene) {
    // The scene's name decides whether the icon is moved, so the scene is made active before the
    // Coin is attached.
    m_engine.SetActiveScene(m_engine.CreateScene(scene));
    eng::GameObject* root = eng::GameObject::Create("Coin");
    auto child = [root](const char* name) {
      eng::GameObject* go = eng::GameObject::Create(name);
      go->transform().SetParent(&root->transform());
      return go;
    };
    m_label = child("LabelMyGold")->AddComponent<eng::UILabel>();
    m_label->transform().localPosition({100, 10});
    m_icon = child("Icon");
    m_icon->transform().localPosition({300, 12});
    m_effect = child("GainDirect");
    // The effect and the spend label start hidden, so a test that finds one active knows an event
    // switched it on.
    m_effect->SetActive(false);
    m_gain = child("LabelGain")->AddComponent<eng::UILabel>();
    m_consume = child("LabelConsume")->AddComponent<eng::UILabel>();
    m_consume->gameObject()->SetActive(false);
    // Fields are set before the component wakes, as the scene loader does.
    auto made = std::make_unique<Coin>();
    made->labelMyGold = m_label;
    made->transIcon = m_icon;
    made->objGainDirect = m_effect;
    made->labelGainGold = m_gain;
    made->labelConsumeGold = m_consume;
    // The root object takes over the Coin, so the reference is good only as long as that object
    // lives.
    return *static_cast<Coin*>(root->Attach(std::move(made)));
  }

  // Destroyed after the destructor body above has run, so the fonts are closed while the engine
  // still exists.
  eng::Engine m_engine;
  // These point at the parts made by the latest MakeCoin, and another call overwrites them.
  eng::UILabel* m_label = nullptr;
  eng::GameObject* m_icon = nullptr;
  eng::GameObject* m_effect = nullptr;
  eng::UILabel* m_gain = nullptr;
  eng::UILabel* m_consume = nullptr;
};

TEST_F(CoinTest, ShowsGainsAndSpendsFromTheGoldEvent) {
  ASSERT_TRUE(DataManager::GOLD(12345));
  MakeCoin("LevelGame");
  EXPECT_EQ(m_label->text(), "12,345");
  DataManager* data = DataManager::instance();

  // The sign of the change picks the label: 12345 less 1500 leaves 10,845 and fills the spend
  // label, while the gain below hides that label and shows the effect.
  ASSERT_TRUE(data->ConsumeGold(1500));
  EXPECT_EQ(m_consume->text(), "-1,500");
  EXPECT_EQ(m_label->text(), "10,845");
  EXPECT_TRUE(m_consume->gameObject()->activeSelf());
  EXPECT_FALSE(m_effect->activeSelf());

  (void)data->IncreaseGold(250);
  EXPECT_EQ(m_gain->text(), "+250");
  EXPECT_EQ(m_label->text(), "11,095");
  EXPECT_FALSE(m_consume->gameObject()->activeSelf());
  EXPECT_TRUE(m_effect->activeSelf());

  // A refused spend changes nothing on the counter.
  EXPECT_FALSE(data->ConsumeGold(999999));
  EXPECT_EQ(m_label->text(), "11,095");
  EXPECT_EQ(m_consume->text(), "-1,500");
}

TEST_F(CoinTest, IconGoesLeftOfTheLabelOutsideTheLobbies) {
  ASSERT_TRUE(DataManager::GOLD(7));
  MakeCoin("LevelGame");
  const float narrow = m_label->printedSize().x;
  ASSERT_LT(narrow, 50.0f);  // one digit
  // The icon keeps 25 from the label's text, which counts as at least 50 wide: 100 - 50 - 25 = 25.
  EXPECT_FLOAT_EQ(m_icon->transform().localPosition().x, 100 - 50 - 25);
  EXPECT_FLOAT_EQ(m_icon->transform().localPosition().y, 12);
  (void)DataManager::instance()->IncreaseGold(123456780);
  // Nine digits now make the text wider than 50, so its real width counts, cut to a whole number.
  const float wide = m_label->printedSize().x;
  ASSERT_GT(wide, 50.0f);
  EXPECT_FLOAT_EQ(m_icon->transform().localPosition().x, 100 - std::trunc(wide) - 25);
  for (const char* lobby : {"Lobby", "Special"}) {
    MakeCoin(lobby);
    EXPECT_FLOAT_EQ(m_icon->transform().localPosition().x, 300) << lobby;
  }
  EXPECT_FLOAT_EQ(Coin::IconX(100, 80.9f), 100 - 80 - 25);
  EXPECT_FLOAT_EQ(Coin::IconX(100, 49.0f), 100 - 50 - 25);
}

TEST_F(CoinTest, StopsListeningWhenDestroyed) {
  // The event belongs to the class and not to one manager, so the test compares with the count
  // before.
  const size_t before = DataManager::ActionUpdateGold.subscriberCount();
  Coin& coin = MakeCoin("LevelGame");
  EXPECT_EQ(DataManager::ActionUpdateGold.subscriberCount(), before + 1);
  eng::DestroyImmediate(coin.gameObject());
  EXPECT_EQ(DataManager::ActionUpdateGold.subscriberCount(), before);
  (void)DataManager::instance()->IncreaseGold(5);  // no one left to call
}

}  // namespace
}  // namespace tav
