/*
 * Tests downloads from cloud storage into a local cache folder, against a loopback HTTP server and
 * file addresses. The client works in the background and reports through the main-loop queue, so
 * each test starts a download, pumps the queue until the result arrives and then inspects the
 * cache. The rule behind most checks is that the cache holds either the complete, usable picture
 * or nothing at all, with no partial files. Further tests cover refused names, allowed protocols,
 * redirects, cancelling and the texts for error codes.
 */
#include "platform/services/storage_cloud_client.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "platform/core/engine.h"
#include "platform/core/resources.h"
#include "service_test_support.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;
using eng::DownloadOutcome;
using eng::StorageError;
using tav::test::LoopbackHttpServer;

// A 4 x 3 PNG: downloads named as pictures must be pictures that load.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x04\x00\x00\x00\x03\x08\x06\x00\x00"
    "\x00\xb4\xf4\xae\xc6\x00\x00\x00\x29\x49\x44\x41\x54\x78\x9c\x15\xc8\x31\x01\x00\x30\x0c\xc3\x30\xc3\x19\x88\x82"
    "\x08\x9c\x9c\x63\xbe\x7a\x87\x1e\x01\xf7\x1d\x45\x15\x8c\xa1\xa8\xf3\xa3\x86\xa2\x6a\x01\x21\x01\x17\x95\xe6\x41"
    "\xa7\x74\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    98);

// With an error code, a missing folder yields no entries instead of an exception, so an empty
// answer also covers a cache that was never created.
std::vector<std::string> FilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  return names;
}

// Clients are locals of the test bodies, so they are gone before the server, the engine and the
// folder are torn down.
class StorageDownloadTest : public testing::Test {
 protected:
  // The five-second total timeout is shorter than the ten seconds PumpUntil allows, so a stuck
  // transfer ends as a reported failure and not as a test timeout. The cap of 1000 bytes leaves
  // room for the 98-byte picture while keeping oversized bodies small.
  eng::CloudStorageSettings Settings(std::string base) {
    eng::CloudStorageSettings s;
    s.baseAddress = std::move(base);
    s.cacheDir = m_dir.path() / "Ads";
    s.limits.connectTimeout = std::chrono::milliseconds(2000);
    s.limits.totalTimeout = std::chrono::milliseconds(5000);
    s.limits.maxBytes = 1000;
    return s;
  }
  fs::path Cache() const { return m_dir.path() / "Ads"; }

  /// Runs one download to the cache and waits for its result.
  eng::DownloadResult Fetch(eng::StorageCloudClient& client, std::string_view storagePath, std::string_view file) {
    // Stays empty until the callback has run, which lets the checks below tell a completion inside
    // Download from one delivered by the queue. If the wait fails, a default result is returned so
    // that the caller can go on to its own checks.
    std::optional<eng::DownloadResult> result;
    client.Download(storagePath, Cache() / file, [&](const eng::DownloadResult& r) { result = r; });
    EXPECT_FALSE(result.has_value()) << "a completion must not run inside Download";
    EXPECT_TRUE(tav::test::PumpUntil(m_engine, [&] { return result.has_value(); }));
    return result.value_or(eng::DownloadResult{});
  }

  tav::test::TempDir m_dir;
  eng::Engine m_engine;
  LoopbackHttpServer m_server;
};

TEST_F(StorageDownloadTest, HttpDownloadLandsWholeInTheCache) {
  m_server.Route("/bucket/Ad_Top/AdTop_Tavrin.png", {200, kPng});
  // This base has no trailing slash while other tests pass one; either way the object path must be
  // joined with a single slash to match its route.
  eng::StorageCloudClient client(Settings(m_server.base() + "bucket"));

  auto r = Fetch(client, "Ad_Top/AdTop_Tavrin.png", "AdTop_Tavrin.png");
  EXPECT_EQ(r.outcome, DownloadOutcome::Succeeded) << r.message;
  EXPECT_EQ(eng::ReadFile(Cache() / "AdTop_Tavrin.png"), kPng);
  EXPECT_EQ(FilesIn(Cache()), std::vector<std::string>{"AdTop_Tavrin.png"});  // no temporary left
}

// Pairs a canned server answer with the error it must lead to; what labels the case in failure
// messages.
struct FailureCase {
  const char* what;
  LoopbackHttpServer::Response response;
  StorageError error;
};

