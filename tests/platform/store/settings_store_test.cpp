/*
 * Runs the settings store against files in a temporary folder and checks what callers get back:
 * typed values or defaults, saves that commit or vanish whole, and unusable files set aside.
 * States the store would not write itself are prepared through RawDb, a second SQLite connection,
 * or as raw bytes, and then read through the store. Closing and opening again separates what
 * reached the file from what one connection merely sees. The damage cases share one parameterised
 * test, in which a case's function must prepare the file before the store first opens it.
 */
#include "platform/store/settings_store.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>

#include "store_test_support.h"

namespace {

using eng::SettingsStore;
using store_test::RawDb;
using store_test::TempFolder;

class SettingsStoreTest : public testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests below can rely on an
  // open store.
  void SetUp() override { ASSERT_TRUE(m_store.Open(File())); }

  [[nodiscard]] std::filesystem::path File() const { return m_folder.Path() / "prefs.db"; }

  // Close comes first so that the reads that follow come from a new connection. The ASSERT leaves
  // only this helper when it fails; the calling test carries on.
  void Reopen() {
    m_store.Close();
    ASSERT_TRUE(m_store.Open(File()));
  }

  // Declared before the store, so destroyed after it: the folder is removed only once the store is
  // gone.
  TempFolder m_folder;
  SettingsStore m_store;
};

TEST_F(SettingsStoreTest, ValuesSurviveReopening) {
  constexpr auto kMinInt = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMaxInt = std::numeric_limits<std::int32_t>::max();
  // The length is given because a string built from the bare literal would end at the NUL and hold
  // just "a".
  const std::string withNul("a\0b", 3);
  // Keys are data, never SQL.
  const std::string hostileKey = "x'); DROP TABLE prefs; --";

  EXPECT_TRUE(m_store.SetInt("min", kMinInt));
  EXPECT_TRUE(m_store.SetInt("max", kMaxInt));
  EXPECT_TRUE(m_store.SetFloat("tenth", 0.1f));
  EXPECT_TRUE(m_store.SetFloat("negative", -1234.5f));
  // Infinity is an accepted value, unlike NaN, which the batch test below expects to be refused.
  EXPECT_TRUE(m_store.SetFloat("huge", std::numeric_limits<float>::infinity()));
  EXPECT_TRUE(m_store.SetString("empty", ""));
  EXPECT_TRUE(m_store.SetString("korean", "\xED\x95\x9C\xEA\xB8\x80"));
  EXPECT_TRUE(m_store.SetString("nul", withNul));
  EXPECT_TRUE(m_store.SetInt(hostileKey, 7));
  EXPECT_TRUE(m_store.SetInt("", 8));
  EXPECT_TRUE(m_store.SetInt("overwritten", 1));
  EXPECT_TRUE(m_store.SetInt("overwritten", 2));
  Reopen();

  EXPECT_EQ(m_store.GetInt("min"), kMinInt);
  EXPECT_EQ(m_store.GetInt("max"), kMaxInt);
  EXPECT_EQ(m_store.GetFloat("tenth"), 0.1f);  // exact: floats keep every bit
  EXPECT_EQ(m_store.GetFloat("negative"), -1234.5f);
  EXPECT_EQ(m_store.GetFloat("huge"), std::numeric_limits<float>::infinity());
  // A stored empty string must win over the default; only a missing key or a wrong type answers
  // "default".
  EXPECT_EQ(m_store.GetString("empty", "default"), "");
  EXPECT_TRUE(m_store.HasKey("empty"));
  EXPECT_EQ(m_store.GetString("korean"), "\xED\x95\x9C\xEA\xB8\x80");
  EXPECT_EQ(m_store.GetString("nul"), withNul);
  EXPECT_EQ(m_store.GetInt(hostileKey), 7);
  EXPECT_EQ(m_store.GetInt(""), 8);
  EXPECT_EQ(m_store.GetInt("overwritten"), 2);
  // Twelve writes but eleven rows, because the second write to "overwritten" replaces the first.
  // The empty key counts as a row of its own.
  EXPECT_EQ(m_store.Entries().size(), 11u);
}

