/*
 * Drives the overlay that shows message boxes, a status bar, a waiting notice and a loading fade,
 * and checks what button presses and time-outs do to it. The fixture loads the Lobby scene, brings
 * up the shared managers and keeps pointers to the box and to a probe. A test opens an overlay,
 * often with a target object, a method name and a value to send back, then presses or lets frames
 * run and reads the probe's counters. Texts and child objects are looked up by path under
 * MsgBoxPanel, and time limits are checked shortly before and after they fall due.
 */
#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <string>

#include "base/notice.h"
#include "frame/global.h"
#include "frame/msg_box.h"
#include "platform/core/component_registry.h"
#include "platform/core/engine.h"
#include "platform/core/launch.h"
#include "platform/core/system_registry.h"
#include "platform/core/time.h"
#include "platform/ui/widget.h"
#include "support/harness.h"

namespace tav {

// Answers a box: counts calls and keeps what came with them.
class MsgBoxProbe : public eng::Component {
  ENG_COMPONENT(MsgBoxProbe)
 public:
  template <class M>
  static void DeclareMethods(M& m) {
    // The box calls its target by method name, so these strings must match the ones the tests pass
    // to ShowMsgBox.
    m("OnMsgAnswer", &MsgBoxProbe::OnMsgAnswer);
    m("OnMsgAnyArg", &MsgBoxProbe::OnMsgAnyArg);
  }
  void OnMsgAnswer(int n) {
    ++calls;
    last = n;
  }
  void OnMsgAnyArg() { ++calls; }
  int calls = 0;
  // No test sends -1, so this value left in place shows that the int handler did not run.
  int last = -1;
};
ENG_REGISTER_COMPONENT(MsgBoxProbe);

namespace {

class MsgBoxTest : public testing::Test {
 protected:
  void SetUp() override {
    // Launch state is reached through static calls and is not part of the harness, so it is
    // emptied before the scene loads.
    eng::Launch::Clear();
    ASSERT_TRUE(h.LoadScene("Lobby"));
    // This has to come before MsgBox::instance(), so that the box found is the one from the
    // template; the name check below rules out a box made on demand.
    Global::instance()->CheckInitSetting();
    h.Frames(1);
    box = MsgBox::instance();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->gameObject()->name(), "Singleton MsgBox");  // the template's copy
    eng::GameObject* go = eng::GameObject::Create("Asker");
    probe = go->AddComponent<MsgBoxProbe>();
  }
  // The time scale is static and one test sets it to 0. Putting it back here keeps later tests
  // moving even if that test ends early.
  void TearDown() override { eng::Time::timeScale(1); }

  [[nodiscard]] std::string Text(std::string_view path) const {
    return h.Label(std::string("MsgBoxPanel/Root/") + std::string(path));
  }
  // Returns nullptr for a hidden object as well as for a missing one, which is how tests check
  // that a tab or a button is off.
  [[nodiscard]] eng::GameObject* Object(std::string_view path) const {
    return h.Find(std::string("MsgBoxPanel/Root/") + std::string(path));
  }

