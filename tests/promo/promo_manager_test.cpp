// The promotions, remote settings and exit flow in the running game: the start-up scene opens
// the lobby, remote settings and pictures come from a local HTTP server.
#include "promo/promo_manager.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/config.h"
#include "data/data_clock.h"
#include "data/prefs_manager.h"
#include "frame/common_manager.h"
#include "frame/msg_box.h"
#include "platform/core/game_object.h"
#include "platform/core/launch.h"
#include "platform/core/resources.h"
#include "platform/device/url_opener.h"
#include "platform/render/picture.h"
#include "platform/services/services.h"
#include "platform/ui/sprite.h"
#include "promo/service_settings.h"
#include "support/harness.h"
#include "support/http_server.h"

namespace tav {
namespace {

namespace fs = std::filesystem;

// Scene path of the promotion objects. Shown() appends a suffix that starts with a slash, such as
// "/AdTop".
constexpr const char* kPromo = "BasicManager/CommonManager/Promo";

// A promotion picture as the storage holds it: a flat card in `colour`, PNG or JPEG by name.
std::string PictureBytes(const std::string& colour, const fs::path& file, int w, int h) {
  // The card is written as an SVG next to the target, loaded, and encoded again at w by h, so the
  // server hands out real picture data that the game can decode.
  const fs::path svg = file.string() + ".svg";
  std::ofstream(svg) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << w << "\" height=\"" << h
                     << "\"><rect width=\"100%\" height=\"100%\" rx=\"12\" fill=\"" << colour << "\"/></svg>";
  std::string error;
  auto picture = eng::Picture::LoadFile(svg, &error);
  EXPECT_TRUE(picture && eng::WritePictureFile(*picture, file, w, h, &error)) << error;
  // If encoding failed, the expectation above has already recorded why; the empty string only lets
  // the test run on to its end.
  return eng::ReadFile(file).value_or("");
}

// Runs the whole game against a local HTTP server that plays both the remote settings source and
// the picture storage. Start() boots to the lobby, Pump() gives downloads real time to finish, and
// Shown() reads the result from the scene. Store links end up in m_opened instead of being opened.
class PromoSceneTest : public ::testing::Test {
 protected:
  ~PromoSceneTest() override {
    // The game is torn down before the services it uses. The launch options are cleared before the
    // reload, or the configuration would be read again from this test's temporary file.
    m_h.reset();
    eng::Services::Reset();
    eng::SetUrlLauncher({});
    eng::Launch::Clear();
    Config::Reload();
  }

  std::string TopPicture() { return PictureBytes("#6CC04A", m_files.path() / "top.png", 400, 100); }
  std::string CenterPicture() { return PictureBytes("#3DA5F4", m_files.path() / "center.jpg", 640, 320); }

  // Starts the game from its first scene with these remote settings; `dataDir` keeps a
  // player's data between two starts.
  void Start(const std::string& remote, const fs::path& dataDir = {}) {
    // A test may call Start() several times, so the previous game and its services go first, in
    // the same order as in the destructor.
    m_h.reset();
    eng::Services::Reset();
    m_server.Serve("/remote.json", remote);
    m_h = std::make_unique<test::Harness>(dataDir);
    const fs::path config = m_files.path() / "config.json";
    std::ofstream(config) << R"({"remote_settings": {"source": ")" << m_server.Url("/remote.json")
                          << R"("}, "cloud": {"storage_address": ")" << m_server.Url("/storage/")
                          << R"("}, "app": {"store_package_id": "org.tavrin.bow"}})";
    // The order matters: the launch option names the file, the reload reads it, and
    // MakeServiceSettings() then builds the providers from the reloaded values. All of it comes
    // before the scene loads, so the game starts with the test's addresses.
    eng::Launch::Set("config", config.string());
    Config::Reload();
    eng::Services::InstallDefaults(MakeServiceSettings());
    // Keeps only the last argument of the command, which is the address, and returns true so that
    // the game takes the link as opened.
    eng::SetUrlLauncher([this](const std::vector<std::string>& argv) {
      m_opened.push_back(argv.back());
      return true;
    });
    ASSERT_TRUE(m_h->LoadScene("Start"));
    // Waits for both the lobby and the remote values, since the scene can be up before the
    // settings have arrived. existing() is used so that polling does not create the manager.
    ASSERT_TRUE(m_h->RunUntil([] {
      CommonManager* cm = CommonManager::existing();
      return CommonManager::GetSceneName() == "Lobby" && cm && eng::Services::remoteSettings().HasValues();
    })) << "the lobby with its remote settings";
    Pump(0.4);
  }

  // Downloads finish on a worker thread in real time: frames run with short real pauses, until
  // `done` holds (a loaded machine may take a while) or the time is up.
  void Pump(double realSeconds, const std::function<bool()>& done = {}) {
    // The limit is real time on a monotonic clock, because the downloads do not follow game time.
    // The condition is tested before each frame, and without one the loop runs for the full time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    while (std::chrono::steady_clock::now() < until && !(done && done())) {
      m_h->Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  // False both when the object is not in the scene and when it or a parent is inactive, so a
  // negative check does not tell these apart.
  [[nodiscard]] bool Shown(const std::string& path) const {
    eng::GameObject* go = eng::GameObject::Find(std::string(kPromo) + path);
    return go && go->activeInHierarchy();
  }
  [[nodiscard]] fs::path Cache() const { return m_h->dataDir() / "Ads"; }
  [[nodiscard]] bool Quit() { return m_h->engine().quitRequested(); }

  // The files and the server are declared before the harness, so they outlive the game that reads
  // from them.
  test::TempDir m_files;
  test::HttpServer m_server;
  std::unique_ptr<test::Harness> m_h;
  std::vector<std::string> m_opened;
};

