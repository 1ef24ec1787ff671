#pragma once
// Deployment settings: the shipped defaults (resources/config/tavrin.json) with the deployment's
// own file laid over them key by key. The deployment's file is `--config FILE`, else
// $XDG_CONFIG_HOME/tavrin/config.json, else ~/.config/tavrin/config.json.
//
// Keys are paths through nested objects, "store.private_key". A value of the wrong type, or one
// the caller's check refuses, is logged with the file and the key, and the next layer down (the
// shipped value, then the caller's default) is used instead.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tav {

class Config {
 public:
  // Answers why a value is unusable, or an empty string when it is fine.
  using Check = std::function<std::string(const std::string&)>;
  using ListCheck = std::function<std::string(const std::vector<std::string>&)>;

  // The configuration of this run, read on first use.
  [[nodiscard]] static const Config& Current();
  // Drops the current configuration; the next Current() reads the files again.
  static void Reload();
  // Bumped by every Reload, so callers that derive values from the configuration know when to
  // derive them again.
  [[nodiscard]] static std::uint64_t Generation();

  // The shipped defaults and the deployment's file, if there is one.
  /// Empty when `file` is a readable configuration file; else what is wrong, naming it.
  [[nodiscard]] static std::string FileProblem(const std::filesystem::path& file);
  [[nodiscard]] static std::filesystem::path DefaultsFile();
  [[nodiscard]] static std::optional<std::filesystem::path> DeploymentFile();

  // Reads the layers from files. A missing shipped file or a deployment file named on the
  // command line that is missing is an error; a missing file at the usual place is not.
  // Malformed files are logged (file:line) and left out.
  [[nodiscard]] static Config Load(const std::filesystem::path& defaults,
                                   const std::optional<std::filesystem::path>& deployment, bool deploymentRequired);
  // From texts, for tests: `name` is the file name used in messages.
  [[nodiscard]] static Config FromTexts(std::string_view defaultsText, std::string_view defaultsName,
                                        std::string_view deploymentText = {}, std::string_view deploymentName = {});

  Config();
  ~Config();
  Config(Config&&) noexcept;
  Config& operator=(Config&&) noexcept;

  [[nodiscard]] bool Has(std::string_view key) const;
  [[nodiscard]] std::string GetString(std::string_view key, std::string_view defaultValue,
                                      const Check& check = {}) const;
  [[nodiscard]] std::int64_t GetInt(std::string_view key, std::int64_t defaultValue) const;
  [[nodiscard]] double GetDouble(std::string_view key, double defaultValue) const;
  [[nodiscard]] bool GetBool(std::string_view key, bool defaultValue) const;
  // An array of strings, checked as a whole.
  [[nodiscard]] std::vector<std::string> GetStringList(std::string_view key,
                                                       const std::vector<std::string>& defaultValue,
                                                       const ListCheck& check = {}) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace tav
