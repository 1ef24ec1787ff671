#pragma once
// The service's settings: a JSON file, with the environment laid over it. The token secret is
// never built in: it comes from TAVRIN_SERVICE_SECRET, or the file named by "token_secret_file",
// or "token_secret" in the configuration, and the service refuses to start without one.
//
//   {"listen": "127.0.0.1", "port": 8720, "database": "postgresql:///tavrin?host=/run/x",
//    "token_secret_file": "secret", "token_lifetime_seconds": 86400, "max_body_bytes": 65536,
//    "threads": 64, "database_connections": 16, "pictures": "pictures",
//    "remote_settings": {"Version": 10608}}
//
// "remote_settings_file" (instead of "remote_settings") names a JSON object of whole numbers
// that the running service follows: an edit is served from the next request on, and an edit
// that does not parse is reported and leaves the settings read before.
//
// Environment: TAVRIN_SERVICE_SECRET, TAVRIN_SERVICE_DATABASE, TAVRIN_SERVICE_PORT. Relative
// paths are taken from the configuration file's folder.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace tsv {

struct ServiceConfig {
  std::string listen = "127.0.0.1";
  int port = 8720;  // 0: any free port
  std::string database;
  std::string tokenSecret;
  std::chrono::seconds tokenLifetime{24 * 3600};
  size_t maxBodyBytes = 64 * 1024;
  // Each kept-alive connection holds a thread while it is open.
  int threads = 64;
  int databaseConnections = 16;
  std::filesystem::path pictures;                 // empty: no pictures are served
  std::map<std::string, int64_t> remoteSettings;  // as they stand at start
  std::filesystem::path remoteSettingsFile;       // empty: remoteSettings never change
  int maxPageSize = 100;
  int maxBatchEvents = 200;
};

inline constexpr uintmax_t kMaxRemoteSettingsBytes = 64 * 1024;

/// Throws std::runtime_error naming the file and the key for anything unusable.
[[nodiscard]] ServiceConfig LoadServiceConfig(const std::filesystem::path& file);
/// A remote-settings file; throws std::runtime_error naming the file and the key.
[[nodiscard]] std::map<std::string, int64_t> LoadRemoteSettingsFile(const std::filesystem::path& file);
/// The same rules for a text, for tests; `base` is where relative paths start.
[[nodiscard]] ServiceConfig ParseServiceConfig(const std::string& text, const std::string& origin,
                                               const std::filesystem::path& base);

}  // namespace tsv
