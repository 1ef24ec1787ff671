#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace eng {

// The parts of a POSIX locale name such as "ko_KR.UTF-8" or "sr_RS@latin" (a BCP 47 style
// "ko-KR" is read the same way). Both parts are empty for "C", "POSIX" and the empty name.
struct LocaleParts {
  std::string language;  // lowercase, "ko"; empty when the name has none
  std::string country;   // uppercase, "KR"; empty when the name has none
};
[[nodiscard]] LocaleParts ParseLocaleName(std::string_view name);

// The locale the environment sets for one category: the first non-empty of LC_ALL, the
// category's own variable ("LC_MESSAGES", "LC_NUMERIC") and LANG; empty when none is set.
[[nodiscard]] std::string EnvironmentLocale(const char* categoryVariable);

// The user's default locale, as messages use it.
[[nodiscard]] std::string DefaultLocaleName();

// The two-letter country of the default locale ("ko_KR.UTF-8" gives "KR"); nothing when the
// locale names no country, which callers treat as a failed query.
[[nodiscard]] std::optional<std::string> DefaultLocaleCountry();
[[nodiscard]] std::optional<std::string> CountryOfLocale(std::string_view localeName);

// The default locale's language by its English name ("Korean"); "Unknown" when unset or unknown.
[[nodiscard]] std::string SystemLanguageName();
[[nodiscard]] std::string LanguageNameOfLocale(std::string_view localeName);

// This installation's identifier: 32 lowercase hexadecimal digits drawn at random the first time
// and kept in the file "device_id" in `dataFolder`. If the folder cannot be written the id is
// still answered (and logged), but a later run will draw another.
[[nodiscard]] std::string DeviceUniqueId(const std::filesystem::path& dataFolder);

// Hardware and system names from uname: the machine ("x86_64") and "Linux 6.1.0-18-amd64".
// The host name is left out on purpose: these strings go into analytics.
[[nodiscard]] std::string DeviceModel();
[[nodiscard]] std::string OperatingSystem();

}  // namespace eng
