/*
 * Checks which addresses OpenURL passes to the launcher, and how the network kind is reported. The
 * fixture swaps in a launcher that records each argument list, so no program starts. A refused
 * address must both return false and leave that record unchanged.
 */
#include "platform/device/url_opener.h"

#include <gtest/gtest.h>

#include "platform/device/network.h"

namespace {

class UrlOpenerTest : public testing::Test {
 protected:
  UrlOpenerTest() {
    // The launcher captures this, so it must not outlive the fixture; the destructor replaces it
    // with an empty one.
    eng::SetUrlLauncher([this](const std::vector<std::string>& argv) {
      launched.push_back(argv);
      return true;
    });
  }
  ~UrlOpenerTest() override { eng::SetUrlLauncher({}); }
  std::vector<std::vector<std::string>> launched;
};

TEST_F(UrlOpenerTest, OnlyStoreAddressesAreHandedOn) {
  EXPECT_TRUE(eng::OpenURL("market://details?id=com.example.tavrin"));
  EXPECT_TRUE(eng::OpenURL("market://details?id=kr.co.Maker_2.game1"));
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0], (std::vector<std::string>{"xdg-open", "market://details?id=com.example.tavrin"}));

  const char* refused[] = {
      "https://example.com",
      "market://details?id=",
      "market://details?id=tavrin",  // a single name is no package id
      "market://details?id=com..tavrin",
      "market://details?id=com.tavrin.",
      "market://details?id=.com.tavrin",
      "market://details?id=com.1tavrin",
      "market://details?id=com.tavrin&referrer=x",
      "market://details?id=com.tavrin; rm -rf ~",
      "market://details?id=com.tavrin\n",
      "market://details?id=com.ta vrin",
      "MARKET://details?id=com.tavrin",
      " market://details?id=com.tavrin",
      "file:///etc/passwd",
      "--help",
      "",
  };
  for (const char* url : refused) EXPECT_FALSE(eng::OpenURL(url)) << url;
  // Well formed apart from its length of 256 characters, so only the length can refuse it.
  EXPECT_FALSE(eng::IsStorePackageId(std::string("a.") + std::string(254, 'b')));
  EXPECT_EQ(launched.size(), 2u);
}

TEST_F(UrlOpenerTest, FailedLaunchIsReported) {
  eng::SetUrlLauncher([](const std::vector<std::string>&) { return false; });
  EXPECT_FALSE(eng::OpenURL("market://details?id=com.example.tavrin"));
}

TEST(Network, DesktopIsNotMobileUnlessATestSaysSo) {
  EXPECT_FALSE(eng::IsMobileNetwork());
  eng::SetNetworkKindForTesting(eng::NetworkKind::MobileData);
  EXPECT_TRUE(eng::IsMobileNetwork());
  // Clearing the override matters because the setting outlives this test.
  eng::SetNetworkKindForTesting(std::nullopt);
  EXPECT_EQ(eng::CurrentNetworkKind(), eng::NetworkKind::LocalArea);
}

}  // namespace