TEST_F(StorageDownloadTest, FailedHttpDownloadsLeaveNothingInTheCache) {
  // The third body is one byte over the cap of 1000. The fourth sends only 5 bytes but announces
  // 5000, so the announced length alone must be enough to refuse it. The last announces 500 bytes
  // and closes after 10, which counts as a damaged transfer.
  const FailureCase cases[] = {
      {"missing object", {404, "not here"}, StorageError::ObjectNotFound},
      {"not authorised", {403, "no"}, StorageError::NotAuthorized},
      {"larger than the cap", {200, std::string(1001, 'x')}, StorageError::Unknown},
      {"announced larger than the cap", {200, "small", 5000}, StorageError::Unknown},
      {"truncated body", {200, std::string(10, 'x'), 500}, StorageError::InvalidChecksum},
  };
  eng::StorageCloudClient client(Settings(m_server.base()));
  for (const auto& c : cases) {
    // Replaces the route each time while the target name stays the same, so the cases differ only
    // in the server's answer.
    m_server.Route("/Ad_Center/AdCenter_Tavrin.jpg", c.response);
    auto r = Fetch(client, "Ad_Center/AdCenter_Tavrin.jpg", "AdCenter_Tavrin.jpg");
    EXPECT_EQ(r.outcome, DownloadOutcome::Failed) << c.what;
    EXPECT_EQ(r.error, c.error) << c.what << ": " << r.message;
    EXPECT_TRUE(FilesIn(Cache()).empty()) << c.what;
  }
}

// What arrives whole but is no picture (an error page served as a success, a body cut short
// by a server that sent no length) stays out of the cache.
TEST_F(StorageDownloadTest, DownloadsThatAreNoPictureStayOutOfTheCache) {
  // The server announces the true length of these bodies, so each transfer is complete and only
  // the check of the content can reject it.
  const std::pair<const char*, std::string> cases[] = {
      {"page.png", "<!doctype html><html><body>Not found</body></html>"},
      {"cut.png", kPng.substr(0, 40)},
      {"huge.png",
       [] {
         // In a PNG the width and height are two four-byte big-endian numbers at offset 16, after
         // the 8-byte signature and the 8-byte chunk header. 0x3a98 is 15000, so at four bytes a
         // pixel this tiny file would claim 900 million bytes of picture.
         std::string p = kPng;
         // The explicit length is needed because the text starts with a zero byte, where a plain C
         // string would end.
         p.replace(16, 8, std::string("\x00\x00\x3a\x98\x00\x00\x3a\x98", 8));  // 15000 x 15000
         return p;
       }()},
  };
  eng::StorageCloudClient client(Settings(m_server.base()));
  for (const auto& [name, body] : cases) {
    m_server.Route("/" + std::string(name), {200, body});
    const auto r = Fetch(client, name, name);
    EXPECT_EQ(r.outcome, DownloadOutcome::Failed) << name;
    // The message separates a rejected picture from a transfer error, which would also read as
    // Failed.
    EXPECT_NE(r.message.find("not a usable picture"), std::string::npos) << r.message;
  }
  EXPECT_TRUE(FilesIn(Cache()).empty());
}

// A run killed mid-download leaves its part behind; later runs must still fetch the picture.
TEST_F(StorageDownloadTest, PartLeftByAKilledRunDoesNotBlockTheDownload) {
  fs::create_directories(Cache());
  // Two forms of leftover name, with one number and with two; the successful download must clear
  // away both.
  for (const char* part : {".AdTop_K.png.1.part", ".AdTop_K.png.4242-1.part"})
    ASSERT_TRUE(eng::WriteFileAtomic(Cache() / part, "half"));
  m_server.Route("/AdTop_K.png", {200, kPng});
  eng::StorageCloudClient client(Settings(m_server.base()));
  const auto r = Fetch(client, "AdTop_K.png", "AdTop_K.png");
  EXPECT_EQ(r.outcome, DownloadOutcome::Succeeded) << r.message;
  EXPECT_EQ(FilesIn(Cache()), std::vector<std::string>{"AdTop_K.png"});
}

TEST_F(StorageDownloadTest, MissingObjectReadsAsObjectNotFound) {
  // No route is set, so the server falls back to its 404 answer.
  eng::StorageCloudClient client(Settings(m_server.base()));
  auto r = Fetch(client, "Ad_Top/AdTop_None.png", "AdTop_None.png");
  EXPECT_EQ(eng::StorageErrorText(r.error), "Object Not Found");
}

