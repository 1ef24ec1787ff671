#pragma once
// A service on loopback over a fresh database of each kind, with a clock the test moves.
// PostgreSQL comes from TAVRIN_TEST_POSTGRES (a libpq string for a server where the test may
// create databases; ./scripts/test starts one): without it those cases are reported skipped.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "game_service.h"

namespace tsv::test {

using nlohmann::json;
using Time = std::chrono::system_clock::time_point;

inline constexpr const char* kSecret = "test-secret-0123456789abcdef";

/// A database that exists for one test: a SQLite file in a temporary folder, or a PostgreSQL
/// database created on the test server and dropped afterwards.
class ScratchDatabase {
 public:
  explicit ScratchDatabase(const std::string& kind);
  ~ScratchDatabase();
  /// Empty when the kind cannot run here (the reason is in skipReason).
  [[nodiscard]] const std::string& location() const { return m_location; }
  [[nodiscard]] const std::string& skipReason() const { return m_skip; }

 private:
  std::string m_kind, m_location, m_skip, m_dbName;
  std::filesystem::path m_dir;
};

struct Reply {
  int status = 0;
  json body;
};

class ServiceTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
  void TearDown() override;

  /// Starts (again) with `edit` applied to the configuration.
  void Start(const std::function<void(ServiceConfig&)>& edit = {});
  void StopService();

  Reply Call(const std::string& method, const std::string& path, const std::string& token = {},
             const std::string& body = {});
  Reply Post(const std::string& path, const json& body, const std::string& token = {}) {
    return Call("POST", path, token, body.dump());
  }
  struct Signed {
    std::string token, player;
  };
  Signed SignIn(const std::string& device, const std::string& name = "Ann");
  Reply Report(const Signed& who, const std::string& board, int64_t value, const std::string& reportId);

  Storage& storage() { return m_service->storage(); }

  std::unique_ptr<ScratchDatabase> m_db;
  Time m_now;
  std::filesystem::path m_pictures;
  std::unique_ptr<GameService> m_service;
  std::thread m_serving;
  int m_port = 0;
};

/// "sqlite" and "postgres", for INSTANTIATE_TEST_SUITE_P.
inline const auto kBackends = ::testing::Values(std::string("sqlite"), std::string("postgres"));

}  // namespace tsv::test
