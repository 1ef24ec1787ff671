/*
 * Builds the program's settings from up to two JSON texts, each kept as a parsed tree in a stack
 * whose front has priority. A read walks a dotted key through one tree after another, and the
 * first value of the right type that passes the caller's check wins; otherwise the getter returns
 * the caller's default. Bad files and bad values are logged and passed over rather than thrown.
 * One shared instance is built on first use and dropped by a reload, which also raises a counter.
 */
#include "base/config.h"

#include <cstdlib>
#include <limits>
#include <set>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/core/data_limits.h"
#include "platform/core/launch.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"

namespace tav {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

struct Layer {
  std::string name;  // the file, for messages
  json root;
};

// 1-based line of a byte offset, for parse errors.
int LineAt(std::string_view text, std::size_t byte) {
  int line = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) line += text[i] == '\n';
  return line;
}

// Gives a layer only for text that passes the nesting check, parses, and has an object at its
// root. Each refusal is logged here, so callers just drop the layer.
std::optional<Layer> ParseLayer(std::string_view text, std::string_view name) {
  // A repeated key would otherwise silently replace the first; say so, since one of the two
  // was meant.
  std::vector<std::set<std::string>> seen;
  std::vector<std::string> duplicates;
  auto callback = [&](int /*depth*/, json::parse_event_t event, json& parsed) {
    // One key set per open object, so a name counts as repeated only within its own object:
    // {"a":1,"b":{"a":2}} is fine, {"a":1,"a":2} is not.
    if (event == json::parse_event_t::object_start) seen.emplace_back();
    if (event == json::parse_event_t::object_end && !seen.empty()) seen.pop_back();
    if (event == json::parse_event_t::key && !seen.empty() && !seen.back().insert(parsed.get<std::string>()).second)
      duplicates.push_back(parsed.get<std::string>());
    // Returning false would make the parser discard the element.
    return true;
  };
  if (std::string deep = eng::JsonNestingProblem(text); !deep.empty()) {
    eng::log::error("# config {}: {}; the file is ignored", name, deep);
    return std::nullopt;
  }
  json root;
  try {
    // parse_error derives from json::exception and has to be caught first; it alone carries the
    // byte offset that LineAt needs.
    root = json::parse(text.begin(), text.end(), callback);
  } catch (const json::parse_error& e) {
    eng::log::error("# config {}:{}: not valid JSON ({}); the file is ignored", name, LineAt(text, e.byte), e.what());
    return std::nullopt;
  } catch (const json::exception& e) {  // a number beyond the range of a double
    eng::log::error("# config {}: {}; the file is ignored", name, e.what());
    return std::nullopt;
  }
  if (!root.is_object()) {
    eng::log::error("# config {}:1: expected a JSON object at the top; the file is ignored", name);
    return std::nullopt;
  }
  // Reported only once the file is accepted, so a refused file logs its error without these
  // warnings.
  for (const std::string& key : duplicates)
    eng::log::warn("# config {}: key '{}' appears twice in one object; the last one counts", name, key);
  return Layer{std::string(name), std::move(root)};
}

// For "store.private_key" the first pass steps into "store" and the second, finding no dot left,
// returns the node of "private_key". The pointer refers into `root` and lives no longer than it. A
// key whose own name contains a dot can't be reached.
const json* FindPath(const json& root, std::string_view key) {
  const json* node = &root;
  while (true) {
    const std::size_t dot = key.find('.');
    const std::string part(key.substr(0, dot));
    if (!node->is_object()) return nullptr;
    auto it = node->find(part);
    if (it == node->end()) return nullptr;
    node = &*it;
    if (dot == std::string_view::npos) return node;
    key.remove_prefix(dot + 1);
  }
}

std::string TypeText(const json& j) {
  // Tested before is_number(), which is true for integers too.
  if (j.is_number_integer()) return "a whole number";
  if (j.is_number()) return "a number";
  return std::string("a ") + j.type_name();
}