TEST_F(StorageDownloadTest, BadNamesAreRefusedBeforeAnyRequest) {
  // The object exists, so a bad name that got through would reach the server and show up in its
  // request list.
  m_server.Route("/x.png", {200, "data"});
  eng::StorageCloudClient client(Settings(m_server.base()));
  // The first three cases have a bad storage path with a good target. The others have a good
  // storage path with a bad target: a step up, a subfolder, a hidden name, and a place outside the
  // cache.
  const std::pair<std::string, fs::path> cases[] = {
      {"../x.png", Cache() / "x.png"},     {"/x.png", Cache() / "x.png"},        {"Ad_Top//x.png", Cache() / "x.png"},
      {"x.png", Cache() / ".." / "x.png"}, {"x.png", Cache() / "sub" / "x.png"}, {"x.png", Cache() / ".x.png"},
      {"x.png", m_dir.path() / "x.png"},
  };
  for (const auto& [storagePath, local] : cases) {
    std::optional<eng::DownloadResult> result;
    // A refusal returns id 0, yet the callback still gets a Failed result through the queue, so
    // callers can rely on being answered.
    EXPECT_EQ(client.Download(storagePath, local, [&](const eng::DownloadResult& r) { result = r; }), 0u);
    ASSERT_TRUE(tav::test::PumpUntil(m_engine, [&] { return result.has_value(); }));
    EXPECT_EQ(result->outcome, DownloadOutcome::Failed) << storagePath << " -> " << local;
  }
  EXPECT_TRUE(m_server.requests().empty());
  EXPECT_FALSE(fs::exists(m_dir.path() / "x.png"));
  EXPECT_TRUE(FilesIn(Cache()).empty());
}

TEST_F(StorageDownloadTest, FileAddressesWork) {
  fs::create_directories(m_dir.path() / "store" / "Ad_Top");
  ASSERT_TRUE(eng::WriteFileAtomic(m_dir.path() / "store" / "Ad_Top" / "AdTop_K.png", kPng));
  // Object paths are resolved below the store folder, just as they are below an HTTP base.
  eng::StorageCloudClient client(Settings("file://" + (m_dir.path() / "store").string()));

  auto ok = Fetch(client, "Ad_Top/AdTop_K.png", "AdTop_K.png");
  EXPECT_EQ(ok.outcome, DownloadOutcome::Succeeded) << ok.message;
  EXPECT_EQ(eng::ReadFile(Cache() / "AdTop_K.png"), kPng);

  auto missing = Fetch(client, "Ad_Top/AdTop_J.png", "AdTop_J.png");
  EXPECT_EQ(missing.error, StorageError::ObjectNotFound) << missing.message;
  EXPECT_FALSE(fs::exists(Cache() / "AdTop_J.png"));
}

TEST_F(StorageDownloadTest, OnlyConfiguredProtocolsAreUsed) {
  {
    // Points at the port of the running server, so the refusal cannot be put down to nothing
    // listening there.
    eng::StorageCloudClient ftp(Settings("ftp://127.0.0.1:" + std::to_string(m_server.port()) + "/"));
    auto r = Fetch(ftp, "a.png", "a.png");
    EXPECT_EQ(r.outcome, DownloadOutcome::Failed);
    std::optional<eng::DependencyStatus> status;
    ftp.CheckDependencies([&](eng::DependencyStatus s) { status = s; });
    ASSERT_TRUE(tav::test::PumpUntil(m_engine, [&] { return status.has_value(); }));
    EXPECT_EQ(*status, eng::DependencyStatus::Unavailable);
  }
  {
    m_server.Route("/a.png", {200, "data"});
    auto settings = Settings(m_server.base());
    // Leaves out http, so an address that works in the other tests must now be refused.
    settings.limits.protocols = "file";
    eng::StorageCloudClient fileOnly(settings);
    EXPECT_EQ(Fetch(fileOnly, "a.png", "a.png").outcome, DownloadOutcome::Failed);
  }
  // This is the real proof: the body "data" is no picture and would fail even if it were fetched,
  // but no request may have been made at all.
  EXPECT_TRUE(m_server.requests().empty());
  EXPECT_TRUE(FilesIn(Cache()).empty());
}

TEST_F(StorageDownloadTest, RedirectsNeverReachFileAddresses) {
  ASSERT_TRUE(eng::WriteFileAtomic(m_dir.path() / "secret.txt", "secret"));
  // The first redirect leads from HTTP to an existing local file and must fail; the second stays
  // on the server and must be followed.
  m_server.Route("/a.png", {302, "", -1, {}, "Location: file://" + (m_dir.path() / "secret.txt").string() + "\r\n"});
  m_server.Route("/b.png", {302, "", -1, {}, "Location: /c.png\r\n"});
  m_server.Route("/c.png", {200, kPng});
  eng::StorageCloudClient client(Settings(m_server.base()));

  EXPECT_EQ(Fetch(client, "a.png", "a.png").outcome, DownloadOutcome::Failed);
  EXPECT_FALSE(fs::exists(Cache() / "a.png"));
  // The picture comes from /c.png but is stored under the name that was asked for.
  EXPECT_EQ(Fetch(client, "b.png", "b.png").outcome, DownloadOutcome::Succeeded);
  EXPECT_EQ(eng::ReadFile(Cache() / "b.png"), kPng);
}