TEST_F(SettingsStoreTest, MissingKeysAnswerTheDefault) {
  EXPECT_FALSE(m_store.HasKey("DB_USER_GOLD"));
  EXPECT_EQ(m_store.GetInt("DB_USER_GOLD", -3), -3);
  EXPECT_EQ(m_store.GetFloat("f", 2.5f), 2.5f);
  EXPECT_EQ(m_store.GetString("CLIENT_USER_NAME", "Welcome"), "Welcome");
  EXPECT_EQ(m_store.GetInt("a"), 0);
  EXPECT_EQ(m_store.GetString("a"), "");
}

// Reads do not convert between types: the int 12 does not become 12.0f or "12", and the text "12"
// is not parsed into a number.
TEST_F(SettingsStoreTest, ReadingAsAnotherTypeAnswersTheDefault) {
  ASSERT_TRUE(m_store.SetInt("i", 12));
  ASSERT_TRUE(m_store.SetFloat("f", 1.5f));
  ASSERT_TRUE(m_store.SetString("s", "12"));

  EXPECT_EQ(m_store.GetFloat("i", -1.0f), -1.0f);
  EXPECT_EQ(m_store.GetString("i", "d"), "d");
  EXPECT_EQ(m_store.GetInt("f", -1), -1);
  EXPECT_EQ(m_store.GetString("f", "d"), "d");
  EXPECT_EQ(m_store.GetInt("s", -1), -1);
  EXPECT_EQ(m_store.GetFloat("s", -1.0f), -1.0f);

  // A write of another type replaces the type as well as the value.
  ASSERT_TRUE(m_store.SetString("i", "now text"));
  EXPECT_EQ(m_store.GetInt("i", -1), -1);
  EXPECT_EQ(m_store.GetString("i"), "now text");
}

TEST_F(SettingsStoreTest, HandEditedValuesAnswerTheDefaultAndSpareTheRest) {
  ASSERT_TRUE(m_store.SetInt("good", 5));
  {
    RawDb raw(File());
    // The value column has no declared type, so SQLite keeps each literal as written, and the
    // table's CHECK looks only at the type column. Rows whose type and value disagree can
    // therefore get in. 1099511627776 is 2 to the power 40, a proper integer that does not fit in
    // 32 bits.
    raw.Exec(
        "INSERT INTO prefs VALUES('text in int', 'int', 'abc'),"
        "('too big', 'int', 1099511627776), ('real in int', 'int', 2.5),"
        "('blob', 'string', x'00ff'), ('whole float', 'float', 3),"
        "('text float', 'float', 'x')");
  }
  EXPECT_EQ(m_store.GetInt("text in int", -1), -1);
  EXPECT_EQ(m_store.GetInt("too big", -1), -1);
  EXPECT_EQ(m_store.GetInt("real in int", -1), -1);
  EXPECT_EQ(m_store.GetString("blob", "d"), "d");
  EXPECT_EQ(m_store.GetFloat("whole float", -1.0f), 3.0f);  // a number is still a number
  EXPECT_EQ(m_store.GetFloat("text float", -1.0f), -1.0f);
  EXPECT_EQ(m_store.GetInt("good"), 5);
}

TEST_F(SettingsStoreTest, DeletesOneKeyOrAll) {
  ASSERT_TRUE(m_store.SetInt("a", 1));
  ASSERT_TRUE(m_store.SetInt("b", 2));
  ASSERT_TRUE(m_store.SetString("c", "3"));
  EXPECT_TRUE(m_store.DeleteKey("b"));
  // Deleting a missing key succeeds, so the result does not tell whether the key existed.
  EXPECT_TRUE(m_store.DeleteKey("never there"));
  EXPECT_FALSE(m_store.HasKey("b"));
  EXPECT_EQ(m_store.GetInt("b", -1), -1);
  EXPECT_TRUE(m_store.HasKey("a"));

  EXPECT_TRUE(m_store.DeleteAll());
  Reopen();
  EXPECT_TRUE(m_store.Entries().empty());
  EXPECT_TRUE(m_store.SetInt("after", 1));  // the table is still there
}

