// When the store's commits reach the disk, and on which thread. A VFS wrapped around SQLite's
// default one counts every sync by the thread that asked for it, and can make the next sync
// from a thread other than the test's fail.
#include "platform/store/settings_store.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/core/log.h"
#include "store_test_support.h"

namespace {

using eng::SettingsStore;
using store_test::RawDb;
using store_test::TempFolder;

struct SyncCounts {
  std::thread::id mainThread;
  std::atomic<int> onMain{0};
  std::atomic<int> elsewhere{0};
  std::atomic<int> failuresToInject{0};  // for syncs from other threads
};
SyncCounts g_counts;

struct CountingFile {
  sqlite3_file base;
  sqlite3_file* real;  // follows this struct in the same allocation
};

sqlite3_file* Real(sqlite3_file* file) { return reinterpret_cast<CountingFile*>(file)->real; }

int CountedSync(sqlite3_file* file, int flags) {
  if (std::this_thread::get_id() == g_counts.mainThread) {
    ++g_counts.onMain;
  } else {
    int left = g_counts.failuresToInject.load();
    while (left > 0 && !g_counts.failuresToInject.compare_exchange_weak(left, left - 1)) {
    }
    if (left > 0) return SQLITE_IOERR_FSYNC;
    ++g_counts.elsewhere;
  }
  return Real(file)->pMethods->xSync(Real(file), flags);
}

// Every other method passes straight through to the wrapped file.
template <auto Method, typename... Args>
int Forward(sqlite3_file* file, Args... args) {
  return (Real(file)->pMethods->*Method)(Real(file), args...);
}

int ForwardClose(sqlite3_file* file) {
  const int rc = Real(file)->pMethods->xClose(Real(file));
  file->pMethods = nullptr;
  return rc;
}

void ForwardShmBarrier(sqlite3_file* file) { Real(file)->pMethods->xShmBarrier(Real(file)); }

const sqlite3_io_methods kCountingMethods = {
    3,
    ForwardClose,
    Forward<&sqlite3_io_methods::xRead, void*, int, sqlite3_int64>,
    Forward<&sqlite3_io_methods::xWrite, const void*, int, sqlite3_int64>,
    Forward<&sqlite3_io_methods::xTruncate, sqlite3_int64>,
    CountedSync,
    Forward<&sqlite3_io_methods::xFileSize, sqlite3_int64*>,
    Forward<&sqlite3_io_methods::xLock, int>,
    Forward<&sqlite3_io_methods::xUnlock, int>,
    Forward<&sqlite3_io_methods::xCheckReservedLock, int*>,
    Forward<&sqlite3_io_methods::xFileControl, int, void*>,
    Forward<&sqlite3_io_methods::xSectorSize>,
    Forward<&sqlite3_io_methods::xDeviceCharacteristics>,
    Forward<&sqlite3_io_methods::xShmMap, int, int, int, void volatile**>,
    Forward<&sqlite3_io_methods::xShmLock, int, int, int>,
    ForwardShmBarrier,
    Forward<&sqlite3_io_methods::xShmUnmap, int>,
    Forward<&sqlite3_io_methods::xFetch, sqlite3_int64, int, void**>,
    Forward<&sqlite3_io_methods::xUnfetch, sqlite3_int64, void*>,
};

sqlite3_vfs* g_default = nullptr;
sqlite3_vfs g_counting{};

int CountingOpen(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
  auto* counting = reinterpret_cast<CountingFile*>(file);
  counting->real = reinterpret_cast<sqlite3_file*>(counting + 1);
  file->pMethods = nullptr;
  const int rc = g_default->xOpen(g_default, name, counting->real, flags, outFlags);
  if (counting->real->pMethods != nullptr) file->pMethods = &kCountingMethods;
  return rc;
}

// Installs the counting VFS as the default for one test.
class SettingsStoreSyncTest : public testing::Test {
 protected:
  void SetUp() override {
    g_default = sqlite3_vfs_find(nullptr);
    g_counting = *g_default;
    g_counting.zName = "counting";
    g_counting.szOsFile = static_cast<int>(sizeof(CountingFile)) + g_default->szOsFile;
    g_counting.xOpen = CountingOpen;
    ASSERT_EQ(sqlite3_vfs_register(&g_counting, 1), SQLITE_OK);
    g_counts.mainThread = std::this_thread::get_id();
    ResetCounts();
  }
  void TearDown() override {
    m_store.Close();
    sqlite3_vfs_unregister(&g_counting);
    sqlite3_vfs_register(g_default, 1);
  }