// Each (file, key) problem is reported once, not on every read.
void ReportOnce(std::set<std::pair<std::string, std::string>>& reported, const std::string& file, std::string_view key,
                const std::string& why) {
  // The set belongs to one Config, so after a reload the same problem is logged again.
  if (!reported.emplace(file, std::string(key)).second) return;
  eng::log::error("# config {}: key '{}': {}; using the value below it", file, key, why);
}

struct Cache {
  std::unique_ptr<Config> config;
  std::uint64_t generation = 1;
};
Cache& TheCache() {
  static Cache cache;
  return cache;
}

}  // namespace

struct Config::Impl {
  std::vector<Layer> layers;  // the deployment's first, then the shipped defaults
  // Mutable because the const getters record here what they have logged.
  mutable std::set<std::pair<std::string, std::string>> reported;

  // The first usable value from the top layer down; `read` answers the value or puts in `why`
  // what is wrong with it.
  template <class T, class Read>
  std::optional<T> Find(std::string_view key, Read read) const {
    for (const Layer& layer : layers) {
      const json* node = FindPath(layer.root, key);
      // A path blocked by a non-object counts as absent and isn't logged: with "ads": 5 in the top
      // layer, "ads.app_id" quietly comes from the next one.
      if (!node) continue;
      std::string why;
      std::optional<T> value = read(*node, why);
      if (value) return value;
      ReportOnce(reported, layer.name, key, why);
    }
    return std::nullopt;
  }
};

Config::Config() : m_impl(std::make_unique<Impl>()) {}
// Defined here, as are the moves, because unique_ptr needs the complete Impl to delete it.
Config::~Config() = default;
Config::Config(Config&&) noexcept = default;
Config& Config::operator=(Config&&) noexcept = default;

// The reference is good until the next Reload(), which destroys the object behind it.
const Config& Config::Current() {
  Cache& cache = TheCache();
  if (!cache.config) {
    const std::optional<std::string> named = eng::Launch::Get("config");
    cache.config = std::make_unique<Config>(Load(DefaultsFile(), DeploymentFile(), named.has_value()));
  }
  return *cache.config;
}

void Config::Reload() {
  Cache& cache = TheCache();
  cache.config.reset();
  ++cache.generation;
}

std::uint64_t Config::Generation() { return TheCache().generation; }

fs::path Config::DefaultsFile() { return eng::Resources::Root() / "config" / "tavrin.json"; }

// Only chooses a path and doesn't look whether the file exists. An absolute XDG_CONFIG_HOME
// therefore settles it, even when the file is under HOME instead.
std::optional<fs::path> Config::DeploymentFile() {
  if (std::optional<std::string> named = eng::Launch::Get("config")) return fs::path(*named);
  // A relative XDG_CONFIG_HOME is to be ignored, as the base directory convention says.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
    return fs::path(xdg) / "tavrin" / "config.json";
  if (const char* home = std::getenv("HOME"); home && *home)
    return fs::path(home) / ".config" / "tavrin" / "config.json";
  return std::nullopt;
}

Config Config::Load(const fs::path& defaults, const std::optional<fs::path>& deployment, bool deploymentRequired) {
  Config config;
  auto add = [&](const fs::path& file, bool required) {
    std::error_code ec;
    // With the error code, a failed lookup doesn't throw and is treated like a missing file.
    if (!fs::exists(file, ec)) {
      if (required) eng::log::error("# config {}: no such file; its settings are not used", file.string());
      return;
    }
    std::string why;
    std::optional<std::string> text = eng::ReadFileCapped(file, eng::limits::kMaxDataFileBytes, &why);
    if (!text) {
      eng::log::error("# config {}: {}; its settings are not used", file.string(), why);
      return;
    }
    if (std::optional<Layer> layer = ParseLayer(*text, file.string()))
      config.m_impl->layers.push_back(*std::move(layer));
  };
  // The order sets the priority, since Find takes the front layer first.
  if (deployment) add(*deployment, deploymentRequired);
  add(defaults, true);
  return config;
}

