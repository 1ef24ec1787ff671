/*
 * Drives CloudManager with a scripted cloud client and checks when downloads start, where they
 * land and what is reported. A set-up asks the client for its dependency status. Once that answer
 * is Available, the manager sends the player's identity and starts the queued downloads, and later
 * requests start at once. Finished files go to the Ads cache folder, and those asked for with a
 * non-zero selection are announced through ActionDownloadOkTopAds, which the fixture records.
 * Scripted answers arrive as frames run, so a test calls Frames() between a request and its result
 * unless it answers by hand.
 */
#include "promo/cloud_manager.h"

#include "frame/global.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "promo_fixture.h"
#include "ranking/game_service_manager.h"

namespace tav {
namespace {

using Answer = eng::ScriptedCloudClient::Answer;

class CloudManagerTest : public test::PromoTest {
 protected:
  CloudManager& Make() {
    CloudManager* cloud = CloudManager::instance();
    // This has to be EXPECT: the ASSERT macros return without a value, so they do not compile in a
    // function that returns a reference.
    EXPECT_NE(cloud, nullptr);
    return *cloud;
  }
  [[nodiscard]] std::vector<std::string> StoragePaths() const {
    std::vector<std::string> paths;
    for (auto& d : m_cloud->downloads) paths.push_back(d.storagePath);
    return paths;
  }
  [[nodiscard]] static std::filesystem::path Cache() { return eng::Paths::DataDir() / "Ads"; }

