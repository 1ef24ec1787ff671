/*
 * Runs a real GameService inside the test process, on a throwaway database and a port chosen by
 * the system, and talks to it over HTTP. SetUp creates the database and a picture folder and then
 * calls Start, which can be called again with changed settings on the same database. The server
 * works on its own thread but takes its time from m_now, which the tests move. TearDown stops the
 * service before the database is removed.
 */
#include "service_fixture.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <fstream>

#include "token.h"

namespace tsv::test {
namespace {

// Runs one statement on a connection of its own and returns the error text, empty on success.
// Statements that return rows count as failed, since only PGRES_COMMAND_OK is accepted.
std::string AdminCommand(const std::string& conninfo, const std::string& sql) {
  PGconn* c = PQconnectdb(conninfo.c_str());
  std::string error;
  if (PQstatus(c) != CONNECTION_OK) {
    error = PQerrorMessage(c);
  } else {
    PGresult* r = PQexec(c, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK) error = PQerrorMessage(c);
    PQclear(r);
  }
  // Needed after a failed connection too. The error text belongs to the connection, so it was
  // copied before this.
  PQfinish(c);
  return error;
}

}  // namespace

// Leaves the location empty when the store cannot be tested here, which SetUp turns into a skip.
ScratchDatabase::ScratchDatabase(const std::string& kind) : m_kind(kind) {
  if (kind == "sqlite") {
    m_dir = std::filesystem::temp_directory_path() / ("tavrin-service-test-" + RandomHex(6));
    std::filesystem::create_directories(m_dir);
    m_location = "sqlite:" + (m_dir / "service.db").string();
    return;
  }
  const char* admin = std::getenv("TAVRIN_TEST_POSTGRES");
  if (!admin || !*admin) {
    m_skip = "TAVRIN_TEST_POSTGRES is not set (./scripts/test starts a server and sets it)";
    return;
  }
  m_dbName = "tavrin_test_" + RandomHex(6);
  const std::string error = AdminCommand(admin, "CREATE DATABASE " + m_dbName);
  if (!error.empty()) throw std::runtime_error("cannot create a test database: " + error);
  // libpq takes the last value of a repeated keyword, so this dbname wins over one in the
  // administrator's string, which has to be in keyword=value form.
  m_location = std::string(admin) + " dbname=" + m_dbName;
}

// Removes only what the constructor created. FORCE ends sessions that are still open, which would
// otherwise block the drop.
ScratchDatabase::~ScratchDatabase() {
  if (!m_dir.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  if (!m_dbName.empty())
    (void)AdminCommand(std::getenv("TAVRIN_TEST_POSTGRES"), "DROP DATABASE " + m_dbName + " WITH (FORCE)");
}

void ServiceTest::SetUp() {
  m_db = std::make_unique<ScratchDatabase>(GetParam());
  // Skipping returns from SetUp at once, so TearDown has to cope without a service and with an
  // empty m_pictures.
  if (m_db->location().empty()) GTEST_SKIP() << m_db->skipReason();
  // Wednesday 2026-01-07 12:00 UTC.
  m_now = std::chrono::sys_days(std::chrono::year(2026) / 1 / 7) + std::chrono::hours(12);
  m_pictures = std::filesystem::temp_directory_path() / ("tavrin-pictures-" + RandomHex(6));
  std::filesystem::create_directories(m_pictures / "Ad_Top");
  std::ofstream(m_pictures / "Ad_Top" / "AdTop_Tavrin.png", std::ios::binary) << "\x89PNG fake picture";
  Start();
}

void ServiceTest::TearDown() {
  StopService();
  std::error_code ec;
  if (!m_pictures.empty()) std::filesystem::remove_all(m_pictures, ec);
  m_db.reset();
}

void ServiceTest::Start(const std::function<void(ServiceConfig&)>& edit) {
  StopService();
  ServiceConfig c;
  c.port = 0;
  c.database = m_db->location();
  c.tokenSecret = kSecret;
  c.tokenLifetime = std::chrono::hours(1);
  c.threads = 4;
  c.databaseConnections = 2;
  c.maxBodyBytes = 4096;
  c.pictures = m_pictures;
  c.remoteSettings = {{"Version", 10609}, {"MyAds_Top", 134}};
  // Applied last, so a test can override every default above.
  if (edit) edit(c);
  m_service =
      std::make_unique<GameService>(c, OpenStorage(c.database, c.databaseConnections), [this] { return m_now; });
  // Binding before the thread starts makes the port known and lets requests connect as soon as
  // Start returns.
  m_port = m_service->Bind();
  ASSERT_GT(m_port, 0);
  m_serving = std::thread([this] { m_service->Serve(); });
}

// Does nothing when no service runs. The thread uses m_service, so it has to be joined before the
// object is destroyed.
void ServiceTest::StopService() {
  if (!m_service) return;
  m_service->Stop();
  if (m_serving.joinable()) m_serving.join();
  m_service.reset();
}

// Every method other than GET is sent as a POST.
Reply ServiceTest::Call(const std::string& method, const std::string& path, const std::string& token,
                        const std::string& body) {
  httplib::Client client("127.0.0.1", m_port);
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  auto res = method == "GET" ? client.Get(path.c_str(), headers)
                             : client.Post(path.c_str(), headers, body, "application/json");
  // Without a reply the failure is recorded and the test goes on with a default Reply.
  if (!res) {
    ADD_FAILURE() << method << " " << path << ": " << httplib::to_string(res.error());
    return {};
  }
  // With exceptions turned off, a body that is not JSON becomes a discarded value, so the status
  // can still be checked.
  Reply r{res->status, json::parse(res->body, nullptr, false)};
  return r;
}

ServiceTest::Signed ServiceTest::SignIn(const std::string& device, const std::string& name) {
  Reply r = Post("/v1/session", json{{"device_id", device}, {"name", name}});
  EXPECT_EQ(r.status, 200) << r.body.dump();
  if (r.status != 200) return {};
  return {r.body["token"], r.body["player_id"]};
}

Reply ServiceTest::Report(const Signed& who, const std::string& board, int64_t value, const std::string& reportId) {
  return Post("/v1/boards/" + board + "/scores",
              json{{"report_id", reportId}, {"player_id", who.player}, {"value", value}}, who.token);
}

}  // namespace tsv::test