  static void ResetCounts() {
    g_counts.onMain = 0;
    g_counts.elsewhere = 0;
    g_counts.failuresToInject = 0;
  }

  [[nodiscard]] std::filesystem::path File() const { return m_folder.Path() / "prefs.db"; }

  // The database file copied on its own, without its log: what a checkpoint has put there.
  [[nodiscard]] std::filesystem::path CopyWithoutLog() const {
    const std::filesystem::path copy = m_folder.Path() / "copy.db";
    std::filesystem::copy_file(File(), copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
  }

  TempFolder m_folder;
  SettingsStore m_store;
};

// Polls `done` for up to five seconds; the flusher answers within milliseconds.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

int ThreadCount() {
  int threads = 0;
  for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++threads;
  return threads;
}

// The database file copied on its own holds `value` under `key`: a checkpoint put it there.
bool InTheFileAlone(const std::filesystem::path& copy, const std::string& key, const std::string& value) {
  RawDb raw(copy);
  return raw.Text("SELECT value FROM prefs WHERE key = '" + key + "'") == value;
}

TEST_F(SettingsStoreSyncTest, WritesNeverWaitForTheDiskAndReachItSoonAfter) {
  ASSERT_TRUE(m_store.Open(File()));
  EXPECT_EQ(g_counts.onMain, 0) << "creating the store synced on the caller's thread";
  ASSERT_TRUE(Eventually([] { return g_counts.elsewhere > 0; })) << "the fresh store never reached the disk";

  // Rounds of saves, each waiting until the database file alone holds it: a write after a
  // complete checkpoint starts the log over, which must not sync on the caller's thread either.
  for (int round = 0; round < 3; ++round) {
    ResetCounts();
    const std::string gold = std::to_string(100 + round);
    ASSERT_TRUE(m_store.SetInt("DB_USER_GOLD", 100 + round));
    ASSERT_TRUE(m_store.WriteBatch([&] {
      EXPECT_TRUE(m_store.SetString("DB_USER_GOLD_encryption_check", "tag" + gold));
      EXPECT_TRUE(m_store.SetInt("DB_USER_GOLD_used_key", round));
    }));
    EXPECT_EQ(g_counts.onMain, 0) << "a write synced on the caller's thread in round " << round;
    ASSERT_TRUE(Eventually([&] {
      return InTheFileAlone(CopyWithoutLog(), "DB_USER_GOLD_used_key", std::to_string(round));
    })) << "round "
        << round << " never left the log";
    EXPECT_TRUE(InTheFileAlone(CopyWithoutLog(), "DB_USER_GOLD", gold));
    EXPECT_GT(g_counts.elsewhere, 0);
  }
}

TEST_F(SettingsStoreSyncTest, AFailedSyncIsLoggedAndTheNextWriteTriesAgain) {
  ASSERT_TRUE(m_store.Open(File()));
  ASSERT_TRUE(Eventually([] { return g_counts.elsewhere > 0; }));
  const int problems = eng::log::ProblemCount();

  g_counts.failuresToInject = 1;
  ASSERT_TRUE(m_store.SetInt("first", 1));  // reached the operating system: still a success
  ASSERT_TRUE(Eventually([&] { return g_counts.failuresToInject == 0 && eng::log::ProblemCount() > problems; }));
  EXPECT_NE(eng::log::LastProblem().find("syncing to the disk failed"), std::string::npos) << eng::log::LastProblem();

  ASSERT_TRUE(m_store.SetInt("second", 2));
  EXPECT_TRUE(Eventually([&] {
    const std::filesystem::path copy = CopyWithoutLog();
    return InTheFileAlone(copy, "first", "1") && InTheFileAlone(copy, "second", "2");
  })) << "the write before the failed sync never reached the database";
}

TEST_F(SettingsStoreSyncTest, ClosingWaitsForTheFlusherAndLeavesEverythingInTheFile) {
  const int before = ThreadCount();
  ASSERT_TRUE(m_store.Open(File()));
  EXPECT_EQ(ThreadCount(), before + 1) << "no flusher thread";
  for (int i = 0; i < 50; ++i) ASSERT_TRUE(m_store.SetInt("key" + std::to_string(i), i));
  m_store.Close();

  EXPECT_EQ(ThreadCount(), before) << "the flusher outlived the close";
  // Closed last, the store leaves no log behind: the file alone holds every write.
  EXPECT_FALSE(std::filesystem::exists(m_folder.Path() / "prefs.db-wal"));
  RawDb copy(CopyWithoutLog());
  EXPECT_EQ(copy.Text("SELECT count(*) FROM prefs"), "50");
  EXPECT_EQ(copy.Text("SELECT value FROM prefs WHERE key = 'key49'"), "49");
}

// A reader elsewhere that holds an old snapshot keeps the checkpoint from copying the newest
// writes, and keeps the log when the store closes: the close then syncs the log itself.
TEST_F(SettingsStoreSyncTest, ClosingSyncsWhatAReaderElsewhereHeldBack) {
  ASSERT_TRUE(m_store.Open(File()));
  ASSERT_TRUE(m_store.SetInt("before", 1));
  RawDb reader(File());
  reader.Exec("BEGIN");
  ASSERT_EQ(reader.Text("SELECT value FROM prefs WHERE key = 'before'"), "1");  // takes the snapshot

  ASSERT_TRUE(m_store.SetInt("after", 2));  // its checkpoint, now or at the close, is held back
  ResetCounts();
  m_store.Close();
  EXPECT_GT(g_counts.onMain, 0) << "the close left the newest write unsynced in the log";
  reader.Exec("COMMIT");
  EXPECT_EQ(reader.Text("SELECT value FROM prefs WHERE key = 'after'"), "2");
}

// Throw-away and inspecting stores run no flusher: the solver's trials sync nothing at all.
TEST_F(SettingsStoreSyncTest, OnlyDurableStoresOnDiskStartAFlusher) {
  {
    SettingsStore seed;  // a file for the read-only and in-memory cases to read
    ASSERT_TRUE(seed.Open(File()));
    ASSERT_TRUE(seed.SetInt("a", 1));
  }
  struct Case {
    const char* name;
    SettingsStore::Options options;
    int flushers;
  };
  SettingsStore::Options throwAway;
  throwAway.durable = false;
  SettingsStore::Options readOnly;
  readOnly.readOnly = true;
  SettingsStore::Options inMemory;
  inMemory.durable = false;
  inMemory.inMemory = true;
  const Case cases[] = {
      {"durable", {}, 1}, {"throw-away", throwAway, 0}, {"read-only", readOnly, 0}, {"in memory", inMemory, 0}};
  for (const Case& c : cases) {
    ResetCounts();
    const int before = ThreadCount();
    ASSERT_TRUE(m_store.Open(File(), c.options)) << c.name;
    EXPECT_EQ(ThreadCount() - before, c.flushers) << c.name;
    EXPECT_EQ(m_store.GetInt("a"), 1) << c.name;
    if (!c.options.readOnly) {
      EXPECT_TRUE(m_store.SetInt("b", 2)) << c.name;
    }
    m_store.Close();
    if (c.flushers == 0) {
      EXPECT_EQ(g_counts.onMain + g_counts.elsewhere, 0) << c.name << " synced";
    }
  }
}

}  // namespace
