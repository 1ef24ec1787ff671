/*
 * Drives the interface widgets as a player would: tests press, move and release a pointer or type
 * text, step frames, and then read labels, transforms and component state. Input is given first
 * and checked after at least one frame has run. The gallery tests work on a loaded scene, while
 * the hit test and the tween tests build their own objects in a created one. Tween and animation
 * checks advance the harness clock and compare the result with the value expected at that time.
 */
#include <gtest/gtest.h>

#include "platform/core/engine.h"
#include "platform/render/text_entry.h"
#include "platform/ui/button.h"
#include "platform/ui/event_system.h"
#include "platform/ui/label.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/sprite.h"
#include "platform/ui/sprite_animation.h"
#include "platform/ui/text_input.h"
#include "platform/ui/touch.h"
#include "platform/ui/tween.h"
#include "platform/ui/widget.h"
#include "support/harness.h"

namespace {

using eng::GameObject;
using eng::Vec2;

// Interface units (origin centre, y up) to the harness's reference pixels (top left, y down).
Vec2 Ref(Vec2 ui) { return {640 + ui.x, 360 - ui.y}; }

// Press and release fall in separate frames, so the pointer is seen down before it goes up. The
// point is in interface units: {-450, 150} becomes {190, 210} in reference pixels, from 640 - 450
// and 360 - 150.
void Click(tav::test::Harness& h, Vec2 ui) {
  const Vec2 p = Ref(ui);
  h.Press(p.x, p.y);
  h.Frames(1);
  h.Release();
  h.Frames(1);
}

// gtest builds a new fixture for each test, so the scene is loaded afresh and clicks or toggles
// from one test do not reach the next. A failed ASSERT in SetUp keeps the test body from running
// without its scene.
class GalleryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h.LoadScene("UiGallery"));
    h.Frames(1);
  }
  tav::test::Harness h;
};

TEST_F(GalleryTest, ButtonCallsItsNamedMethodOnClickOnly) {
  Click(h, {-450, 150});
  EXPECT_EQ(h.Label("UI/Clicks"), "Clicks: 1");
  // Pressing, then releasing elsewhere, is no click.
  const Vec2 p = Ref({-450, 150});
  h.Press(p.x, p.y);
  h.Frames(1);
  // The pointer ends 300 pixels right of the press, at x 490, before it is released, so the count
  // must stay at 1.
  h.Move(p.x + 300, p.y);
  h.Frames(1);
  h.Release();
  h.Frames(1);
  EXPECT_EQ(h.Label("UI/Clicks"), "Clicks: 1");
  Click(h, {-450, 150});
  EXPECT_EQ(h.Label("UI/Clicks"), "Clicks: 2");
}

TEST_F(GalleryTest, ToggleFlipsShowsItsFaceAndRunsItsAction) {
  auto* tg = h.Find("UI/Toggle")->GetComponent<eng::UIToggle>();
  ASSERT_FALSE(tg->value());
  // One click must change three things together: the value, the label set by the action, and the
  // active face. The On and Off children are never both active.
  Click(h, {-450, 30});
  EXPECT_TRUE(tg->value());
  EXPECT_EQ(h.Label("UI/Music"), "Music on");
  GameObject* toggle = h.Find("UI/Toggle");
  EXPECT_TRUE(toggle->transform().Find("On")->gameObject()->activeSelf());
  EXPECT_FALSE(toggle->transform().Find("Off")->gameObject()->activeSelf());
  Click(h, {-450, 30});
  EXPECT_FALSE(tg->value());
  EXPECT_EQ(h.Label("UI/Music"), "Music off");
}

TEST_F(GalleryTest, SwitchedOffEventSystemDispatchesNothing) {
  GameObject* es = h.Find("EventSystem");
  es->SetActive(false);
  Click(h, {-450, 150});
  EXPECT_EQ(h.Label("UI/Clicks"), "Clicks: 0");
  // The pointer was last pressed on the button, yet the hover query also answers no while the
  // event system is off.
  EXPECT_FALSE(eng::EventSystem::IsPointerOverWidget());
  // A tree with its own input (the message box overlay) still takes touches.
  h.Find("UI")->GetComponent<eng::UIRoot>()->ownInput = true;
  // The count goes from 0 to 1 and not to 2, so the click made while input was off was dropped,
  // not kept for later.
  Click(h, {-450, 150});
  EXPECT_EQ(h.Label("UI/Clicks"), "Clicks: 1");
}