  test::Harness h;
  MsgBox* box = nullptr;
  MsgBoxProbe* probe = nullptr;
};

// Dismiss stands for OnBaseCancel, which ends the box without either of its buttons.
enum class Press { Ok, Cancel, Dismiss };

struct ModeCase {
  const char* name;
  MsgType type;
  Press press;
  int wantCalls;
  int wantLast;  // the value 42 travels with the answer; dismiss sends the overlay instead
  bool wantQuit;
};

// Adds only WithParamInterface to the fixture, because TestWithParam would bring in testing::Test
// a second time.
class MsgBoxModeTest : public MsgBoxTest, public testing::WithParamInterface<ModeCase> {};

TEST_P(MsgBoxModeTest, ButtonsAnswerAsTheModeSays) {
  const ModeCase& c = GetParam();
  box->ShowMsgBox("Question?", c.type, probe->gameObject(), "OnMsgAnswer", std::any(42));
  EXPECT_TRUE(box->IsActiveMsg());
  EXPECT_EQ(box->activeTab(), 0);
  EXPECT_EQ(h.Find("EventSystem"), nullptr) << "the scene's dispatcher rests while the box is up";
  switch (c.press) {
    case Press::Ok:
      box->OnClickOk();
      break;
    case Press::Cancel:
      box->OnClickCancel();
      break;
    case Press::Dismiss:
      box->OnBaseCancel();
      break;
  }
  // Closing the box and waking the dispatcher are expected in each row, even where the answer is
  // dropped or the app is asked to quit.
  EXPECT_FALSE(box->IsActiveMsg());
  EXPECT_NE(h.Find("EventSystem"), nullptr);
  EXPECT_EQ(probe->calls, c.wantCalls);
  EXPECT_EQ(probe->last, c.wantLast);
  // A quit is only recorded as a request, so the test can read it and go on.
  EXPECT_EQ(h.engine().quitRequested(), c.wantQuit);
}

// MB_RETRY quits on cancel and on dismissal, while MB_EXIT quits on OK and merely closes when
// dismissed. Rows that want 0 calls and -1 are those where the int handler must not run, such as
// OkDismiss: the overlay object sent there is no int.
INSTANTIATE_TEST_SUITE_P(MsgBoxModes, MsgBoxModeTest,
                         testing::Values(ModeCase{"OkOk", MsgType::MB_OK, Press::Ok, 1, 42, false},
                                         ModeCase{"OkDismiss", MsgType::MB_OK, Press::Dismiss, 0, -1, false},
                                         ModeCase{"OkCancelOk", MsgType::MB_OK_CANCEL, Press::Ok, 1, 42, false},
                                         ModeCase{"OkCancelCancel", MsgType::MB_OK_CANCEL, Press::Cancel, 0, -1, false},
                                         ModeCase{"OkCancelDismiss", MsgType::MB_OK_CANCEL, Press::Dismiss, 0, -1,
                                                  false},
                                         ModeCase{"ExitOk", MsgType::MB_EXIT, Press::Ok, 0, -1, true},
                                         ModeCase{"ExitDismiss", MsgType::MB_EXIT, Press::Dismiss, 0, -1, false},
                                         ModeCase{"RetryOk", MsgType::MB_RETRY, Press::Ok, 1, 42, false},
                                         ModeCase{"RetryCancel", MsgType::MB_RETRY, Press::Cancel, 0, -1, true},
                                         ModeCase{"RetryDismiss", MsgType::MB_RETRY, Press::Dismiss, 0, -1, true},
                                         ModeCase{"SelectOk", MsgType::MB_SELECT, Press::Ok, 1, 42, false}),
                         [](const testing::TestParamInfo<ModeCase>& i) { return std::string(i.param.name); });

// Dismissing hands the overlay's own object to a handler: one that takes an int refuses it
// (above), one without a parameter hears it.
TEST_F(MsgBoxTest, DismissSendsTheOverlayToAParameterlessHandler) {
  box->ShowMsgBox("Question?", MsgType::MB_OK, probe->gameObject(), "OnMsgAnyArg", std::any(42));
  box->OnBaseCancel();
  EXPECT_EQ(probe->calls, 1);
}

// The box is not hidden between rows, so each call has to undo the layout of the mode before it.
// The order of the rows matters: MB_SELECT comes last and expects the "Exit" label and the missing
// cancel button that MB_EXIT left behind.
TEST_F(MsgBoxTest, ButtonsAreLaidOutAndLabelledByMode) {
  struct Case {
    MsgType type;
    bool cancelShown;
    float okX;
    const char* ok;
    const char* cancel;
  };
  for (const Case& c :
       {Case{MsgType::MB_OK_CANCEL, true, 105, "OK", "Cancel"}, Case{MsgType::MB_OK, false, 0, "OK", ""},
        Case{MsgType::MB_RETRY, true, 105, "Retry", "Exit"}, Case{MsgType::MB_EXIT, false, 0, "Exit", ""},
        // A select box keeps whatever the box before it showed.
        Case{MsgType::MB_SELECT, false, 0, "Exit", ""}}) {
    box->ShowMsgBox("Text", c.type);
    EXPECT_EQ(Text("Tab_Box/Message"), "Text");
    eng::GameObject* ok = Object("Tab_Box/OkBtn");
    ASSERT_NE(ok, nullptr);
    // OK stands 105 units to the right when it shares the row with a cancel button and at 0 when
    // it is alone; its height is the same in both layouts.
    EXPECT_FLOAT_EQ(ok->transform().localPosition().x, c.okX) << static_cast<int>(c.type);
    EXPECT_FLOAT_EQ(ok->transform().localPosition().y, -80);
    EXPECT_EQ(Text("Tab_Box/OkBtn/Label"), c.ok);
    EXPECT_EQ(Object("Tab_Box/CancelBtn") != nullptr, c.cancelShown);
    if (c.cancelShown) {
      EXPECT_EQ(Text("Tab_Box/CancelBtn/Label"), c.cancel);
    }
  }
}

// Goes through real touch input instead of calling OnClickOk. The middle of the 1280 by 720
// reference screen is (640, 360), so the button is pressed at 640 + 105 = 745 and 360 + 80 = 440:
// pixels count downwards, interface units upwards. Press and release each get a frame of their
// own.
TEST_F(MsgBoxTest, TouchesReachTheBoxWhileTheSceneDispatcherRests) {
  box->ShowMsgBox("Buy?", MsgType::MB_OK_CANCEL, probe->gameObject(), "OnMsgAnswer", std::any(3));
  h.Frames(1);
  // OK stands at (105, -80) in interface units: reference pixels (745, 440).
  h.Press(745, 440);
  h.Frames(1);
  h.Release();
  h.Frames(1);
  EXPECT_FALSE(box->IsActiveMsg());
  EXPECT_EQ(probe->calls, 1);
  EXPECT_EQ(probe->last, 3);
}

TEST_F(MsgBoxTest, AnswerToATargetThatIsGoneOnlyHides) {
  box->ShowMsgBox("Buy?", MsgType::MB_OK_CANCEL, probe->gameObject(), "OnMsgAnswer", std::any(3));
  eng::Destroy(probe->gameObject());
  // Destroy may finish later than the call, so a frame passes before the press. The probe pointer
  // is dead from here on, and only the box is read.
  h.Frames(1);
  box->OnClickOk();
  EXPECT_FALSE(box->IsActiveMsg());

  // The same after a scene change took the asker away.
  eng::GameObject* other = eng::GameObject::Create("Asker2");
  other->AddComponent<MsgBoxProbe>();
  box->ShowMsgBox("Buy?", MsgType::MB_OK, other, "OnMsgAnswer", std::any(3));
  ASSERT_TRUE(h.LoadScene("UiGallery"));
  EXPECT_TRUE(box->IsActiveMsg()) << "the overlay outlives the scene";
  box->OnClickOk();
  EXPECT_FALSE(box->IsActiveMsg());
}

// The box holds one pending answer. The second call replaces target and value together, so a
// single OK sends 2 to the second asker and the first hears nothing, not even a cancel.
TEST_F(MsgBoxTest, NewBoxReplacesTheAnswerOfAnUnansweredOne) {
  eng::GameObject* second = eng::GameObject::Create("Second");
  auto* probe2 = second->AddComponent<MsgBoxProbe>();
  box->ShowMsgBox("First?", MsgType::MB_OK_CANCEL, probe->gameObject(), "OnMsgAnswer", std::any(1));
  box->ShowMsgBox("Second?", MsgType::MB_OK_CANCEL, second, "OnMsgAnswer", std::any(2));
  box->OnClickOk();
  EXPECT_EQ(probe->calls, 0);
  EXPECT_EQ(probe2->last, 2);
}

TEST_F(MsgBoxTest, StatusBarShowsForItsTimeAndIsSizedToItsText) {
  Notice::ShowStatusBar("Not enough gold", 3);
  EXPECT_EQ(box->activeTab(), 1);
  EXPECT_EQ(Text("Tab_StatusBar/Text"), "Not enough gold");
  auto* label = Object("Tab_StatusBar/Text")->GetComponent<eng::UILabel>();
  auto* bg = Object("Tab_StatusBar/Bg")->GetComponent<eng::UISprite>();
  const eng::Vec2 printed = label->printedSize();
  // A text that was not measured at all would still pass the two size checks below; this floor
  // catches it.
  ASSERT_GT(printed.x, 50);
  // The width loses its fraction before the margin is added, the height keeps it: a text of 130.7
  // by 20.5 wants a background of 154 by 32.5.
  EXPECT_FLOAT_EQ(bg->size().x, std::trunc(printed.x) + 24);
  EXPECT_FLOAT_EQ(bg->size().y, printed.y + 12);
  h.Seconds(2.9);
  EXPECT_TRUE(box->IsActiveMsg());
  h.Seconds(0.2);
  EXPECT_FALSE(box->IsActiveMsg());
}

TEST_F(MsgBoxTest, PausedGameHoldsTheStatusBar) {
  box->ShowStatusBar("Not enough Key", 3);
  eng::Time::timeScale(0);
  // Frames still run at scale 0. These 600 would be 10 s at normal speed, far past the limit of 3,
  // so the bar must be counting game time.
  h.Frames(600);
  EXPECT_TRUE(box->IsActiveMsg());
  eng::Time::timeScale(1);
  h.Seconds(3.1);
  EXPECT_FALSE(box->IsActiveMsg());
}

// Both overlays share one root. The status bar switches from tab 0 to tab 1, and when its second
// is over everything closes with the question dropped, not answered.
TEST_F(MsgBoxTest, StatusBarOverABoxDropsTheBoxsAnswer) {
  box->ShowMsgBox("Question?", MsgType::MB_OK, probe->gameObject(), "OnMsgAnswer", std::any(42));
  box->ShowStatusBar("Saved", 1);
  EXPECT_EQ(box->activeTab(), 1);
  EXPECT_EQ(Object("Tab_Box"), nullptr);
  h.Seconds(1.2);
  EXPECT_FALSE(box->IsActiveMsg());
  EXPECT_EQ(probe->calls, 0);
}

TEST_F(MsgBoxTest, AutoHideBoxClosesWithoutAnswering) {
  // The last argument is the limit in seconds: the box is still up at 1.9 and gone at 2.1.
  box->ShowMsgBoxAutoHide("Soon gone", MsgType::MB_OK, probe->gameObject(), "OnMsgAnswer", std::any(1), 2);
  h.Seconds(1.9);
  EXPECT_TRUE(box->IsActiveMsg());
  h.Seconds(0.2);
  EXPECT_FALSE(box->IsActiveMsg());
  EXPECT_EQ(probe->calls, 0);
  // A plain box has no time limit.
  box->ShowMsgBox("Stays", MsgType::MB_OK);
  h.Seconds(5);
  EXPECT_TRUE(box->IsActiveMsg());
}

TEST_F(MsgBoxTest, WaitingOverlayClosesItselfAfterSixSeconds) {
  box->Waiting("Connecting");
  EXPECT_TRUE(box->IS_WAIT_SERVER());
  EXPECT_EQ(box->activeTab(), 2);
  EXPECT_EQ(Text("Tab_Waiting/Text"), "Connecting");
  h.Seconds(5.9);
  EXPECT_TRUE(box->IS_WAIT_SERVER());
  h.Seconds(0.2);
  EXPECT_FALSE(box->IS_WAIT_SERVER());
  EXPECT_FALSE(box->IsActiveMsg());

  box->Waiting();
  EXPECT_EQ(Object("Tab_Waiting/Text"), nullptr) << "no text: no label";
  // Hidden before any time has passed, so the time-out of six seconds lies ahead when the next box
  // opens, and 6.5 s carries the test beyond it.
  box->HideMsg();
  EXPECT_FALSE(box->IS_WAIT_SERVER());
  // A hidden overlay's pending time-out must not close a later box ...
  box->ShowMsgBox("Later", MsgType::MB_OK);
  h.Seconds(6.5);
  EXPECT_TRUE(box->IsActiveMsg());
  // ... nor one that replaced it directly.
  box->Waiting("Connecting");
  // With one second used up, the old time-out would fall due 5 s into the 6 s that follow the
  // replacement.
  h.Seconds(1);
  box->ShowMsgBox("Instead", MsgType::MB_OK);
  h.Seconds(6);
  EXPECT_TRUE(box->IsActiveMsg());
  EXPECT_EQ(box->activeTab(), 0);
}

TEST_F(MsgBoxTest, LoadingFadesInShowsItsTextAndFadesOut) {
  EXPECT_FALSE(box->IsFadeOutStarted());
  box->StartFadeOut("Loading");
  EXPECT_TRUE(box->IsFadeOutStarted());
  auto* panel = h.Find("MsgBoxPanel/Loading")->GetComponent<eng::UIPanel>();
  h.Frames(10);  // 1/6 s: halfway
  EXPECT_NEAR(panel->alpha, 0.5f, 0.01f);
  EXPECT_EQ(h.Find("MsgBoxPanel/Loading/Text"), nullptr);
  // Ten frames were half of the fade, so all of it takes 20. This makes 21, one more than needed,
  // after which the text must be there.
  h.Frames(11);
  EXPECT_FLOAT_EQ(panel->alpha, 1.0f);
  EXPECT_EQ(h.Label("MsgBoxPanel/Loading/Text"), "Loading");
  // Independent of the tabs.
  box->HideMsg();
  EXPECT_TRUE(box->IsFadeOutStarted());
  box->StartFadeIn();
  // The text goes within the first frame of the fade back, while IsFadeOutStarted turns false only
  // when the whole fade is over.
  h.Frames(1);
  EXPECT_EQ(h.Find("MsgBoxPanel/Loading/Text"), nullptr);
  h.Frames(21);
  EXPECT_FALSE(box->IsFadeOutStarted());
}

// Screenshots for a look by eye: build/test/tests/msgbox_*.png.
TEST_F(MsgBoxTest, Screenshots) {
  auto* capture = h.engine().GetSystem<eng::ScreenCapture>();
  ASSERT_NE(capture, nullptr);
  box->ShowMsgBox("Buy this bow for 1,200 gold?", MsgType::MB_OK_CANCEL, probe->gameObject(), "OnMsgAnswer",
                  std::any(2));
  // Each overlay gets a frame before its capture so that the picture can show it.
  h.Frames(1);
  EXPECT_TRUE(capture->SaveScreenshot("msgbox_ok_cancel.png"));
  box->ShowMsgBox("A new version is out.\nPlease update the game.", MsgType::MB_OK);
  h.Frames(1);
  EXPECT_TRUE(capture->SaveScreenshot("msgbox_ok.png"));
  box->ShowStatusBar("Not enough gold", 3);
  h.Frames(1);
  EXPECT_TRUE(capture->SaveScreenshot("msgbox_status_bar.png"));
  box->Waiting("Connecting...");
  h.Frames(20);
  EXPECT_TRUE(capture->SaveScreenshot("msgbox_waiting.png"));
}

}  // namespace
}  // namespace tav
