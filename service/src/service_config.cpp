/*
 * Turns JSON text into a checked ServiceConfig, or throws at the first problem found.
 * LoadServiceConfig reads the file and hands its text and folder to ParseServiceConfig, which
 * takes the keys through typed readers, lays the environment over the result and then tests what
 * must be present. LoadRemoteSettingsFile is part of that path at start, and can also be called by
 * itself to read the settings again. No state is kept between calls.
 */
#include "service_config.h"

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace tsv {
namespace {

using nlohmann::json;

[[noreturn]] void Fail(const std::string& origin, const std::string& key, const std::string& why) {
  throw std::runtime_error(origin + ": \"" + key + "\" " + why);
}

// An absent key gives the fallback, but a key that is present must hold an integer: null, 80.5 and
// "80" are refused.
template <class T>
T Read(const json& doc, const std::string& origin, const char* key, T fallback, T low, T high) {
  if (!doc.contains(key)) return fallback;
  const json& v = doc[key];
  if (!v.is_number_integer()) Fail(origin, key, "must be a whole number");
  const auto n = v.get<int64_t>();
  // The range is tested in 64 bits, before the cast narrows the value: for an int, 4294967297
  // could otherwise turn into 1 and pass.
  if (n < static_cast<int64_t>(low) || n > static_cast<int64_t>(high))
    Fail(origin, key, "must lie between " + std::to_string(low) + " and " + std::to_string(high));
  return static_cast<T>(n);
}

std::string ReadText(const json& doc, const std::string& origin, const char* key, std::string fallback) {
  if (!doc.contains(key)) return fallback;
  if (!doc[key].is_string()) Fail(origin, key, "must be a text");
  return doc[key].get<std::string>();
}

std::filesystem::path Resolve(const std::filesystem::path& base, const std::string& p) {
  // Empty means "not set" and has to stay empty: joined to the base it would name the folder
  // itself.
  if (p.empty()) return {};
  std::filesystem::path path(p);
  return path.is_absolute() ? path : base / path;
}

std::string FirstLine(const std::filesystem::path& file, const std::string& origin) {
  std::ifstream in(file);
  if (!in) Fail(origin, "token_secret_file", "names a file that cannot be read: " + file.string());
  std::string line;
  // Later lines are ignored, and carriage returns and spaces at the end are dropped, so "abc \r"
  // gives "abc". An empty file gives an empty string, which is left to the length test in
  // ParseServiceConfig.
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

std::map<std::string, int64_t> RemoteSettingsOf(const json& doc, const std::string& origin, const std::string& key) {
  if (!doc.is_object()) Fail(origin, key, "must be an object of whole numbers");
  std::map<std::string, int64_t> settings;
  for (const auto& [name, value] : doc.items()) {
    // An empty key means the object is the whole file, so the message names just the entry;
    // otherwise it names a path such as "remote_settings.Version".
    if (!value.is_number_integer()) Fail(origin, key.empty() ? name : key + "." + name, "must be a whole number");
    settings[name] = value.get<int64_t>();
  }
  return settings;
}

std::string ReadWhole(const std::filesystem::path& file, const char* what) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read the ") + what + " " + file.string());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::map<std::string, int64_t> LoadRemoteSettingsFile(const std::filesystem::path& file) {
  const std::string origin = file.string();
  std::error_code ec;
  const auto size = std::filesystem::file_size(file, ec);
  // When the size cannot be read, the test is passed over and ReadWhole reports the unreadable
  // file. 65536 bytes are accepted, 65537 are not.
  if (!ec && size > kMaxRemoteSettingsBytes)
    throw std::runtime_error(origin + ": a settings file is at most " + std::to_string(kMaxRemoteSettingsBytes) +
                             " bytes");
  json doc;
  try {
    doc = json::parse(ReadWhole(file, "remote settings"));
  } catch (const json::parse_error& e) {
    throw std::runtime_error(origin + ": " + e.what());
  }
  return RemoteSettingsOf(doc, origin, "");
}

ServiceConfig ParseServiceConfig(const std::string& text, const std::string& origin,
                                 const std::filesystem::path& base) {
  json doc;
  try {
    doc = json::parse(text);
  } catch (const json::parse_error& e) {
    throw std::runtime_error(origin + ": " + e.what());
  }
  if (!doc.is_object()) throw std::runtime_error(origin + ": must hold one JSON object");
  ServiceConfig c;
  c.listen = ReadText(doc, origin, "listen", c.listen);
  c.port = Read(doc, origin, "port", c.port, 0, 65535);
  c.database = ReadText(doc, origin, "database", "");
  // The path after the 7 characters of "sqlite:" is joined to the base: with base "/etc/x",
  // "sqlite:a.db" becomes "sqlite:/etc/x/a.db".
  if (c.database.starts_with("sqlite:") && !c.database.starts_with("sqlite:/"))
    c.database = "sqlite:" + Resolve(base, c.database.substr(7)).string();
  c.tokenLifetime = std::chrono::seconds(
      Read<int64_t>(doc, origin, "token_lifetime_seconds", c.tokenLifetime.count(), 60, 30LL * 24 * 3600));
  c.maxBodyBytes = Read<size_t>(doc, origin, "max_body_bytes", c.maxBodyBytes, 1024, 16 * 1024 * 1024);
  c.threads = Read(doc, origin, "threads", c.threads, 1, 1024);
  c.databaseConnections = Read(doc, origin, "database_connections", c.databaseConnections, 1, 256);
  c.maxPageSize = Read(doc, origin, "max_page_size", c.maxPageSize, 1, 1000);
  c.maxBatchEvents = Read(doc, origin, "max_batch_events", c.maxBatchEvents, 1, 10000);
  c.pictures = Resolve(base, ReadText(doc, origin, "pictures", ""));
  if (doc.contains("remote_settings"))
    c.remoteSettings = RemoteSettingsOf(doc["remote_settings"], origin, "remote_settings");
  c.remoteSettingsFile = Resolve(base, ReadText(doc, origin, "remote_settings_file", ""));
  if (!c.remoteSettingsFile.empty()) {
    if (doc.contains("remote_settings"))
      Fail(origin, "remote_settings_file", "and \"remote_settings\" cannot both be given: the file holds the settings");
    // Reading the file here makes an unusable one stop the start, before there are any earlier
    // settings to fall back on.
    c.remoteSettings = LoadRemoteSettingsFile(c.remoteSettingsFile);
  }
  c.tokenSecret = ReadText(doc, origin, "token_secret", "");
  const std::string secretFile = ReadText(doc, origin, "token_secret_file", "");
  // The file wins over "token_secret" when both are given.
  if (!secretFile.empty()) c.tokenSecret = FirstLine(Resolve(base, secretFile), origin);

  // The environment comes after the keys, so it wins, and before the tests below, so it can supply
  // what the file leaves out. A variable set to an empty text counts as unset.
  if (const char* s = std::getenv("TAVRIN_SERVICE_SECRET"); s && *s) c.tokenSecret = s;
  if (const char* d = std::getenv("TAVRIN_SERVICE_DATABASE"); d && *d) c.database = d;
  if (const char* p = std::getenv("TAVRIN_SERVICE_PORT"); p && *p) c.port = std::atoi(p);

  if (c.database.empty()) Fail(origin, "database", "is missing (or set TAVRIN_SERVICE_DATABASE)");
  // TokenSigner demands the same minimum; testing it here gives a message that names the key.
  if (c.tokenSecret.size() < 16)
    Fail(origin, "token_secret_file",
         "must give a secret of at least 16 characters (or set TAVRIN_SERVICE_SECRET); none is built in");
  return c;
}

ServiceConfig LoadServiceConfig(const std::filesystem::path& file) {
  // For a bare file name parent_path() is empty, so relative paths then start at the working
  // directory.
  return ParseServiceConfig(ReadWhole(file, "configuration"), file.string(), file.parent_path());
}

}  // namespace tsv