TEST_F(SettingsStoreTest, ListsEntriesByKeyWithTypeAndValue) {
  ASSERT_TRUE(m_store.SetString("b", "Welcome"));
  ASSERT_TRUE(m_store.SetFloat("c", 0.1f));
  ASSERT_TRUE(m_store.SetInt("a", -42));
  // Written as b, c, a and expected as a, b, c, so the order comes from the key and not from
  // insertion.
  const std::vector<SettingsStore::Entry> entries = m_store.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key, "a");
  EXPECT_EQ(entries[0].type, "int");
  EXPECT_EQ(entries[0].value, "-42");
  EXPECT_EQ(entries[1].type, "string");
  EXPECT_EQ(entries[1].value, "Welcome");
  EXPECT_EQ(entries[2].type, "float");
  // The text is the short form of the float. Printing 0.1f after widening it to double with full
  // digits would give 0.10000000149 and so on.
  EXPECT_EQ(entries[2].value, "0.1");
}

TEST_F(SettingsStoreTest, BatchSavesAllOrNothing) {
  EXPECT_TRUE(m_store.WriteBatch([&] {
    EXPECT_TRUE(m_store.SetInt("DB_USER_GOLD", 500));
    EXPECT_TRUE(m_store.SetString("DB_USER_GOLD_encryption_check", "tag"));
    EXPECT_TRUE(m_store.SetInt("DB_USER_GOLD_used_key", 3));
  }));
  EXPECT_EQ(m_store.Entries().size(), 3u);

  // A failing write makes the whole save vanish, earlier writes in it included.
  EXPECT_FALSE(m_store.WriteBatch([&] {
    EXPECT_TRUE(m_store.SetInt("DB_USER_GOLD", 900));
    // SQLite turns NaN into NULL, which the value column forbids. The refusal also marks the whole
    // batch as failed, so the valid write after it is refused too.
    EXPECT_FALSE(m_store.SetFloat("bad", std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(m_store.SetInt("DB_USER_GOLD_used_key", 4));  // skipped after a failure
  }));
  Reopen();
  // 500 is from the first batch; the 900 written before the failure must be gone from the file.
  EXPECT_EQ(m_store.GetInt("DB_USER_GOLD"), 500);
  EXPECT_EQ(m_store.GetInt("DB_USER_GOLD_used_key"), 3);
  EXPECT_FALSE(m_store.HasKey("bad"));

  // An exception rolls back and still reaches the caller.
  EXPECT_THROW(m_store.WriteBatch([&] {
    EXPECT_TRUE(m_store.SetInt("DB_USER_GOLD", 1));
    throw std::runtime_error("interrupted");
  }),
               std::runtime_error);
  EXPECT_EQ(m_store.GetInt("DB_USER_GOLD"), 500);

  // A batch inside a batch belongs to the outer save.
  EXPECT_FALSE(m_store.WriteBatch([&] {
    // The inner batch answers true because nothing in it failed, yet that is no commit: the NaN
    // that follows in the outer batch takes "inner" away with it.
    EXPECT_TRUE(m_store.WriteBatch([&] { EXPECT_TRUE(m_store.SetInt("inner", 1)); }));
    EXPECT_FALSE(m_store.SetFloat("bad", std::numeric_limits<float>::quiet_NaN()));
  }));
  EXPECT_FALSE(m_store.HasKey("inner"));

  // After all that the store writes normally again.
  EXPECT_TRUE(m_store.SetInt("DB_USER_GOLD", 600));
  EXPECT_TRUE(m_store.WriteBatch([&] { EXPECT_TRUE(m_store.SetInt("inner", 2)); }));
  Reopen();
  EXPECT_EQ(m_store.GetInt("DB_USER_GOLD"), 600);
  EXPECT_EQ(m_store.GetInt("inner"), 2);
}

// Close is called while two batches are still on the stack. The inner one answers true and only
// the outer one reports the loss, so callers must go by the outermost result. The last batch shows
// that no batch state is carried over into the next Open.
TEST_F(SettingsStoreTest, ClosingInsideABatchDropsItsWrites) {
  EXPECT_FALSE(m_store.WriteBatch([&] {
    EXPECT_TRUE(m_store.SetInt("a", 1));
    EXPECT_TRUE(m_store.WriteBatch([&] { m_store.Close(); }));
  }));
  EXPECT_FALSE(m_store.SetInt("b", 1));
  ASSERT_TRUE(m_store.Open(File()));
  EXPECT_FALSE(m_store.HasKey("a"));
  EXPECT_TRUE(m_store.WriteBatch([&] { EXPECT_TRUE(m_store.SetInt("a", 2)); }));
}

TEST_F(SettingsStoreTest, FileIsDurableWriteAheadLogged) {
  RawDb raw(File());
  EXPECT_EQ(raw.Text("PRAGMA journal_mode"), "wal");
  // SQLite keeps the text of the statement, so rewording the store's CREATE TABLE breaks this
  // comparison even where the columns stay the same.
  EXPECT_EQ(raw.Text("SELECT sql FROM sqlite_schema WHERE name = 'prefs'"),
            "CREATE TABLE prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL CHECK(type IN "
            "('int','float','string')), value NOT NULL)");
}

TEST_F(SettingsStoreTest, WriteWaitsForAnotherWriterThenReportsFailure) {
  m_store.Close();
  SettingsStore::Options quick;
  // The timeout is passed at opening, hence the Close above. 50 ms keeps the refused writes below
  // short.
  quick.busyTimeout = std::chrono::milliseconds(50);
  ASSERT_TRUE(m_store.Open(File(), quick));
  {
    RawDb other(File());
    // IMMEDIATE takes the write lock at once, without a write of its own, and holds it until the
    // ROLLBACK.
    other.Exec("BEGIN IMMEDIATE");
    EXPECT_FALSE(m_store.SetInt("a", 1));
    // The inner result is dropped on purpose: what counts is that the batch as a whole reports the
    // failure.
    EXPECT_FALSE(m_store.WriteBatch([&] { (void)m_store.SetInt("b", 1); }));
    EXPECT_FALSE(m_store.HasKey("b"));
    other.Exec("ROLLBACK");
  }
  EXPECT_TRUE(m_store.SetInt("a", 1));
  EXPECT_EQ(m_store.GetInt("a"), 1);
}

TEST(SettingsStoreClosedTest, AnswersDefaultsAndRefusesWrites) {
  SettingsStore store;
  EXPECT_FALSE(store.IsOpen());
  EXPECT_EQ(store.GetInt("a", 4), 4);
  EXPECT_EQ(store.GetString("a", "d"), "d");
  EXPECT_FALSE(store.HasKey("a"));
  EXPECT_FALSE(store.SetInt("a", 1));
  EXPECT_FALSE(store.DeleteAll());
  // Even an empty batch fails on a closed store, so true is never answered for a save that had
  // nowhere to go.
  EXPECT_FALSE(store.WriteBatch([] {}));
  EXPECT_TRUE(store.Entries().empty());
}

TEST(SettingsStoreClosedTest, UnopenablePathIsNotMovedAside) {
  TempFolder folder;
  const std::filesystem::path file = folder.Path() / "prefs.db";
  std::filesystem::create_directories(file / "inside");  // a folder where the file should be
  SettingsStore store;
  EXPECT_FALSE(store.Open(file));
  EXPECT_FALSE(store.IsOpen());
  EXPECT_TRUE(std::filesystem::is_directory(file / "inside"));
  // The exact list also rules out a renamed copy: a path that cannot be opened is left as it is,
  // unlike a file with bad content.
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"prefs.db"});
}