TEST_F(GalleryTest, PointerOverWidgetAndConsumedPress) {
  const Vec2 button = Ref({-450, 150});
  // Hovering alone satisfies the pointer query. A press on a widget is also marked as consumed,
  // and pressedObject names the widget that took it.
  h.Move(button.x, button.y);
  h.Frames(1);
  EXPECT_TRUE(eng::EventSystem::IsPointerOverWidget());
  h.Press(button.x, button.y);
  h.Frames(1);
  EXPECT_TRUE(eng::EventSystem::pressConsumed());
  EXPECT_EQ(eng::EventSystem::pressedObject(), h.Find("UI/Button"));
  h.Release();
  h.Frames(2);
  // {0, 250} has no widget under it, so the press is left unconsumed.
  const Vec2 sky = Ref({0, 250});
  h.Press(sky.x, sky.y);
  h.Frames(1);
  EXPECT_FALSE(eng::EventSystem::IsPointerOverWidget());
  EXPECT_FALSE(eng::EventSystem::pressConsumed());
  h.Release();
  h.Frames(1);
}

TEST_F(GalleryTest, DragMovesScrollContentByTheDragThenStaysInBounds) {
  eng::Transform& content = h.Find("UI/Scroll/Content")->transform();
  const float y0 = content.localPosition().y;
  const Vec2 p = Ref({330, 0});
  h.Press(p.x, p.y);
  h.Frames(1);
  // Five steps of 20 reference pixels raise the content by 100 interface units, since the two
  // scales match. Reference y grows downwards, so moving up the screen subtracts.
  for (int i = 1; i <= 5; ++i) {
    h.Move(p.x, p.y - 20.0f * static_cast<float>(i));  // up the screen by 100 in all
    h.Frames(1);
  }
  EXPECT_NEAR(content.localPosition().y, y0 + 100, 1e-3);
  EXPECT_FLOAT_EQ(content.localPosition().x, -170);  // vertical only
  // A click does not fire at the end of a drag, and the glide ends inside the bounds.
  h.Release();
  // Three seconds let the glide settle before the resting place is read, which must lie within the
  // scroll limits of 160 and 340.
  h.Seconds(3);
  const float y = content.localPosition().y;
  EXPECT_GE(y, 160);
  EXPECT_LE(y, 340);
  EXPECT_GT(y, y0 + 100);  // momentum carried it on
}

TEST_F(GalleryTest, GridPlacesChildrenInOrder) {
  eng::Transform& content = h.Find("UI/Scroll/Content")->transform();
  ASSERT_EQ(content.childCount(), 12);
  // Cells are 170 apart, three to a row, filled left to right and then downwards. Child 11 is in
  // column 11 % 3 = 2 and row 11 / 3 = 3, hence {340, -510}.
  const struct {
    int child;
    Vec2 pos;
  } cases[] = {{0, {0, 0}}, {1, {170, 0}}, {2, {340, 0}}, {3, {0, -170}}, {11, {340, -510}}};
  for (auto& c : cases) EXPECT_EQ(content.GetChild(c.child)->localPosition(), c.pos) << c.child;
  auto* grid = content.gameObject()->GetComponent<eng::UIGrid>();
  content.GetChild(1)->gameObject()->SetActive(false);
  // An inactive child takes no cell, so child 2 moves into the place child 1 had. Reposition
  // applies the layout at once, without a frame.
  grid->Reposition();
  EXPECT_EQ(content.GetChild(2)->localPosition(), (Vec2{170, 0}));
  // Vertical fills a column before starting the next. Child 1 is still inactive, so child 3 is the
  // third one placed and ends the first column, and child 4 opens the second.
  grid->arrangement = eng::GridArrangement::Vertical;
  grid->Reposition();
  EXPECT_EQ(content.GetChild(3)->localPosition(), (Vec2{0, -340}));
  EXPECT_EQ(content.GetChild(4)->localPosition(), (Vec2{170, 0}));
}

TEST_F(GalleryTest, TextInputTakesTypedTextWhileFocused) {
  // The field has no focus yet, so this text must not turn up in it later.
  eng::TextEntry::Type("ignored");
  Click(h, {-330, -140});
  eng::TextEntry::Type("X");
  // Entries are handled in the order they were queued: X is added, Backspace removes it, then the
  // syllable follows the original text. The bar at the end is the caret, present while the field
  // has focus.
  eng::TextEntry::Push({eng::TextEntryEvent::Kind::Backspace, {}});
  eng::TextEntry::Type("한");
  h.Frames(1);
  EXPECT_EQ(h.Label("UI/Input/Text"), "Player한|");
  eng::TextEntry::Push({eng::TextEntryEvent::Kind::Submit, {}});
  h.Frames(1);
  EXPECT_EQ(h.Label("UI/Input/Text"), "Player한");
  EXPECT_EQ(eng::UIInput::focused(), nullptr);
}

