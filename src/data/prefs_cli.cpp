/*
 * Runs the commands that list the stored settings or print a single one, each with the state of
 * its check tag. RunPrefsCommand settles the arguments first, then makes sure the store file
 * exists, and turns on read-only mode before it gets the store; TagStatus later goes back to that
 * same store for every printed entry. The exit code is 2 for a wrong command, 1 for a missing or
 * unreadable store or an unknown key, and 0 otherwise.
 */
#include "data/prefs_cli.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "data/prefs_manager.h"
#include "data/prefs_store.h"

namespace tav {
namespace {

using Entry = eng::SettingsStore::Entry;
using ValueType = eng::SettingsStore::ValueType;

constexpr std::string_view kUsage = "expected 'prefs list' or 'prefs get KEY'";

// Hand-edited keys and strings may hold anything; control characters are shown escaped so one
// entry stays on one line.
std::string Printable(std::string_view s) {
  const bool plain = std::none_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
  if (plain) return std::string(s);
  // The replace handler is needed because dump otherwise throws on bytes that are not valid UTF-8.
  return nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Strings are printed as quoted JSON, so an empty one, or one ending in blanks, stays visible
// after PrintRows trims the line.
std::string ShownValue(const Entry& e) {
  if (e.type != "string") return e.value;
  return nlohmann::json(e.value).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<ValueType> TypeOf(std::string_view type) {
  for (ValueType t : {ValueType::Int, ValueType::Float, ValueType::String})
    if (eng::SettingsStore::TypeName(t) == type) return t;
  return std::nullopt;
}

// "tag ok", "tag FAILS", "no tag", or empty for a plain entry.
std::string TagStatus(const Entry& e) {
  eng::SettingsStore& store = PrefsStore::Get();
  // A tag is an entry of its own, under the key plus a suffix. Any entry that has one is checked,
  // even if its key is not a protected one.
  const std::string checkKey = e.key + std::string(PrefsManager::SUFFIX_ENCRYPTION_CHECK);
  const bool tagged = store.HasKey(checkKey);
  if (!tagged && !PrefsManager::IsProtectedKey(e.key)) return {};
  if (!tagged) return "no tag";
  const std::optional<ValueType> type = TypeOf(e.type);
  // A type name that TypeOf does not know counts as a failed tag, without a check.
  return type && PrefsManager::CheckStoredValue(e.key, *type) ? "tag ok" : "tag FAILS";
}

void PrintRows(const std::vector<Entry>& entries, std::ostream& out, bool header) {
  std::size_t keyWidth = header ? 3 : 0, typeWidth = header ? 4 : 0, valueWidth = header ? 5 : 0;
  // All rows are built before the first is printed, because the column widths depend on the
  // longest cell.
  std::vector<std::array<std::string, 4>> rows;
  for (const Entry& e : entries) {
    rows.push_back({Printable(e.key), e.type, ShownValue(e), TagStatus(e)});
    keyWidth = std::max(keyWidth, rows.back()[0].size());
    typeWidth = std::max(typeWidth, rows.back()[1].size());
    valueWidth = std::max(valueWidth, rows.back()[2].size());
  }
  auto line = [&](const std::string& k, const std::string& t, const std::string& v, const std::string& tag) {
    std::string text = fmt::format("{:<{}}  {:<{}}  {:<{}}  {}", k, keyWidth, t, typeWidth, v, valueWidth, tag);
    // An empty tag leaves padding at the end of the line. If nothing but blanks were found, npos +
    // 1 would wrap to 0 and clear the whole text.
    text.erase(text.find_last_not_of(' ') + 1);
    out << text << '\n';
  };
  if (header) line("key", "type", "value", "tag");
  for (const auto& r : rows) line(r[0], r[1], r[2], r[3]);
}

}  // namespace

int RunPrefsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> words = args;
  // The leading word is optional: "prefs list" and "list" do the same.
  if (!words.empty() && words.front() == "prefs") words.erase(words.begin());
  const bool isList = words.size() == 1 && words[0] == "list";
  const bool isGet = words.size() == 2 && words[0] == "get";
  if (!isList && !isGet) {
    if (words.empty()) {
      err << "prefs: no command; " << kUsage << '\n';
    } else if (words[0] == "list" || words[0] == "get") {
      err << "prefs " << words[0] << ": wrong number of arguments; " << kUsage << '\n';
    } else {
      err << "prefs: unknown command '" << Printable(words[0]) << "'; " << kUsage << '\n';
    }
    return 2;
  }

  // Opening would create an empty store; an inspector must not leave one behind in a mistyped
  // folder.
  const std::filesystem::path file = PrefsStore::File();
  std::error_code ec;
  // This overload does not throw; a look-up that fails counts as a missing file.
  if (!std::filesystem::exists(file, ec)) {
    err << "prefs: no settings store at " << file.string() << " (is --data-dir right?)\n";
    return 1;
  }
  PrefsStore::ReadOnly(true);
  // Its destructor runs on every return below, so read-only mode does not outlast the command. It
  // sets the mode to false, whatever it was before.
  struct Writable {
    ~Writable() { PrefsStore::ReadOnly(false); }
  } writableAfter;
  eng::SettingsStore& store = PrefsStore::Get();
  if (!store.IsOpen()) {
    err << "prefs: the settings store at " << file.string() << " cannot be read: " << store.OpenProblem()
        << " (left as it is)\n";
    return 1;
  }

  std::vector<Entry> entries = store.Entries();
  if (isList) {
    PrintRows(entries, out, true);
    return 0;
  }
  const std::string& key = words[1];
  auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.key == key; });
  if (it == entries.end()) {
    err << "prefs get: no entry '" << Printable(key) << "' in " << file.string() << '\n';
    return 1;
  }
  PrintRows({*it}, out, false);
  return 0;
}

}  // namespace tav