// Damaged and foreign files: each is moved aside intact and a fresh store starts.
struct DamageCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters, digits and
  // underscores.
  const char* name;
  // Called with a path where nothing exists yet; it must create the file there and close it before
  // returning. A plain function pointer suffices because the lambdas capture nothing.
  void (*damage)(const std::filesystem::path& file);
};

void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  // The temporary stream is destroyed at the end of the statement, so the bytes are written out
  // before the next step opens the file.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void FillStore(const std::filesystem::path& file) {
  SettingsStore store;
  ASSERT_TRUE(store.Open(file));
  // Enough rows to pass three pages of 4096 bytes: 300 values of 40 bytes are 12000, and the keys
  // and type names take it beyond 12288.
  for (int i = 0; i < 300; ++i) {
    ASSERT_TRUE(store.SetString("key" + std::to_string(i), std::string(40, 'v')));
  }
}

const DamageCase kDamageCases[] = {
    {"Garbage",
     [](const std::filesystem::path& file) { WriteBytes(file, std::string(4096, '\x5A') + "this is not a database"); }},
    {"GarbageWithStaleLog",
     [](const std::filesystem::path& file) {
       WriteBytes(file, std::string(8192, '\x01'));
       // SQLite looks for a log under the database's name plus "-wal", so this leftover lies
       // exactly where the fresh store's own log belongs.
       WriteBytes(std::filesystem::path(file.string() + "-wal"), std::string(100, '\x02'));
     }},
    {"BrokenPage",
     [](const std::filesystem::path& file) {
       FillStore(file);
       std::string bytes = ReadBytes(file);
       ASSERT_GT(bytes.size(), 3 * 4096u);
       // Page 3 is a b-tree page of the table; 0x00 is no valid page type.
       bytes[2 * 4096] = '\x00';
       // Pages count from 1, so page 3 starts at byte 8192. This is the high byte of the page's
       // first free block offset, which becomes at least 32512, far outside a 4096-byte page.
       bytes[2 * 4096 + 1] = '\x7F';
       WriteBytes(file, bytes);
     }},
    {"OtherProgramsDatabase",
     [](const std::filesystem::path& file) {
       RawDb raw(file);
       raw.Exec(
           "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores "
           "VALUES('x', 1)");
     }},
    {"SameTableOtherProgram",
     [](const std::filesystem::path& file) {
       // The columns are the right ones; only the application id differs from the 1413568082 used
       // by the tables that are kept further down.
       RawDb raw(file);
       raw.Exec(
           "CREATE TABLE prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL CHECK(type IN "
           "('int','float','string')), value NOT NULL); PRAGMA application_id=1234");
     }},
    {"SettingsTableWithAnotherKey",
     [](const std::filesystem::path& file) {
       // The id and column names fit, but the primary key is on type: such a table could hold one
       // row per type and would allow duplicate keys.
       RawDb raw(file);
       raw.Exec(
           "CREATE TABLE prefs(key TEXT, type TEXT NOT NULL, value NOT NULL, "
           "PRIMARY KEY(type)); PRAGMA application_id=1413568082");
     }},
    {"SettingsTableWithAnExtraColumn",
     [](const std::filesystem::path& file) {
       RawDb raw(file);
       raw.Exec(
           "CREATE TABLE prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL, value NOT NULL, "
           "note TEXT); PRAGMA application_id=1413568082");
     }},
    // Passes quick_check, yet its key index is out of step with the table: writes would fail.
    {"IndexOutOfStep",
     [](const std::filesystem::path& file) {
       // Works on a copy, so the sample in the corpus is not the file that gets moved aside.
       WriteBytes(file, ReadBytes(std::filesystem::path(TAVRIN_TEST_DATA) / ".." / "fuzz" / "corpus" / "prefs_store" /
                                  "index-out-of-step.db"));
     }},
    {"OneByte", [](const std::filesystem::path& file) { WriteBytes(file, std::string(1, '\x01')); }},
    {"ExtraTrigger",
     [](const std::filesystem::path& file) {
       // The table itself is intact here, but the trigger would empty it after each insert, so
       // checking the columns alone is not enough.
       FillStore(file);
       RawDb raw(file);
       raw.Exec("CREATE TRIGGER wipe AFTER INSERT ON prefs BEGIN DELETE FROM prefs; END");
     }},
};