TEST_F(PromoSceneTest, NewerVersionShowsTheUpdateButtonInsteadOfTheTopPicture) {
  m_server.Serve("/storage/Ad_Top/AdTop_Pebbles.png", TopPicture());
  struct Case {
    int version;
    bool update;
    bool top;
  };
  // The two versions sit on either side of the limit: 10609 offers the update and holds back the
  // top picture, 10608 does the reverse. MyAds_Top 1 is a row counted from zero, which is Pebbles
  // in the shipped table.
  for (Case c : {Case{10609, true, false}, Case{10608, false, true}}) {
    SCOPED_TRACE(c.version);
    Start(R"({"Version": )" + std::to_string(c.version) + R"(, "MyAds_Top": 1})");
    // Only the case that expects a picture can wait for it; in the update case Start() has already
    // let the lobby run for a while.
    if (c.top) Pump(10, [&] { return Shown("/AdTop"); });
    EXPECT_EQ(Shown("/UpdateBtn"), c.update);
    EXPECT_EQ(Shown("/AdTop"), c.top);
    if (c.update) {
      // Opens the page of this app, taken from store_package_id in the test's configuration, and
      // takes the button down.
      PromoManager::instance()->OnClickOpenHomeMarket();
      EXPECT_EQ(m_opened, std::vector<std::string>{"market://details?id=org.tavrin.bow"});
      EXPECT_FALSE(Shown("/UpdateBtn"));
      // The list lives as long as the fixture, and the second pass compares it as a whole.
      m_opened.clear();
    } else {
      PromoManager::instance()->OnClickOpenTopAds();
      EXPECT_EQ(m_opened, std::vector<std::string>{"market://details?id=org.tavrin.pebbles"});
    }
  }
}

TEST_F(PromoSceneTest, VersionBelowTheMinimumBlocksPlayUntilTheStoreIsOpened) {
  m_server.Serve("/storage/Ad_Top/AdTop_Pebbles.png", TopPicture());
  // The minimum of 10609 is one above the 10608 that the previous test treats as current, so the
  // box comes up. REMOTE_INITED stays false, and neither the update button nor the promotions
  // appear although the settings ask for them.
  Start(R"({"Version": 10610, "Version_Minimum": 10609, "MyAds_Top": 1, "MyAds_Start": 1})");
  MsgBox* box = MsgBox::instance();
  ASSERT_TRUE(box->IsActiveMsg());
  EXPECT_EQ(m_h->Label("MsgBoxPanel/Root/Tab_Box/Message"), "Install as new APK.");
  EXPECT_FALSE(CommonManager::instance()->REMOTE_INITED());
  EXPECT_FALSE(Shown("/UpdateBtn"));
  EXPECT_FALSE(Shown("/AdTop"));
  EXPECT_FALSE(Shown("/StartPopup"));

  // The box is modal and has no way but OK: a tap anywhere, the play button's place among
  // them, goes to the store, and the app leaves 0.3 s later.
  m_h->Press(640, 420);
  m_h->Frames(1);
  m_h->Release();
  m_h->Frames(1);
  EXPECT_EQ(m_opened, std::vector<std::string>{"market://details?id=org.tavrin.bow"});
  EXPECT_FALSE(box->IsActiveMsg());
  // Together with the frames before it this is still under the 0.3 s delay; the next 0.15 s brings
  // the total past it, to about 0.35 s.
  m_h->Seconds(0.2);
  EXPECT_FALSE(Quit());
  m_h->Seconds(0.15);
  EXPECT_TRUE(Quit());
  EXPECT_EQ(CommonManager::GetSceneName(), "Lobby") << "no stage was started";
}

