#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// The persistent typed key-value settings store: one SQLite file holding
//   prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL CHECK(type IN ('int','float','string')),
//         value NOT NULL)
//
// Every write has reached the operating system when it returns, so a crash of the game loses
// nothing that was acknowledged, and it never waits for the disk: a flusher thread with its own
// connection forces each commit to the disk a moment later (a checkpoint of the write-ahead
// log), so a power cut loses at most the last few milliseconds of writes and never damages the
// file. Closing waits for the flusher and syncs what is left. Where there are no threads (the
// browser build) or no write-ahead log, every write is on the disk when it returns.
//
// Opening checks the file; a damaged or foreign file is moved aside under a dated name, never
// deleted, and a fresh store starts in its place.
//
// Reads never fail loudly: a missing key, a key stored as another type or a value that was
// edited into something unreadable answers the caller's default. Writes answer false (and log)
// when they did not reach the operating system; a failed sync to the disk is logged and tried
// again with the next write. Not thread-safe; the game uses it from the main thread.
class SettingsStore {
 public:
  enum class ValueType { Int, Float, String };

  struct Options {
    // How long a write waits for another process that holds the file's write lock.
    std::chrono::milliseconds busyTimeout{5000};
    // For inspecting: the file is only read, never created, changed or moved aside; a
    // damaged or foreign file fails to open with the reason in OpenProblem().
    bool readOnly = false;
    // False for throw-away stores: writes are never forced to the disk (no fsync, no flusher).
    bool durable = true;
    // The store lives in memory, loaded from `file` when it exists, and nothing is written
    // back: a process forked from it (the stage solver's trials) changes only its own copy.
    bool inMemory = false;
  };

  // One row as stored, for the command-line inspector. `type` is the stored type text and
  // `value` the stored value as text (floats in their shortest exact form).
  struct Entry {
    std::string key;
    std::string type;
    std::string value;
  };

  SettingsStore();
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // Opens or creates the store at `file` (its folder is created). Answers false, after
  // logging, when no usable store could be opened; the store then stays closed and every read
  // answers its default.
  bool Open(const std::filesystem::path& file, Options options);
  bool Open(const std::filesystem::path& file) { return Open(file, Options{}); }
  void Close();
  [[nodiscard]] bool IsOpen() const;
  [[nodiscard]] const std::filesystem::path& Path() const;
  // Why the last Open failed (empty after one that succeeded).
  [[nodiscard]] const std::string& OpenProblem() const;

  [[nodiscard]] std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const;
  [[nodiscard]] float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
  [[nodiscard]] std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;
  [[nodiscard]] bool HasKey(std::string_view key) const;

  bool SetInt(std::string_view key, std::int32_t value);
  bool SetFloat(std::string_view key, float value);  // NaN is refused
  bool SetString(std::string_view key, std::string_view value);
  bool DeleteKey(std::string_view key);
  bool DeleteAll();

  // Runs `writes` as one logical save: either every write in it is kept or none is, also
  // after a crash or a power cut. Answers false and rolls back when any write inside failed; an exception from
  // `writes` rolls back and propagates. A batch inside a batch joins the outer one.
  bool WriteBatch(const std::function<void()>& writes);

  // One row as stored, whatever its type (nullopt when absent).
  [[nodiscard]] std::optional<Entry> GetEntry(std::string_view key) const;
  // Every row, ordered by key.
  [[nodiscard]] std::vector<Entry> Entries() const;

  [[nodiscard]] static std::string_view TypeName(ValueType type);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace eng
