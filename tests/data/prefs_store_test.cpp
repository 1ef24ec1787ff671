/*
 * Checks that the shared store follows the current data folder, closes when the runtime shuts down
 * and opens again on a later access.
 */
#include "data/prefs_store.h"

#include <gtest/gtest.h>

#include "platform/core/resources.h"
#include "support/harness.h"

namespace tav {
namespace {

TEST(PrefsStoreTest, FollowsTheDataFolderAndClosesWhenTheGameQuits) {
  test::Harness h;
  eng::SettingsStore& store = PrefsStore::Get();
  ASSERT_TRUE(store.IsOpen());
  EXPECT_EQ(store.Path(), h.dataDir() / "prefs.db");
  ASSERT_TRUE(store.SetInt("A", 1));

  test::TempDir other;
  eng::Paths::SetDataDir(other.path());
  EXPECT_EQ(PrefsStore::Get().Path(), other.path() / "prefs.db");
  // The entry belongs to the first folder's file, so it is absent here and found again after
  // switching back.
  EXPECT_FALSE(PrefsStore::Get().HasKey("A"));
  eng::Paths::SetDataDir(h.dataDir());
  EXPECT_EQ(PrefsStore::Get().GetInt("A"), 1);

  h.runtime().Shutdown();
  EXPECT_FALSE(store.IsOpen());
  // A late access opens it again rather than losing the write.
  ASSERT_TRUE(PrefsStore::Get().SetInt("B", 2));
  // Shutdown has already run, so the reopened store is closed by hand.
  PrefsStore::Close();
}

}  // namespace
}  // namespace tav