// Hits are answered front to back; what a clipping panel hides is not hit.
TEST(UiRaycast, OrdersByDepthAndLeavesOutClippedAreas) {
  tav::test::Harness h;
  h.engine().CreateScene("Hits");
  auto* root = GameObject::Create("UI");
  root->AddComponent<eng::UIRoot>();
  // Each widget is 200 by 200 around its position: Front covers x from -50 to 150, Mid covers y
  // from -50 to 150, and Back reaches 100 each way.
  auto make = [&](const char* name, eng::Transform* parent, Vec2 pos, int depth) {
    auto* go = GameObject::Create(name);
    go->transform().SetParent(parent, false);
    go->transform().localPosition(pos);
    auto* s = go->AddComponent<eng::UISprite>();
    s->size({200, 200});
    s->depth = depth;
    go->AddComponent<eng::UITouchArea>();
    return go;
  };
  GameObject* back = make("Back", &root->transform(), {0, 0}, 1);
  GameObject* front = make("Front", &root->transform(), {50, 0}, 5);
  GameObject* mid = make("Mid", &root->transform(), {0, 50}, 3);
  auto* clipObj = GameObject::Create("Clip");
  clipObj->transform().SetParent(&root->transform(), false);
  auto* panel = clipObj->AddComponent<eng::UIPanel>();
  panel->clipping = true;
  panel->depth = 2;
  panel->clipRect = {-50, -50, 100, 100};
  GameObject* clipped = make("Clipped", &clipObj->transform(), {0, 0}, 0);
  h.Frames(1);

  auto names = [](Vec2 ui) {
    std::vector<std::string> out;
    for (const eng::UIHit& hit : eng::ui::RaycastAll(eng::ui::InterfaceToScreen(ui)))
      out.push_back(hit.gameObject->name());
    return out;
  };
  // The clipping panel's depth puts its widgets in front of the root's.
  EXPECT_EQ(names({10, 10}), (std::vector<std::string>{"Clipped", "Front", "Mid", "Back"}));
  // y = -70 is below Mid and below the clip, which both begin at -50. Clipped itself would reach
  // down to -100, so only the panel keeps it out.
  EXPECT_EQ(names({80, -70}), (std::vector<std::string>{"Front", "Back"}));  // outside the clip
  // The point is left of Front, which begins at x -50, and above Back, which ends at y 100.
  EXPECT_EQ(names({-90, 140}), (std::vector<std::string>{"Mid"}));
  EXPECT_TRUE(names({500, 300}).empty());
  (void)back;
  (void)front;
  (void)mid;
  (void)clipped;
}

// The object carries a sprite because the alpha, colour, width and animation tests read their
// results from it.
class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    h.engine().CreateScene("Tweens");
    go = GameObject::Create("Tweened");
    go->AddComponent<eng::UISprite>();
  }
  tav::test::Harness h;
  GameObject* go = nullptr;
};

TEST_F(TweenTest, PositionFollowsItsCurveAndStyle) {
  // The duration is left at its default, which these numbers show to be one second. Loop at 1.25
  // has wrapped round to 0.25 and gives 25; PingPong at 1.75 is three quarters of the way back and
  // also gives 25.
  const struct {
    eng::TweenCurve curve;
    eng::TweenStyle style;
    double at;
    float x;
  } cases[] = {
      {eng::TweenCurve::Linear, eng::TweenStyle::Once, 0.25, 25},
      {eng::TweenCurve::Linear, eng::TweenStyle::Once, 2.0, 100},
      {eng::TweenCurve::EaseIn, eng::TweenStyle::Once, 0.5, 25},
      {eng::TweenCurve::EaseOut, eng::TweenStyle::Once, 0.5, 75},
      {eng::TweenCurve::Linear, eng::TweenStyle::Loop, 1.25, 25},
      {eng::TweenCurve::Linear, eng::TweenStyle::PingPong, 1.5, 50},
      {eng::TweenCurve::Linear, eng::TweenStyle::PingPong, 1.75, 25},
  };
  for (const auto& c : cases) {
    auto* t = go->AddComponent<eng::TweenPosition>();
    t->from = {0, 0};
    t->to = {100, 0};
    t->curve = c.curve;
    t->style = c.style;
    h.Seconds(c.at);
    EXPECT_NEAR(go->transform().localPosition().x, c.x, 0.2f) << "at " << c.at;
    // The tween goes at once, so it cannot keep writing the position while the next case runs.
    eng::DestroyImmediate(t);
  }
}