// Has no SetUp that opens a store, because the damage has to be done before the first Open.
class SettingsStoreDamageTest : public testing::TestWithParam<DamageCase> {};

TEST_P(SettingsStoreDamageTest, MovesTheFileAsideAndStartsFresh) {
  TempFolder folder;
  const std::filesystem::path file = folder.Path() / "prefs.db";
  GetParam().damage(file);
  // Must be read before Open, which puts a fresh database at this path.
  const std::string damagedBytes = ReadBytes(file);

  SettingsStore store;
  ASSERT_TRUE(store.Open(file));
  // Nothing is carried over, not even from cases whose rows are still readable, such as the 300 in
  // ExtraTrigger.
  EXPECT_TRUE(store.Entries().empty());
  EXPECT_TRUE(store.SetInt("DB_USER_LEVEL", 3));
  EXPECT_EQ(store.GetInt("DB_USER_LEVEL"), 3);
  store.Close();

  // The damaged file is kept, byte for byte, under a dated name; never deleted.
  const std::vector<std::string> aside = folder.Names("prefs.db.damaged-");
  // Also guards front() below. The count is left open, and since names are sorted, a database
  // comes before any name that merely extends its own.
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(ReadBytes(folder.Path() / aside.front()), damagedBytes);

  // The fresh store is itself sound: it reopens without being moved aside again.
  ASSERT_TRUE(store.Open(file));
  EXPECT_EQ(store.GetInt("DB_USER_LEVEL"), 3);
  EXPECT_EQ(folder.Names("prefs.db.damaged-"), aside);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsStoreDamageTest, testing::ValuesIn(kDamageCases),
                         [](const auto& param) { return std::string(param.param.name); });

