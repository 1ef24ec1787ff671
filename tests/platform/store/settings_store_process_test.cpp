// Crash and sharing behaviour, with real second processes. Each child opens its own connection
// after the fork: SQLite connections must never cross a fork.
#include "platform/store/settings_store.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "store_test_support.h"

namespace {

using eng::SettingsStore;
using store_test::TempFolder;

// One direction of a pipe carrying 32-bit numbers.
class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(m_fds), 0); }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool Send(std::int32_t value) const {
    return ::write(m_fds[1], &value, sizeof value) == static_cast<ssize_t>(sizeof value);
  }
  // Answers false at end of stream.
  bool Receive(std::int32_t& value) const {
    std::size_t got = 0;
    auto* bytes = reinterpret_cast<char*>(&value);
    while (got < sizeof value) {
      const ssize_t n = ::read(m_fds[0], bytes + got, sizeof value - got);
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    return true;
  }
  void CloseRead() { Close(m_fds[0]); }
  void CloseWrite() { Close(m_fds[1]); }

 private:
  static void Close(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int m_fds[2] = {-1, -1};
};

// Runs `body` in a child process, which leaves with the body's answer as its exit status and
// never returns into the test framework.
pid_t Spawn(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

std::string Key(std::int32_t i) { return "DB_USER_STAGE_SCORE_" + std::to_string(i); }

TEST(SettingsStoreProcessTest, KillDuringABurstKeepsEveryAcknowledgedWrite) {
  TempFolder folder;
  const std::filesystem::path file = folder.Path() / "prefs.db";
  constexpr std::int32_t kReportsBeforeKill = 150;

  Pipe reports;
  const pid_t child = Spawn([&] {
    reports.CloseRead();
    SettingsStore store;
    if (!store.Open(file)) return 2;
    // Each logical save writes a value and its two companions, as the tagged keys do.
    for (std::int32_t i = 0; i < 1'000'000; ++i) {
      const bool saved = store.WriteBatch([&] {
        (void)store.SetInt(Key(i), i);
        (void)store.SetString(Key(i) + "_encryption_check", std::to_string(i * 7));
        (void)store.SetInt(Key(i) + "_used_key", i % 5);
      });
      if (!saved || !store.SetInt("last", i) || !reports.Send(i)) return 3;
    }
    return 0;
  });
  ASSERT_GT(child, 0);
  reports.CloseWrite();

  std::set<std::int32_t> acknowledged;
  std::int32_t value = 0;
  while (static_cast<std::int32_t>(acknowledged.size()) < kReportsBeforeKill && reports.Receive(value)) {
    acknowledged.insert(value);
  }
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  while (reports.Receive(value)) acknowledged.insert(value);  // sent before the kill
  const int status = WaitFor(child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
  ASSERT_GE(acknowledged.size(), static_cast<std::size_t>(kReportsBeforeKill));

  SettingsStore store;
  ASSERT_TRUE(store.Open(file));
  EXPECT_TRUE(folder.Names("prefs.db.damaged-").empty()) << "the store was not recovered";
  for (std::int32_t i : acknowledged) {
    ASSERT_EQ(store.GetInt(Key(i), -1), i) << "acknowledged write " << i << " lost";
    ASSERT_EQ(store.GetString(Key(i) + "_encryption_check"), std::to_string(i * 7));
    ASSERT_EQ(store.GetInt(Key(i) + "_used_key", -1), i % 5);
  }
  EXPECT_GE(store.GetInt("last", -1), *acknowledged.rbegin());

  // The save in flight when the child died is all there or not there at all.
  const std::int32_t next = *acknowledged.rbegin() + 1;
  const bool inFlightSaved = store.HasKey(Key(next));
  EXPECT_EQ(store.HasKey(Key(next) + "_encryption_check"), inFlightSaved);
  EXPECT_EQ(store.HasKey(Key(next) + "_used_key"), inFlightSaved);
}

// A game that dies right after a save returns, before anything could sync it, has lost none of
// it: the write is in the operating system's hands the moment it is acknowledged.
TEST(SettingsStoreProcessTest, DyingRightAfterAWriteLosesNothing) {
  TempFolder folder;
  const std::filesystem::path file = folder.Path() / "prefs.db";
  const pid_t child = Spawn([&] {
    auto* store = new SettingsStore;  // never closed: _exit runs no destructor
    if (!store->Open(file) || !store->SetInt("DB_USER_GOLD", 250)) return 2;
    if (!store->WriteBatch([&] {
          (void)store->SetInt("DB_USER_LEVEL", 7);
          (void)store->SetString("DB_USER_LEVEL_encryption_check", "tag");
        })) {
      return 3;
    }
    ::_exit(store->SetString("last", "written") ? 0 : 4);
  });
  ASSERT_GT(child, 0);
  const int status = WaitFor(child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

  SettingsStore store;
  ASSERT_TRUE(store.Open(file));
  EXPECT_TRUE(folder.Names("prefs.db.damaged-").empty());
  EXPECT_EQ(store.GetInt("DB_USER_GOLD"), 250);
  EXPECT_EQ(store.GetInt("DB_USER_LEVEL"), 7);
  EXPECT_EQ(store.GetString("DB_USER_LEVEL_encryption_check"), "tag");
  EXPECT_EQ(store.GetString("last"), "written");
}

TEST(SettingsStoreProcessTest, AnotherProcessSeesTheWrites) {
  TempFolder folder;
  const std::filesystem::path file = folder.Path() / "prefs.db";
  Pipe toChild;
  Pipe toParent;

  const pid_t child = Spawn([&] {
    toChild.CloseWrite();
    toParent.CloseRead();
    std::int32_t step = 0;
    if (!toChild.Receive(step)) return 2;  // the parent has written
    SettingsStore store;
    if (!store.Open(file)) return 3;
    if (store.GetInt("DB_USER_GOLD", -1) != 250 || store.GetString("name") != "parent") {
      return 4;
    }
    if (!store.SetInt("DB_USER_TICKET", 5) || !toParent.Send(1)) return 5;
    if (!toChild.Receive(step)) return 6;  // the parent has overwritten
    return store.GetInt("DB_USER_GOLD", -1) == 100 ? 0 : 7;
  });
  ASSERT_GT(child, 0);
  toChild.CloseRead();
  toParent.CloseWrite();

  SettingsStore store;
  ASSERT_TRUE(store.Open(file));
  ASSERT_TRUE(store.SetInt("DB_USER_GOLD", 250));
  ASSERT_TRUE(store.SetString("name", "parent"));
  ASSERT_TRUE(toChild.Send(1));

  std::int32_t step = 0;
  ASSERT_TRUE(toParent.Receive(step));
  // The parent's connection stayed open all along and still sees the child's write.
  EXPECT_EQ(store.GetInt("DB_USER_TICKET", -1), 5);
  ASSERT_TRUE(store.SetInt("DB_USER_GOLD", 100));
  ASSERT_TRUE(toChild.Send(2));

  const int status = WaitFor(child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "see the child's return codes above";
}

}  // namespace
