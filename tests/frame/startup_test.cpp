/*
 * Checks the way from launch to the lobby and the settings chosen on it: first scene, resolution,
 * language, remote settings and the delayed exit. Most start-up tests clear the launch state, load
 * the Start scene in a new harness and run frames until CommonManager names the expected scene.
 * Stored preferences are written before that scene loads, because the start-up reads them. Simple
 * choices are tested by calling static functions with rows of values. Several settings live
 * outside the engine, among them the screen, the installed services and the LC_ALL variable, so
 * the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/define.h"
#include "base/game_settings.h"
#include "data/prefs_manager.h"
#include "frame/common_manager.h"
#include "frame/global.h"
#include "frame/login_manager.h"
#include "frame/msg_box.h"
#include "platform/core/engine.h"
#include "platform/core/launch.h"
#include "platform/core/scene.h"
#include "platform/core/screen.h"
#include "platform/services/scripted_services.h"
#include "platform/services/services.h"
#include "promo/ad_manager.h"
#include "support/harness.h"

namespace tav {
namespace {

using Special = GameSettings::eSpecial;

// Puts the shared screen back as the harness expects it.
class ScreenGuard {
 public:
  // Done in a destructor so that the screen is restored even when an ASSERT leaves the test early.
  ~ScreenGuard() {
    eng::Screen::SetSize(1280, 720);
    eng::Screen::SetPlatform(eng::Platform::LinuxDesktop);
    eng::Screen::sleepTimeout(0);
  }
};

// An optional left empty writes nothing, so the start-up meets a store without that key.
struct StartCase {
  const char* name;
  std::optional<int> userLevel;  // stores DB_USER_LEVEL (a player of an older release)
  std::optional<int> installVersion;
  std::optional<int> lastSpecial;
  const char* commandLineScene;
  // A stored version is kept: level 7 with 10605 stays at 10605. Level 7 alone gets
  // OLD_USER_APK_VERSION, and a store with neither gets BUNDLE_VERSION.
  int wantInstallVersion;
  const char* wantScene;
  Special wantSpecial;
};

class StartUpTest : public testing::TestWithParam<StartCase> {
 protected:
  // Cleared on both sides of a test, so that launch state neither comes in from an earlier one nor
  // goes on to the next.
  StartUpTest() { eng::Launch::Clear(); }
  ~StartUpTest() override { eng::Launch::Clear(); }
};

TEST_P(StartUpTest, RecordsTheInstallVersionAndChoosesTheFirstScene) {
  const StartCase& c = GetParam();
  test::Harness h;
  // Preferences and the requested scene must be in place before Start loads, as the start-up
  // decides by them.
  if (c.userLevel) PrefsManager::USER_LEVEL(*c.userLevel);
  if (c.installVersion) PrefsManager::INSTALL_APK_VERSION(*c.installVersion);
  if (c.lastSpecial) PrefsManager::CLIENT_LAST_SPECIAL(*c.lastSpecial);
  if (c.commandLineScene) h.engine().startRequest().Ask(c.commandLineScene);

  ASSERT_TRUE(h.LoadScene("Start"));
  EXPECT_EQ(eng::Screen::sleepTimeout(), eng::kSleepNever);
  // Loading Start does not yet show the chosen scene; the change to it has to be complete within
  // these frames.
  h.Frames(3);

  EXPECT_EQ(PrefsManager::INSTALL_APK_VERSION(), c.wantInstallVersion);
  CommonManager* cm = CommonManager::existing();
  ASSERT_NE(cm, nullptr);
  // A scene from the command line overrides this choice, so the function is compared only where it
  // decides.
  if (!c.commandLineScene) {
    EXPECT_EQ(LoginManager::FirstSceneName(), c.wantScene);
  }
  EXPECT_EQ(cm->SceneCur(), c.wantScene);
  EXPECT_EQ(CommonManager::GetSceneName(), c.wantScene);
  // Start was loaded first but must not count as the previous scene.
  EXPECT_TRUE(cm->IsPreScneEmpty());
  EXPECT_EQ(GameSettings::SPECIAL_eNO(), c.wantSpecial);
  EXPECT_FALSE(h.engine().startRequest().pending());
  // The one-time copies survived the change.
  EXPECT_NE(MsgBox::existing(), nullptr);
  EXPECT_EQ(eng::FindObjectsOfType<MsgBox>(true).size(), 1u);
}

// A stored last special of 12 is the stage itself, while 121 is 100 + 21: stage 21, but with the
// Lobby as first scene. 155 names no usable stage and gives Stage_11, the same as an empty store.
// The special games open at level 20: with 31 stored, level 20 starts in Special and level 19 in
// the Lobby, and Stage_31 is kept in both.
INSTANTIATE_TEST_SUITE_P(
    StartUpCases, StartUpTest,
    testing::Values(
        StartCase{"FreshInstall", {}, {}, {}, nullptr, Define::BUNDLE_VERSION, "Lobby", Special::Stage_11},
        StartCase{
            "OlderReleasePlayer", 7, {}, {}, nullptr, LoginManager::OLD_USER_APK_VERSION, "Lobby", Special::Stage_11},
        StartCase{"KeptInstallVersion", 7, 10605, {}, nullptr, 10605, "Lobby", Special::Stage_11},
        StartCase{"LeftInsideSpecialGames", 25, 10608, 12, nullptr, 10608, "Special", Special::Stage_12},
        StartCase{"LeftSpecialForLobby", 25, 10608, 121, nullptr, 10608, "Lobby", Special::Stage_21},
        StartCase{"SpecialNotReachedYet", 10, 10608, 12, nullptr, 10608, "Lobby", Special::Stage_12},
        StartCase{"SpecialOpenAtLevelTwenty", 20, 10608, 31, nullptr, 10608, "Special", Special::Stage_31},
        StartCase{"SpecialClosedAtLevelNineteen", 19, 10608, 31, nullptr, 10608, "Lobby", Special::Stage_31},
        StartCase{"HandEditedLastSpecial", 25, 10608, 155, nullptr, 10608, "Lobby", Special::Stage_11},
        StartCase{"CommandLineScene", {}, {}, 21, "UiGallery", Define::BUNDLE_VERSION, "UiGallery", Special::Stage_21}),
    [](const testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });

TEST(StartUp, HeadlessRunFromTheFirstSceneReachesTheLobbyAndChangesOn) {
  eng::Launch::Clear();
  test::Harness h;
  ASSERT_TRUE(h.LoadScene("Start"));
  ASSERT_TRUE(h.RunUntil([] { return CommonManager::GetSceneName() == "Lobby"; }, 2.0));
  EXPECT_NE(h.Find("UI/Menu/PlayBtn"), nullptr);

  // The persistent managers of the template, in the order the game brings them up: the cloud
  // client listens before the sign-in starts, the leaderboards come with the sign-in.
  const eng::GameObject* basic = h.Find("BasicManager");
  ASSERT_NE(basic, nullptr);
  std::vector<std::string> managers;
  // Takes the type name of the first component of each child and passes over children that have
  // none. The list follows the order of the children, so the comparison checks order as well as
  // presence.
  for (const eng::Transform* child : basic->transform().children())
    if (!child->gameObject()->components().empty())
      managers.emplace_back(child->gameObject()->components().front()->typeName());
  EXPECT_EQ(managers, (std::vector<std::string>{"TableManager", "GameString", "SoundManager", "CommonManager",
                                                "AdManager", "CloudManager", "GameServiceManager", "gRankManager"}));
  // The list above covers only the children of BasicManager. This search goes over components
  // wherever they are, so a second manager made elsewhere would give a count of 2.
  for (const std::string& name : managers) {
    const auto found = eng::FindObjectsOfType<eng::Component>(true);
    EXPECT_EQ(std::count_if(found.begin(), found.end(), [&](const eng::Component* c) { return c->typeName() == name; }),
              1)
        << name << " must exist once";
  }

  // A second one-time loading makes nothing.
  EXPECT_FALSE(Global::instance()->CheckInitSetting());
  EXPECT_EQ(eng::FindObjectsOfType<MsgBox>(true).size(), 1u);

  CommonManager::instance()->ChangeScene("UiGallery");
  // ChangeScene asks for the change, and one frame is enough to carry it out.
  h.Frames(1);
  EXPECT_EQ(CommonManager::GetSceneName(), "UiGallery");
  EXPECT_EQ(CommonManager::instance()->ScenePrev(), "Lobby");
  EXPECT_FALSE(CommonManager::instance()->IsPreScneEmpty());
  EXPECT_FALSE(CommonManager::IS_LOBBY_SCENE());
}

TEST(StartUp, MissingCommandLineSceneIsLeftToTheAppToReport) {
  eng::Launch::Clear();
  test::Harness h;
  h.engine().startRequest().Ask("NoSuchScene");
  ASSERT_TRUE(h.LoadScene("Start"));
  h.Frames(3);
  // A scene that cannot be loaded sends the player to the Lobby, as if none had been asked for;
  // the runtime keeps the failure in a flag.
  EXPECT_EQ(CommonManager::GetSceneName(), "Lobby");
  EXPECT_TRUE(h.runtime().startSceneFailed());
  eng::Launch::Clear();
}

TEST(StartUp, LobbyPlayAndFirstSlotAskForStageOne) {
  eng::Launch::Clear();
  test::Harness h;
  ASSERT_TRUE(h.LoadScene("Start"));
  ASSERT_TRUE(h.RunUntil([] { return CommonManager::GetSceneName() == "Lobby"; }, 2.0));
  EXPECT_TRUE(CommonManager::IS_LOBBY_SCENE());
  // Starts from a stage other than 1, so that the 1 read at the end shows that the slot set it.
  GameSettings::STAGE_NO(7);
  for (const auto& [x, y] : {std::pair{720.0f, 370.0f}, std::pair{200.0f, 210.0f}}) {  // PLAY, then slot 1
    h.Press(x, y);
    h.Frames(1);
    h.Release();
    // The second point is pressed on the menu that PLAY opens, so that menu needs frames to come
    // up before the loop goes on.
    h.Frames(2);
  }
  EXPECT_EQ(GameSettings::STAGE_NO(), 1);
  EXPECT_EQ(CommonManager::instance()->SceneCur(), "LevelGame");
}

TEST(CommonManagerTest, DelayExitQuitsAfterItsDelayOfGameTime) {
  test::Harness h;
  h.engine().CreateScene("Test");
  CommonManager::instance()->DelayExit(0.5f);
  // Half a second is 30 frames. After 27 the app must still run, and after 27 + 6 = 33 it must
  // have asked to quit.
  h.Frames(27);
  EXPECT_FALSE(h.engine().quitRequested());
  h.Frames(6);
  EXPECT_TRUE(h.engine().quitRequested());
}

TEST(CommonManagerTest, RemoteSettingsArriveAfterStartUpAndSetTheFullPageOrder) {
  eng::Launch::Clear();
  auto owned = std::make_unique<eng::ScriptedRemoteSettings>();
  // Taken before the move below hands ownership to Services. The test delivers settings through
  // this pointer, which is good until Reset().
  eng::ScriptedRemoteSettings* remote = owned.get();
  eng::Services::Install(std::move(owned));
  {
    // The inner block ends the harness, and with it the managers that listen to the service,
    // before Reset() removes that service.
    test::Harness h;
    ASSERT_TRUE(h.LoadScene("Start"));
    ASSERT_TRUE(h.RunUntil([] { return CommonManager::GetSceneName() == "Lobby"; }, 2.0));
    CommonManager* cm = CommonManager::existing();
    ASSERT_NE(cm, nullptr);
    EXPECT_FALSE(cm->REMOTE_INITED()) << "nothing has arrived yet";
    // Until settings arrive, the build's own version number is the answer.
    EXPECT_EQ(cm->REMOTE_VERSION(), Define::BUNDLE_VERSION);

    remote->Deliver({{"Version", 10700}, {"MyAds_Top", 134}, {"MyAds_Start", 3}, {"MyAds_Exit", 9}, {"Ads_Full", 2}});
    h.Frames(1);
    EXPECT_EQ(remote->refreshes, 1) << "the lobby asks for newer settings when it starts";
    EXPECT_TRUE(cm->REMOTE_INITED());
    EXPECT_EQ(cm->REMOTE_VERSION(), 10700);
    EXPECT_EQ(cm->REMOTE_AD_TOP_NO(), 134);
    EXPECT_EQ(cm->REMOTE_AD_START_NO(), 3);
    EXPECT_EQ(cm->REMOTE_AD_EXIT_NO(), 9);
    EXPECT_TRUE(AdManager::instance()->m_bVideoAdsFirst) << "Ads_Full other than 1: the video goes first";

    // The oldest version allowed is newer than this build: the player is sent to the store.
    remote->Deliver({{"Version_Minimum", Define::BUNDLE_VERSION + 1}, {"Ads_Full", 1}});
    h.Frames(1);
    EXPECT_FALSE(AdManager::instance()->m_bVideoAdsFirst);
    ASSERT_TRUE(MsgBox::instance()->IsActiveMsg());
    EXPECT_EQ(h.Label("MsgBoxPanel/Root/Tab_Box/Message"), "Install as new APK.");
    // The quit comes through a delay and not from the press itself, so the request is still absent
    // right after it.
    MsgBox::instance()->OnClickOk();
    EXPECT_FALSE(h.engine().quitRequested());
    h.Seconds(0.4);
    EXPECT_TRUE(h.engine().quitRequested()) << "the app leaves 0.3 s after the store page";
  }
  // Services are static, and the scripted one would otherwise stay installed for later tests.
  eng::Services::Reset();
}

TEST(CommonManagerTest, FrameRateColours) {
  struct Case {
    int fps;
    eng::Color want;
  };
  // The pairs 9 and 10, 29 and 30 stand on either side of the two limits: 10 already has the
  // middle colour and 30 is already white.
  for (const Case& c : {Case{0, eng::Color::RGBA8(0xF0, 0x46, 0x3C)}, Case{9, eng::Color::RGBA8(0xF0, 0x46, 0x3C)},
                        Case{10, eng::Color::RGBA8(0xFF, 0xD2, 0x3F)}, Case{29, eng::Color::RGBA8(0xFF, 0xD2, 0x3F)},
                        Case{30, eng::Color::white}, Case{60, eng::Color::white}}) {
    const eng::Color got = CommonManager::FpsColor(c.fps);
    // Alpha is left out of the comparison.
    EXPECT_TRUE(got.r == c.want.r && got.g == c.want.g && got.b == c.want.b) << c.fps;
  }
}

TEST(CommonManagerTest, AdminViewShowsTheMeasuredFrameRate) {
  eng::Launch::Clear();
  test::Harness h;
  ASSERT_TRUE(h.LoadScene("Lobby"));
  Global::instance()->CheckInitSetting();
  // Has to be set before the next frame, in which CommonManager starts and looks at it.
  Global::IS_ADMIN_VIEW(true);
  h.Frames(1);  // CommonManager starts and shows the display
  eng::GameObject* panel = h.Find("BasicManager/CommonManager/System");
  ASSERT_NE(panel, nullptr);
  // 1.1 s is 66 frames, enough for one full second to be measured, and that second holds 60 of
  // them.
  h.Seconds(1.1);
  // Headless frames are 1/60 s of real time too.
  EXPECT_EQ(CommonManager::instance()->FramesPerSec(), 60);
  EXPECT_EQ(h.Label("BasicManager/CommonManager/System/Fps"), "60 fps");
  EXPECT_TRUE(h.Label("BasicManager/CommonManager/System/Memory").ends_with("K"));
  Global::IS_ADMIN_VIEW(false);
  // The panel does not go at once, so the display gets another full second to notice the switch.
  h.Seconds(1.1);
  EXPECT_FALSE(h.Find("BasicManager/CommonManager/System"));  // hidden again (Find sees active only)
}

// ---------------------------------------------------------------------------------------------

struct ScreenCase {
  eng::Platform platform;
  int width, height;
  // The size divided by the reference of 1280 by 720: a screen of 1024 by 600 gives 600 / 720 for
  // the height and 1024 / 1280 = 0.8 for the width.
  float wantScaleH, wantScaleW;
  int wantWidth, wantHeight;  // the screen after SetResolution
  bool wantFullScreen;
};

class ResolutionTest : public testing::TestWithParam<ScreenCase> {
 protected:
  ScreenGuard m_guard;
};

TEST_P(ResolutionTest, ScaleFactorsAndChosenResolution) {
  const ScreenCase& c = GetParam();
  // A bare engine instead of the harness leaves it to the test to set size and platform before any
  // manager exists.
  eng::Engine engine;
  engine.MakeCurrent();
  engine.CreateScene("Test");
  eng::Screen::SetSize(c.width, c.height);
  eng::Screen::SetPlatform(c.platform);
  // Starts in a window of the row's own size, so rows that want the same size without full screen
  // show that nothing was changed.
  eng::Screen::SetResolution(c.width, c.height, false);
  // Global does not exist yet, as at launch.
  LoginManager::SetResolution();
  EXPECT_FLOAT_EQ(Global::ScaleFactor_Height(), c.wantScaleH);
  EXPECT_FLOAT_EQ(Global::ScaleFactor_Width(), c.wantScaleW);
  EXPECT_EQ(eng::Screen::width(), c.wantWidth);
  EXPECT_EQ(eng::Screen::height(), c.wantHeight);
  EXPECT_EQ(eng::Screen::fullScreen(), c.wantFullScreen);
  engine.Shutdown();
}

// The Android rows end at no more than 1280 wide, with a height of 9/16 of the width: 1920 and
// 2560 become 1280 by 720, while 1024 by 600 keeps its width and gets 1024 * 9 / 16 = 576. The
// 2560 row also shows that the factors are worked out apart, 2.0 for the width and 1.5 for the
// height. Windows gets a small window, and the last two platforms keep their screen.
INSTANTIATE_TEST_SUITE_P(
    ResolutionScreens, ResolutionTest,
    testing::Values(ScreenCase{eng::Platform::Android, 1920, 1080, 1.5f, 1.5f, 1280, 720, true},
                    ScreenCase{eng::Platform::Android, 1024, 600, 600.0f / 720.0f, 0.8f, 1024, 576, true},
                    ScreenCase{eng::Platform::Android, 2560, 1080, 1.5f, 2.0f, 1280, 720, true},
                    ScreenCase{eng::Platform::Android, 1280, 720, 1.0f, 1.0f, 1280, 720, true},
                    ScreenCase{eng::Platform::Windows, 1920, 1080, 1.5f, 1.5f, 640, 360, false},
                    ScreenCase{eng::Platform::LinuxDesktop, 1920, 1080, 1.5f, 1.5f, 1920, 1080, false},
                    ScreenCase{eng::Platform::Other, 800, 480, 480.0f / 720.0f, 0.625f, 800, 480, false}));

TEST(ResolutionChoice, WithoutScaleFactorsTheScreenWidthIsKept) {
  const auto r = LoginManager::ChooseResolution(eng::Platform::Android, 0, 0, 1024);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->width, 1024);
  EXPECT_EQ(r->height, 576);
  // An empty result means that the screen is left as it is, here even with usable factors.
  EXPECT_FALSE(LoginManager::ChooseResolution(eng::Platform::LinuxDesktop, 1.5f, 1.5f, 1920));
}

// ---------------------------------------------------------------------------------------------

TEST(Language, ChoiceByTheSystemLanguagesEnglishName) {
  struct Case {
    const char* system;
    const char* want;
  };
  // The name must match exactly, capitals included: "korean" is not "Korean" and gives English, as
  // does Spanish, which is not among the five supported languages.
  for (const Case& c : {Case{"English", "English"}, Case{"Korean", "Korean"}, Case{"Japanese", "Japanese"},
                        Case{"German", "German"}, Case{"French", "French"}, Case{"Spanish", "English"},
                        Case{"korean", "English"}, Case{"Unknown", "English"}, Case{"", "English"}})
    EXPECT_EQ(Global::ChooseLanguage(c.system), c.want) << c.system;
}

TEST(Language, GlobalTakesTheDeviceLanguageWhenItWakes) {
  struct Case {
    const char* locale;
    const char* want;
    bool korean;
  };
  const char* old = std::getenv("LC_ALL");
  // The text is copied because setenv may invalidate the pointer from getenv. An empty optional
  // remembers that the variable was not set.
  const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  for (const Case& c : {Case{"ko_KR.UTF-8", "Korean", true}, Case{"es_ES.UTF-8", "English", false},
                        Case{"de_DE.UTF-8", "German", false}}) {
    setenv("LC_ALL", c.locale, 1);
    // Comes after setenv because Global picks its language when it wakes. A new engine for each
    // row gives each locale a new Global.
    eng::Engine engine;
    engine.MakeCurrent();
    engine.CreateScene("Test");
    ASSERT_NE(Global::instance(), nullptr);
    EXPECT_EQ(Global::LANG_CODE(), c.want) << c.locale;
    EXPECT_EQ(Global::IsKoreanLang(), c.korean) << c.locale;
    EXPECT_TRUE(Global::instance()->PATH_ADS().ends_with("/Ads/"));
    engine.Shutdown();
  }
  // Covers both starting points: old text is written back, and a variable that did not exist is
  // removed again.
  if (saved) {
    setenv("LC_ALL", saved->c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
}

TEST(Language, UpdateLangCodeAnswersWhetherItChanged) {
  // The language left by earlier tests is unknown, so this call either changes it to English or
  // finds it so. From here on code 0 is in force.
  ASSERT_TRUE(Global::UpdateLangCode(0) || Global::LANG_CODE() == "English");
  EXPECT_FALSE(Global::UpdateLangCode(0));
  EXPECT_TRUE(Global::UpdateLangCode(1));
  EXPECT_TRUE(Global::IsKoreanLang());
  EXPECT_FALSE(Global::UpdateLangCode(1));
  // Codes 5 and -1 are refused and leave Korean in place, so false can mean an unknown code as
  // well as no change.
  EXPECT_FALSE(Global::UpdateLangCode(5));
  EXPECT_FALSE(Global::UpdateLangCode(-1));
  EXPECT_EQ(Global::LANG_CODE(), "Korean");
  EXPECT_TRUE(Global::UpdateLangCode(0));
}

}  // namespace
}  // namespace tav