  std::vector<int> m_arrived;
  // Declared after m_arrived, so it is destroyed before the vector its handler writes to.
  eng::EventSubscription m_arrivedSub{
      CloudManager::ActionDownloadOkTopAds,
      CloudManager::ActionDownloadOkTopAds.Subscribe([this](int nSel) { m_arrived.push_back(nSel); })};
};

TEST_F(CloudManagerTest, RequestsBeforeTheClientIsReadyWaitAndStartInOrder) {
  m_cloud->dependencyAnswer.reset();  // the check stays open
  CloudManager& cloud = Make();
  cloud.InitSetup(false);
  EXPECT_FALSE(cloud.DownloadAdsImage("AdTop_A.png", 1));
  EXPECT_FALSE(cloud.DownloadAdsImage("AdCenter_B.png", 0));
  EXPECT_FALSE(cloud.DownloadAdsImage("AdTop_C.png", 3));
  EXPECT_FALSE(cloud.DownloadAdsImage("AdTop_A.png", 0));  // adds nothing, keeps selection 1
  EXPECT_EQ(cloud.DOWNLOAD_QUEUE().size(), 3u);
  // Running a frame while the check is still open must not start anything; the three requests stay
  // queued.
  Frames();
  EXPECT_TRUE(m_cloud->downloads.empty());

  // No frame runs between this answer and the checks below, so the manager must become ready and
  // empty its queue inside the call.
  m_cloud->AnswerDependencies(eng::DependencyStatus::Available);
  EXPECT_TRUE(cloud.IS_INITIALIZED());
  EXPECT_TRUE(cloud.DOWNLOAD_QUEUE().empty());
  EXPECT_EQ(StoragePaths(),
            (std::vector<std::string>{"Ad_Top/AdTop_A.png", "Ad_Center/AdCenter_B.png", "Ad_Top/AdTop_C.png"}));
  EXPECT_EQ(m_cloud->downloads[0].localFile, Cache() / "AdTop_A.png");
  // PATH_ADS() ends in a slash and parent_path() does not, hence the one added here before
  // comparing.
  EXPECT_EQ(m_cloud->downloads[0].localFile.parent_path().string() + "/", Global::instance()->PATH_ADS());

  Frames();
  // Top pictures are announced to the promotions; the popups' picture is not.
  EXPECT_EQ(m_arrived, (std::vector<int>{1, 3}));
  EXPECT_TRUE(std::filesystem::exists(Cache() / "AdCenter_B.png"));
  EXPECT_TRUE(cloud.DownloadAdsImage("AdTop_D.png", 2));  // ready: starts at once
}

// The selection number picks the storage folder, not the file name: AdTop_K.png asked for with 0
// is fetched from Ad_Center, while 1 to 4 stand for a row of the top picture. Selection 0 also
// means no announcement, so m_arrived stays empty even though the download succeeds.
TEST_F(CloudManagerTest, TopRowWithSelectionZeroUsesTheCentreFolderAndIsNotAnnounced) {
  CloudManager& cloud = Make();
  cloud.InitSetup(true);
  Frames();
  ASSERT_TRUE(cloud.IS_INITIALIZED());
  EXPECT_TRUE(cloud.DownloadAdsImage("AdTop_K.png", 0));
  Frames();
  EXPECT_EQ(StoragePaths(), std::vector<std::string>{"Ad_Center/AdTop_K.png"});
  EXPECT_TRUE(m_arrived.empty());
}

TEST_F(CloudManagerTest, MissingPictureLogsObjectNotFound) {
  // The scripted answer is keyed by the full storage path, folder included, and has to be in place
  // before the frame that delivers it.
  m_cloud->answers["Ad_Top/AdTop_X.png"] = Answer::Fail(eng::StorageError::ObjectNotFound);
  CloudManager& cloud = Make();
  cloud.InitSetup(false);
  Frames();
  ASSERT_TRUE(cloud.DownloadAdsImage("AdTop_X.png", 2));
  // Taken after the request has been accepted, so the rise seen below comes from the failure
  // delivered by the next frame.
  const int before = eng::log::ProblemCount();
  Frames();
  // The logged line carries a prefix before the '>', so only the text from there on is compared.
  EXPECT_GT(eng::log::ProblemCount(), before);
  EXPECT_EQ(eng::log::LastProblem().substr(eng::log::LastProblem().find('>')),
            "> Ads download Failed[AdTop_X.png] : Object Not Found");
  EXPECT_TRUE(m_arrived.empty());
  EXPECT_FALSE(std::filesystem::exists(Cache() / "AdTop_X.png"));
}

// The text depends on the result alone, so no scene or client is needed. A code without a text of
// its own, such as -13999, gives an empty string, as does None.
TEST(CloudStorageTextTest, EveryCode) {
  struct Case {
    eng::DownloadOutcome outcome;
    eng::StorageError error;
    const char* text;
  };
  using O = eng::DownloadOutcome;
  using E = eng::StorageError;
  const Case cases[] = {
      {O::Failed, E::Unknown, "Error Unknown"},
      {O::Failed, E::ObjectNotFound, "Object Not Found"},
      {O::Failed, E::BucketNotFound, "Bucket Not Found"},
      {O::Failed, E::ProjectNotFound, "Project Not Found"},
      {O::Failed, E::QuotaExceeded, "Quota Exceeded"},
      {O::Failed, E::NotAuthenticated, "Not Authenticated"},
      {O::Failed, E::NotAuthorized, "Not Authorized"},
      {O::Failed, E::RetryExceeded, "Retry Exceeded"},
      {O::Failed, E::InvalidChecksum, "Invalid Checksum"},
      {O::Cancelled, E::Canceled, "Canceled"},
      {O::Failed, E::None, ""},
      {O::Failed, static_cast<E>(-13999), ""},
      {O::Succeeded, E::None, ""},
  };
  for (const Case& c : cases) {
    eng::DownloadResult r;
    r.outcome = c.outcome;
    r.error = c.error;
    EXPECT_EQ(CloudManager::StorageExceptionText(r), c.text) << static_cast<int>(c.error);
  }
}

TEST_F(CloudManagerTest, IdentityFollowsTheSignIn) {
  // Each pass needs its own client and manager, because a manager that is ready ignores further
  // set-ups and the recorded properties of one pass would hide gaps in the next.
  for (bool signedIn : {false, true}) {
    SCOPED_TRACE(signedIn);
    auto fresh = std::make_unique<eng::ScriptedCloudClient>();
    // The raw pointer is taken before ownership moves to Services; after the move, fresh is null.
    m_cloud = fresh.get();
    eng::Services::Install(std::move(fresh));
    DataManager* data = DataManager::instance();
    data->LEVEL(23);
    data->SERVICE_USER_NAME("Archer");
    CloudManager& cloud = Make();
    cloud.InitSetup(signedIn);
    Frames();
    EXPECT_EQ(m_cloud->collectionEnabled, std::optional<bool>(true));
    EXPECT_EQ(m_cloud->userProperties["sign_up_method"], signedIn ? "Google" : "Device");
    // Signed in, the user id is the service user name; otherwise it is the device id, which must
    // not be empty.
    EXPECT_EQ(m_cloud->userId, signedIn ? std::string("Archer") : data->USER_DEVICE_ID());
    EXPECT_FALSE(m_cloud->userId.empty());
    EXPECT_EQ(m_cloud->userProperties["level"], "23");
    EXPECT_EQ(m_cloud->minimumSessionDuration, std::chrono::seconds(10));
    EXPECT_EQ(m_cloud->sessionTimeout, std::chrono::seconds(1800));
    // The manager goes before the next pass replaces the client it was set up with, and the next
    // instance() call then builds a new one.
    eng::DestroyImmediate(cloud.gameObject());
  }
}

// A failed check must lose nothing and send nothing: the request stays queued, and no user id or
// collection setting reaches the client. The next InitSetup asks again, which makes two checks,
// and then starts the kept download. A third call on a ready manager leaves the count at two.
TEST_F(CloudManagerTest, FailedCheckKeepsTheQueueUntilALaterSetUp) {
  m_cloud->dependencyAnswer = eng::DependencyStatus::Unavailable;
  CloudManager& cloud = Make();
  cloud.InitSetup(false);
  EXPECT_FALSE(cloud.DownloadAdsImage("AdTop_A.png", 1));
  const int before = eng::log::ProblemCount();
  Frames();
  EXPECT_GT(eng::log::ProblemCount(), before);
  EXPECT_FALSE(cloud.IS_INITIALIZED());
  EXPECT_TRUE(m_cloud->userId.empty());
  EXPECT_FALSE(m_cloud->collectionEnabled.has_value());
  EXPECT_EQ(cloud.DOWNLOAD_QUEUE().size(), 1u);
  EXPECT_TRUE(m_cloud->downloads.empty());

  m_cloud->dependencyAnswer = eng::DependencyStatus::Available;
  cloud.InitSetup(false);
  Frames();
  EXPECT_EQ(m_cloud->dependencyChecks, 2);
  EXPECT_TRUE(cloud.IS_INITIALIZED());
  EXPECT_EQ(StoragePaths(), std::vector<std::string>{"Ad_Top/AdTop_A.png"});
  cloud.InitSetup(true);  // ready: nothing more
  EXPECT_EQ(m_cloud->dependencyChecks, 2);
}

TEST_F(CloudManagerTest, SignInOutcomeStartsTheClient) {
  // The manager has to exist before the event is raised. InitSetup is not called here; the sign-in
  // outcome alone triggers the check, and a second outcome does not repeat it.
  CloudManager& cloud = Make();
  GameServiceManager::ActionSignInFinished.Raise(false);
  EXPECT_EQ(m_cloud->dependencyChecks, 1);
  Frames();
  EXPECT_TRUE(cloud.IS_INITIALIZED());
  EXPECT_EQ(m_cloud->userProperties["sign_up_method"], "Device");
  GameServiceManager::ActionSignInFinished.Raise(true);
  EXPECT_EQ(m_cloud->dependencyChecks, 1);
}

}  // namespace
}  // namespace tav