TEST_F(StorageDownloadTest, CancelEndsARunningDownload) {
  // The headers go out at once and the body follows after 3000 ms, which keeps the transfer open
  // long enough to cancel.
  m_server.Route("/slow.png", {200, "late", -1, std::chrono::milliseconds(3000)});
  eng::StorageCloudClient client(Settings(m_server.base()));
  std::optional<eng::DownloadResult> result;
  const eng::DownloadId id = client.Download("slow.png", Cache() / "slow.png", [&](auto& r) { result = r; });
  // Waits until the server has logged the request, so the cancel meets a running transfer and not
  // one still to be started.
  ASSERT_TRUE(tav::test::PumpUntil(m_engine, [&] { return !m_server.requests().empty(); }));
  client.Cancel(id);
  // The limit of 2500 ms is below the 3000 ms stall, so a result in time can only come from the
  // cancel.
  ASSERT_TRUE(tav::test::PumpUntil(
      m_engine, [&] { return result.has_value(); }, std::chrono::milliseconds(2500)));
  EXPECT_EQ(result->outcome, DownloadOutcome::Cancelled);
  EXPECT_EQ(result->error, StorageError::Canceled);
  EXPECT_TRUE(FilesIn(Cache()).empty());
}

TEST_F(StorageDownloadTest, DependencyCheckFollowsTheStorageAddress) {
  // Without storage the client still carries the analytics identity.
  for (const auto& [base, expected] : {std::pair{std::string{}, eng::DependencyStatus::Available},
                                       std::pair{m_server.base(), eng::DependencyStatus::Available}}) {
    // The server has no routes here, so the check must pass without any object being present.
    eng::StorageCloudClient client(Settings(base));
    std::optional<eng::DependencyStatus> status;
    client.CheckDependencies([&](eng::DependencyStatus s) { status = s; });
    EXPECT_FALSE(status.has_value());
    ASSERT_TRUE(tav::test::PumpUntil(m_engine, [&] { return status.has_value(); }));
    EXPECT_EQ(*status, expected) << base;
  }
}

TEST(StorageNames, StrictPatterns) {
  // Dots and hyphens are fine inside a name, as in "v1.2.png" and "AdCenter_K-2.jpg".
  for (const char* good : {"AdTop_Tavrin.png", "AdCenter_K-2.jpg", "a", "v1.2.png"})
    EXPECT_TRUE(eng::IsSafeFileName(good)) << good;
  // A dot may not come first, last or twice in a row, a hyphen may not come first, and separators,
  // spaces and non-ASCII letters are refused.
  for (const char* bad : {"", ".", "..", ".png", "a..png", "a.", "a/b", "a\\b", "-a", "a b", "é.png"})
    EXPECT_FALSE(eng::IsSafeFileName(bad)) << bad;
  EXPECT_FALSE(eng::IsSafeFileName(std::string(129, 'a')));
  EXPECT_TRUE(eng::IsSafeStoragePath("Ad_Top/AdTop_K.png"));
  // Each part must be a valid name, so empty parts and ".." fail; the last path has only valid
  // parts but, with five of them, is too deep.
  for (const char* bad : {"Ad_Top/", "/a", "a//b", "a/../b", "a/b/c/d/e"})
    EXPECT_FALSE(eng::IsSafeStoragePath(bad)) << bad;
}

TEST(StorageNames, ErrorTexts) {
  EXPECT_EQ(eng::StorageErrorText(-13000), "Error Unknown");
  EXPECT_EQ(eng::StorageErrorText(-13010), "Object Not Found");
  EXPECT_EQ(eng::StorageErrorText(-13031), "Invalid Checksum");
  EXPECT_EQ(eng::StorageErrorText(-13040), "Canceled");
  // A code without a text gives an empty string, not the "Error Unknown" that belongs to -13000; 0
  // is treated the same way.
  EXPECT_EQ(eng::StorageErrorText(-13001), "");
  EXPECT_EQ(eng::StorageErrorText(0), "");
}

}  // namespace