TEST_F(PromoSceneTest, APictureThatDoesNotShowLeavesNothingInTheCache) {
  const std::string good = TopPicture();
  struct Case {
    const char* name;
    std::optional<std::string> body;  // nothing: not on the server
    std::optional<size_t> announced;
  };
  // The truncated case announces the full length but sends half the bytes, so the transfer ends
  // short. The last two arrive complete and have to be turned down for their size or their
  // content.
  const std::vector<Case> cases = {
      {"missing", std::nullopt, std::nullopt},
      {"truncated", good.substr(0, good.size() / 2), good.size()},
      {"oversized", std::string(5 * 1024 * 1024, 'x'), std::nullopt},
      {"not a picture", std::string("<html>sorry</html>"), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case expects exactly one request per picture, so the counts must start again along with
    // the served files.
    m_server.Clear();
    if (c.body) m_server.Serve("/storage/Ad_Top/AdTop_Pebbles.png", *c.body, c.announced);
    if (c.body) m_server.Serve("/storage/Ad_Center/AdCenter_Pebbles.jpg", *c.body, c.announced);
    Start(R"({"MyAds_Top": 1, "MyAds_Start": 1, "MyAds_Exit": 1})");
    // Nothing becomes visible in these cases, so the wait is for the requests. The server counts a
    // request even for a file it does not hold, which is how the missing case gets past this
    // point.
    Pump(10, [&] {
      return m_server.Requests("/storage/Ad_Top/AdTop_Pebbles.png") > 0 &&
             m_server.Requests("/storage/Ad_Center/AdCenter_Pebbles.jpg") > 0;
    });
    Pump(0.5);  // the answers arrive and are judged
    EXPECT_EQ(m_server.Requests("/storage/Ad_Top/AdTop_Pebbles.png"), 1);
    EXPECT_EQ(m_server.Requests("/storage/Ad_Center/AdCenter_Pebbles.jpg"), 1) << "asked once for both popups";
    std::error_code ec;
    // is_empty() reports false with an error when the folder does not exist, so the second half
    // accepts a cache that was never created.
    EXPECT_TRUE(fs::is_empty(Cache(), ec) || !fs::exists(Cache())) << "left in the cache";
    EXPECT_FALSE(Shown("/AdTop"));
    EXPECT_FALSE(Shown("/StartPopup"));
    m_h->Back();
    m_h->Frames(2);
    EXPECT_TRUE(Shown("/ExitPopup"));
    EXPECT_FALSE(Shown("/ExitPopup/Picture")) << "the popup asks without a broken picture";
  }
}

TEST_F(PromoSceneTest, StartPopupShowsOnTheFirstStartOfADay) {
  m_server.Serve("/storage/Ad_Center/AdCenter_Pebbles.jpg", CenterPicture());
  // Kept outside Start() so that all three starts share one player's data, both the cached picture
  // and the day on which the popup was last due.
  test::TempDir data;
  // The three starts are 9 March, 10 March at 7:00 and 10 March at 22:00. The first uses up its
  // day while the picture is still downloading, the second finds it cached on a new day and shows
  // the popup, and the third falls on the same day and shows nothing.
  eng::SettableLocalClock clock(*eng::DateTime::FromParts(2026, 3, 9, 8, 0, 0));
  ScopedDataClock useClock(clock);
  const std::string remote = R"({"MyAds_Start": 1})";

  Start(remote, data.path());
  Pump(10, [&] { return fs::exists(Cache() / "AdCenter_Pebbles.jpg"); });
  EXPECT_FALSE(Shown("/StartPopup")) << "the picture was not cached yet, and the day is taken";
  EXPECT_TRUE(fs::exists(Cache() / "AdCenter_Pebbles.jpg"));

  clock.Set(*eng::DateTime::FromParts(2026, 3, 10, 7, 0, 0));
  Start(remote, data.path());
  Pump(10, [&] { return Shown("/StartPopup"); });
  EXPECT_TRUE(Shown("/StartPopup"));
  // Banners are held back while the popup is open.
  EXPECT_TRUE(PromoManager::instance()->DontOpenBanner());
  PromoManager::instance()->OnClickOpenStartAds();
  EXPECT_EQ(m_opened, std::vector<std::string>{"market://details?id=org.tavrin.pebbles"});
  EXPECT_TRUE(Shown("/StartPopup")) << "a tap on the picture leaves the popup open";
  m_h->Back();
  m_h->Frames(2);
  EXPECT_FALSE(Shown("/StartPopup")) << "Back closes the popup first";
  EXPECT_FALSE(Quit());

  clock.Set(*eng::DateTime::FromParts(2026, 3, 10, 22, 0, 0));
  Start(remote, data.path());
  EXPECT_FALSE(Shown("/StartPopup")) << "a second start the same day";
  EXPECT_EQ(m_server.Requests("/storage/Ad_Center/AdCenter_Pebbles.jpg"), 1) << "downloaded once, then cached";
}

TEST_F(PromoSceneTest, BackInTheLobbyLeavesThroughTheExitPopup) {
  m_server.Serve("/storage/Ad_Center/AdCenter_Pebbles.jpg", CenterPicture());
  struct Case {
    const char* remote;
    bool popup;
  };
  // With 0 there is no promotion and Back quits at once. With 1 the popup shows a picture. With 6,
  // beyond the five rows of the shipped table, the popup still asks but has no picture.
  for (Case c :
       {Case{R"({"MyAds_Exit": 0})", false}, Case{R"({"MyAds_Exit": 1})", true}, Case{R"({"MyAds_Exit": 6})", true}}) {
    SCOPED_TRACE(c.remote);
    Start(c.remote);
    // Of the three settings texts only the middle one contains the digit 1, so this picks out the
    // case with a picture.
    const bool picture = std::string(c.remote).find('1') != std::string::npos;
    if (picture) Pump(10, [&] { return fs::exists(Cache() / "AdCenter_Pebbles.jpg"); });
    m_h->Back();
    m_h->Frames(3);
    EXPECT_EQ(PrefsManager::CLIENT_LAST_SPECIAL(), 111) << "the next start opens the lobby";
    EXPECT_EQ(Shown("/ExitPopup"), c.popup);
    EXPECT_EQ(Quit(), !c.popup);
    if (!c.popup) continue;
    EXPECT_EQ(Shown("/ExitPopup/Picture"), picture);
    // The second Back confirms leaving. One frame later the app must still be running, and it has
    // quit within three more.
    m_h->Back();
    m_h->Frames(1);
    EXPECT_FALSE(Quit()) << "the centre banner comes down first";
    m_h->Frames(3);
    EXPECT_TRUE(Quit());
  }
}

// Runs the built program itself, to cover what the harness cannot: the command line, the process's
// exit status and the log it leaves behind.
TEST(PromoBinaryTest, BackInTheLobbyEndsTheProcessWithStatusZero) {
  test::TempDir dir;
  test::HttpServer server;
  server.Serve("/remote.json", R"({"MyAds_Exit": 1})");
  const fs::path d = dir.path();
  std::ofstream(d / "config.json") << R"({"remote_settings": {"source": ")" << server.Url("/remote.json") << R"("}})";
  // Each line is a time in seconds and a key: the first Back opens the exit popup, the second
  // leaves through it.
  std::ofstream(d / "in.txt") << "2.0 back\n3.0 back\n";
  const std::string cmd = std::string(TAVRIN_BINARY) + " --headless --seconds 20 --data-dir " + (d / "data").string() +
                          " --config " + (d / "config.json").string() + " --input " + (d / "in.txt").string() +
                          " --dump " + (d / "dump.json").string() + " >/dev/null 2>&1";
  // system() returns a wait status, not the exit code, so the macros first check for a normal exit
  // and then unpack the code.
  const int rc = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  EXPECT_EQ(WEXITSTATUS(rc), 0);
  const std::string log = eng::ReadFile(d / "data" / "logs" / "tavrin.log").value_or("");
  EXPECT_NE(log.find("> Exit popup : promotion 1"), std::string::npos) << "the first Back opened the popup";
  const std::string dump = eng::ReadFile(d / "dump.json").value_or("");
  const auto at = dump.find("\"time\": ");
  ASSERT_NE(at, std::string::npos);
  // The searched key, with its quotes, colon and space, is 8 characters long, so the number starts
  // right after it; stod stops at the first character that does not belong to it.
  const double ended = std::stod(dump.substr(at + 8));
  EXPECT_GT(ended, 3.0);
  // The run was allowed 20 seconds, so ending just after 3.0 shows that Back ended it and not the
  // time limit.
  EXPECT_LT(ended, 3.2) << "the second Back left the app, long before the run's end";
}

}  // namespace
}  // namespace tav