TEST_F(TweenTest, OnceEndsRunsOnFinishedAndRestartsFromTheBeginning) {
  auto* t = go->AddComponent<eng::TweenAlpha>();
  t->from = 1;
  t->to = 0;
  t->duration = 0.5f;
  int finished = 0;
  t->onFinished.push_back({{}, {}, [&] { ++finished; }});
  h.Seconds(0.25);
  EXPECT_NEAR(go->GetComponent<eng::UISprite>()->alpha(), 0.5f, 0.02f);
  // 0.75 s in all runs past the 0.5 s duration, so the value rests at its end, the tween switches
  // itself off and the callback has run once.
  h.Seconds(0.5);
  EXPECT_FALSE(t->enabled());
  EXPECT_EQ(finished, 1);
  EXPECT_FLOAT_EQ(go->GetComponent<eng::UISprite>()->alpha(), 0);
  // The reset writes the starting alpha immediately. After PlayForward, 0.1 s of 0.5 s is a fifth
  // of the way from 1 to 0, hence 0.8.
  t->ResetToBeginning();
  EXPECT_FLOAT_EQ(go->GetComponent<eng::UISprite>()->alpha(), 1);
  t->PlayForward();
  h.Seconds(0.1);
  EXPECT_NEAR(go->GetComponent<eng::UISprite>()->alpha(), 0.8f, 0.02f);
}

TEST_F(TweenTest, ScaleRotationColourAndWidthWithDelay) {
  auto* s = go->AddComponent<eng::TweenScale>();
  s->to = {2, 3};
  auto* r = go->AddComponent<eng::TweenRotation>();
  r->to = 90;
  r->delay = 0.5f;
  auto* c = go->AddComponent<eng::TweenColor>();
  c->from = eng::Color::black;
  c->to = eng::Color::white;
  auto* w = go->AddComponent<eng::TweenWidth>();
  w->from = 100;
  w->to = 300;
  // Halfway through, scale has gone from 1 to 1.5 and 2, and width from 100 to 200, while rotation
  // is still waiting out its delay. At 1 s rotation has run for only half a second and reads 45.
  h.Seconds(0.5);
  EXPECT_NEAR(go->transform().localScale().x, 1.5f, 0.02f);
  EXPECT_NEAR(go->transform().localScale().y, 2.0f, 0.02f);
  EXPECT_NEAR(go->transform().localRotation(), 0.0f, 1e-4f);
  EXPECT_NEAR(go->GetComponent<eng::UISprite>()->color().r, 0.5f, 0.02f);
  EXPECT_NEAR(go->GetComponent<eng::UISprite>()->width(), 200, 2);
  h.Seconds(0.5);
  EXPECT_NEAR(go->transform().localRotation(), 45, 1);
}

TEST_F(TweenTest, AnimationShowsFramesAtTheirTimes) {
  auto* a = go->AddComponent<eng::UISpriteAnimation>();
  a->frames = {"stage/explosion_1", "stage/explosion_2", "stage/explosion_3"};
  a->framesPerSecond = 10;
  auto* sprite = go->GetComponent<eng::UISprite>();
  // At ten pictures a second each one lasts six harness frames, so the changes fall after 6, 12
  // and 18 frames.
  h.Frames(1);
  EXPECT_EQ(sprite->spriteName(), "stage/explosion_1");
  h.Frames(5);  // 0.1 s
  EXPECT_EQ(sprite->spriteName(), "stage/explosion_2");
  h.Frames(6);
  EXPECT_EQ(sprite->spriteName(), "stage/explosion_3");
  h.Frames(6);  // 0.3 s: loops to the first
  EXPECT_EQ(sprite->spriteName(), "stage/explosion_1");
  a->loop = false;
  a->ResetToBeginning();
  // Without looping, one second is well past the 0.3 s sequence, so the last picture stays and
  // playing ends.
  h.Seconds(1);
  EXPECT_EQ(sprite->spriteName(), "stage/explosion_3");
  EXPECT_FALSE(a->isPlaying());
  a->ResetToBeginning();
  a->Play();
  EXPECT_EQ(sprite->spriteName(), "stage/explosion_1");
  // Seven frames pass the 0.1 s mark with one to spare; frameIndex counts from 0, so 1 is the
  // second picture.
  h.Frames(7);
  EXPECT_EQ(a->frameIndex(), 1);
}

}  // namespace