// A settings table written with other spacing or letter case is still ours: the player's
// progress stays where it is.
TEST(SettingsStoreSchemaTest, SameColumnsInOtherWordsAreKept) {
  const char* tables[] = {
      "CREATE TABLE prefs (key TEXT PRIMARY KEY, type TEXT NOT NULL CHECK(type IN "
      "('int','float','string')), value NOT NULL)",
      "create table prefs(key text primary key, type text not null check (type in "
      "('int', 'float', 'string')), value not null)",
  };
  for (const char* table : tables) {
    SCOPED_TRACE(table);
    // Both rounds get the same path, since the name is made from the process and the test. The
    // folder is emptied and removed between them, so the second table starts without the first
    // one's file.
    TempFolder folder;
    const std::filesystem::path file = folder.Path() / "prefs.db";
    {
      RawDb raw(file);
      raw.Exec(std::string(table) +
               "; PRAGMA application_id=1413568082; INSERT INTO prefs "
               "VALUES('DB_USER_LEVEL', 'int', 9)");
    }
    SettingsStore store;
    ASSERT_TRUE(store.Open(file));
    EXPECT_EQ(store.GetInt("DB_USER_LEVEL"), 9);
    EXPECT_TRUE(folder.Names("prefs.db.damaged-").empty());
  }
}

TEST(SettingsStoreDamageNamesTest, SecondDamageOnTheSameSecondGetsItsOwnName) {
  TempFolder folder;
  const std::filesystem::path file = folder.Path() / "prefs.db";
  for (int round = 0; round < 2; ++round) {
    WriteBytes(file, std::string(4096, static_cast<char>('a' + round)));
    // Lives inside the loop so that it is closed before the next round overwrites its fresh file
    // with garbage.
    SettingsStore store;
    ASSERT_TRUE(store.Open(file));
  }
  // The stamp has second resolution; either way both damaged files must survive.
  const std::vector<std::string> aside = folder.Names("prefs.db.damaged-");
  ASSERT_EQ(aside.size(), 2u);
  std::vector<std::string> contents;
  for (const std::string& name : aside) contents.push_back(ReadBytes(folder.Path() / name));
  // Sorted by content, so the check does not depend on how the two names are told apart.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{std::string(4096, 'a'), std::string(4096, 'b')}));
}

}  // namespace
