#include "platform/device/device_info.h"

#include <fcntl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include "platform/core/log.h"
#include "platform/core/resources.h"

namespace eng {
namespace {

constexpr const char* kDeviceIdFile = "device_id";
constexpr std::size_t kDeviceIdBytes = 16;

bool IsAsciiLetters(std::string_view text) {
  for (char c : text) {
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  }
  return !text.empty();
}

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

std::string Raised(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

// ISO 639 codes to English names, the languages a phone is commonly set to.
constexpr std::pair<std::string_view, std::string_view> kLanguageNames[] = {
    {"af", "Afrikaans"},  {"ar", "Arabic"},     {"be", "Belarusian"}, {"bg", "Bulgarian"},  {"bn", "Bengali"},
    {"bs", "Bosnian"},    {"ca", "Catalan"},    {"cs", "Czech"},      {"da", "Danish"},     {"de", "German"},
    {"el", "Greek"},      {"en", "English"},    {"es", "Spanish"},    {"et", "Estonian"},   {"eu", "Basque"},
    {"fa", "Persian"},    {"fi", "Finnish"},    {"fil", "Filipino"},  {"fo", "Faroese"},    {"fr", "French"},
    {"ga", "Irish"},      {"gl", "Galician"},   {"he", "Hebrew"},     {"hi", "Hindi"},      {"hr", "Croatian"},
    {"hu", "Hungarian"},  {"hy", "Armenian"},   {"id", "Indonesian"}, {"is", "Icelandic"},  {"it", "Italian"},
    {"ja", "Japanese"},   {"ka", "Georgian"},   {"kk", "Kazakh"},     {"km", "Khmer"},      {"ko", "Korean"},
    {"lo", "Lao"},        {"lt", "Lithuanian"}, {"lv", "Latvian"},    {"mk", "Macedonian"}, {"mn", "Mongolian"},
    {"ms", "Malay"},      {"my", "Burmese"},    {"nb", "Norwegian"},  {"ne", "Nepali"},     {"nl", "Dutch"},
    {"nn", "Norwegian"},  {"no", "Norwegian"},  {"pl", "Polish"},     {"pt", "Portuguese"}, {"ro", "Romanian"},
    {"ru", "Russian"},    {"si", "Sinhala"},    {"sk", "Slovak"},     {"sl", "Slovenian"},  {"sq", "Albanian"},
    {"sr", "Serbian"},    {"sv", "Swedish"},    {"sw", "Swahili"},    {"ta", "Tamil"},      {"th", "Thai"},
    {"tl", "Filipino"},   {"tr", "Turkish"},    {"uk", "Ukrainian"},  {"ur", "Urdu"},       {"uz", "Uzbek"},
    {"vi", "Vietnamese"}, {"zh", "Chinese"},
};

bool IsDeviceId(std::string_view text) {
  if (text.size() != 2 * kDeviceIdBytes) return false;
  return text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::string NewDeviceId() {
  std::array<unsigned char, kDeviceIdBytes> bytes{};
  // The kernel's generator (the browser's crypto.getRandomValues in the web build).
  if (::getentropy(bytes.data(), bytes.size()) != 0) {
    std::random_device device;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
  }
  std::string id;
  for (unsigned char b : bytes) id += fmt::format("{:02x}", b);
  return id;
}

// Answers the stored id, or nothing when the file is missing or does not hold one.
std::optional<std::string> ReadDeviceId(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream content;
  content << in.rdbuf();
  std::string text = content.str();
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!IsDeviceId(text)) {
    eng::log::warn("# {}: not a device id (32 lowercase hex digits); drawing a new one", file.string());
    return std::nullopt;
  }
  return text;
}

// A throw-away data folder (solver trials) need not outlive a crash.
bool WantsSync() { return !eng::Paths::scratchData(); }

bool WriteNew(const std::filesystem::path& file, std::string_view text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
#if defined(__EMSCRIPTEN__)
  if (WantsSync()) ok = ::fsync(fd) == 0 && ok;  // no threads there to sync it later
#endif
  return ::close(fd) == 0 && ok;
}

// Forces the published id to the disk on a thread of its own, so that a first start never
// waits for the disk for it. A power cut before that leaves at worst a file without an id, and
// the next run draws a new one. Nothing is logged from there: the thread may outlive the log.
void SyncSoon(const std::filesystem::path& file) {
#if !defined(__EMSCRIPTEN__)
  if (!WantsSync()) return;
  std::thread([file] {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
  }).detach();
#else
  (void)file;
#endif
}

}  // namespace

LocaleParts ParseLocaleName(std::string_view name) {
  name = name.substr(0, name.find('@'));
  name = name.substr(0, name.find('.'));
  if (name == "C" || name == "POSIX") return {};

  LocaleParts parts;
  std::size_t start = 0;
  for (bool first = true; start <= name.size(); first = false) {
    const std::size_t end = std::min(name.find_first_of("_-", start), name.size());
    const std::string_view part = name.substr(start, end - start);
    if (first) {
      if (!IsAsciiLetters(part) || part.size() < 2 || part.size() > 3) return {};
      parts.language = Lowered(part);
    } else if (part.size() == 2 && IsAsciiLetters(part)) {
      // Script subtags ("Hant") have four letters and regions like "419" are digits.
      parts.country = Raised(part);
      break;
    }
    start = end + 1;
  }
  return parts;
}

std::string EnvironmentLocale(const char* categoryVariable) {
  for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

std::string DefaultLocaleName() { return EnvironmentLocale("LC_MESSAGES"); }

std::optional<std::string> CountryOfLocale(std::string_view localeName) {
  LocaleParts parts = ParseLocaleName(localeName);
  if (parts.country.empty()) return std::nullopt;
  return std::move(parts.country);
}

std::optional<std::string> DefaultLocaleCountry() { return CountryOfLocale(DefaultLocaleName()); }

std::string LanguageNameOfLocale(std::string_view localeName) {
  const std::string language = ParseLocaleName(localeName).language;
  for (const auto& [code, englishName] : kLanguageNames) {
    if (code == language) return std::string(englishName);
  }
  return "Unknown";
}

std::string SystemLanguageName() { return LanguageNameOfLocale(DefaultLocaleName()); }

std::string DeviceUniqueId(const std::filesystem::path& dataFolder) {
  const std::filesystem::path file = dataFolder / kDeviceIdFile;
  if (std::optional<std::string> id = ReadDeviceId(file)) return *std::move(id);

  const std::string id = NewDeviceId();
  std::error_code ec;
  std::filesystem::create_directories(dataFolder, ec);
  const std::filesystem::path temp = dataFolder / fmt::format("{}.tmp-{}", kDeviceIdFile, ::getpid());
  if (!WriteNew(temp, id + "\n")) {
    eng::log::error("# cannot write {}; the device id {} lasts only for this run", temp.string(), id);
    std::filesystem::remove(temp, ec);
    return id;
  }
  // A hard link publishes the id only if no other process got there first; where links are
  // not supported, or the old file held no id, the rename replaces it.
  std::filesystem::create_hard_link(temp, file, ec);
  if (ec == std::errc::file_exists) {
    if (std::optional<std::string> winner = ReadDeviceId(file)) {
      std::filesystem::remove(temp, ec);
      return *std::move(winner);
    }
  }
  if (ec) {
    std::filesystem::rename(temp, file, ec);
    if (ec) {
      eng::log::error("# cannot store the device id in {}: {}; it lasts only for this run", file.string(),
                      ec.message());
      std::filesystem::remove(temp, ec);
    } else {
      SyncSoon(file);
    }
    return id;
  }
  std::filesystem::remove(temp, ec);
  SyncSoon(file);
  eng::log::info("> new device id kept in {}", file.string());
  return id;
}

std::string DeviceModel() {
  utsname names{};
  if (::uname(&names) != 0) return "Unknown";
  return names.machine;
}

std::string OperatingSystem() {
  utsname names{};
  if (::uname(&names) != 0) return "Unknown";
  return fmt::format("{} {}", names.sysname, names.release);
}

}  // namespace eng