Config Config::FromTexts(std::string_view defaultsText, std::string_view defaultsName, std::string_view deploymentText,
                         std::string_view deploymentName) {
  Config config;
  // An empty name means no deployment layer, whatever the text holds.
  if (!deploymentName.empty())
    if (std::optional<Layer> layer = ParseLayer(deploymentText, deploymentName))
      config.m_impl->layers.push_back(*std::move(layer));
  if (std::optional<Layer> layer = ParseLayer(defaultsText, defaultsName))
    config.m_impl->layers.push_back(*std::move(layer));
  return config;
}

std::string Config::FileProblem(const fs::path& file) {
  std::string why;
  const std::optional<std::string> text = eng::ReadFileCapped(file, eng::limits::kMaxDataFileBytes, &why);
  if (!text) return file.string() + ": " + why;
  if (!ParseLayer(*text, file.string())) return file.string() + ": not a JSON object of settings (see the log)";
  return {};
}

// True for a value of the wrong type or null as well, so a getter may still return its default.
bool Config::Has(std::string_view key) const {
  for (const Layer& layer : m_impl->layers)
    if (FindPath(layer.root, key)) return true;
  return false;
}

std::string Config::GetString(std::string_view key, std::string_view defaultValue, const Check& check) const {
  auto value = m_impl->Find<std::string>(key, [&](const json& j, std::string& why) -> std::optional<std::string> {
    if (!j.is_string()) {
      why = "expected a string, found " + TypeText(j);
      return std::nullopt;
    }
    std::string s = j.get<std::string>();
    // Runs on each layer's string until one passes, but not on the caller's default.
    if (check) why = check(s);
    if (!why.empty()) return std::nullopt;
    return s;
  });
  return value ? *value : std::string(defaultValue);
}

std::int64_t Config::GetInt(std::string_view key, std::int64_t defaultValue) const {
  auto value = m_impl->Find<std::int64_t>(key, [](const json& j, std::string& why) -> std::optional<std::int64_t> {
    if (j.is_number_integer()) {
      // The parser stores non-negative integers as unsigned. 9223372036854775808, one above the
      // maximum, would turn negative in the conversion below.
      if (j.is_number_unsigned() &&
          j.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        why = "the number is too large";
        return std::nullopt;
      }
      return j.get<std::int64_t>();
    }
    why = "expected a whole number, found " + TypeText(j);
    return std::nullopt;
  });
  return value.value_or(defaultValue);
}

double Config::GetDouble(std::string_view key, double defaultValue) const {
  auto value = m_impl->Find<double>(key, [](const json& j, std::string& why) -> std::optional<double> {
    // Whole numbers pass too: 3 reads as 3.0.
    if (j.is_number()) return j.get<double>();
    why = "expected a number, found " + TypeText(j);
    return std::nullopt;
  });
  return value.value_or(defaultValue);
}

bool Config::GetBool(std::string_view key, bool defaultValue) const {
  auto value = m_impl->Find<bool>(key, [](const json& j, std::string& why) -> std::optional<bool> {
    if (j.is_boolean()) return j.get<bool>();
    why = "expected true or false, found " + TypeText(j);
    return std::nullopt;
  });
  return value.value_or(defaultValue);
}

// Lists aren't joined across layers. One bad element refuses the whole array, while an empty array
// that passes the check is a value and hides the list below it.
std::vector<std::string> Config::GetStringList(std::string_view key, const std::vector<std::string>& defaultValue,
                                               const ListCheck& check) const {
  using List = std::vector<std::string>;
  auto value = m_impl->Find<List>(key, [&](const json& j, std::string& why) -> std::optional<List> {
    if (!j.is_array()) {
      why = "expected an array of strings, found " + TypeText(j);
      return std::nullopt;
    }
    List out;
    for (std::size_t i = 0; i < j.size(); ++i) {
      if (!j[i].is_string()) {
        why = "element " + std::to_string(i) + ": expected a string, found " + TypeText(j[i]);
        return std::nullopt;
      }
      out.push_back(j[i].get<std::string>());
    }
    if (check) why = check(out);
    if (!why.empty()) return std::nullopt;
    return out;
  });
  return value ? *value : defaultValue;
}

}  // namespace tav
