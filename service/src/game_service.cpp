/*
 * Answers the game's HTTP requests in JSON and moves their data between the wire and a Storage.
 * The constructor mounts the routes; after that Bind has to succeed before Serve, and Stop ends
 * Serve from another thread. A signed-in route takes its player from the verified token, checks
 * its fields with the readers below, then calls the storage, settings or picture folder. The
 * readers throw BadRequest, which the routes turn into 400, while other exceptions end in the
 * server's handler as 503. Routes run on a pool of threads and share the storage, signer, settings
 * and clock.
 */
#include "game_service.h"

#include <httplib.h>
#include <sys/socket.h>

#include <charconv>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "ranking/score_codec.h"
#include "week.h"

namespace tsv {
namespace {

using nlohmann::json;
using Request = httplib::Request;
using Response = httplib::Response;

// A picture is read whole into memory for its reply, so this bounds what one request can take. A
// larger file is answered like a missing one.
constexpr int64_t kMaxPictureBytes = 4 * 1024 * 1024;

// dump throws on text that is not valid UTF-8, so strings put into body must be valid UTF-8.
void Answer(Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}
void Refuse(Response& res, int status, const std::string& why) { Answer(res, status, json{{"error", why}}); }

// Raised by the field readers; the route answers 400 with the text.
struct BadRequest {
  std::string why;
};

// Bytes from 0x80 up pass, which lets UTF-8 names through. The loop needs unsigned char: where
// char is signed, those bytes would be negative and fail the test against 0x20.
bool IsPrintable(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

// Empty text fails, which IsPictureName relies on. The cast is needed because isalnum is undefined
// for negative values.
bool IsIdText(std::string_view s, size_t maxLen) {
  if (s.empty() || s.size() > maxLen) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
  return true;
}

json ParseBody(const Request& req) {
  // The last argument turns parse exceptions off. Bad syntax comes back as a discarded value and
  // becomes a 400; a thrown parse error would pass the routes' BadRequest catch and end as 503.
  json doc = json::parse(req.body, nullptr, false);
  if (doc.is_discarded()) throw BadRequest{"the body is not valid JSON"};
  if (!doc.is_object()) throw BadRequest{"the body must be a JSON object"};
  return doc;
}

// An absent optional field reads as empty text, but one present with another type, null included,
// is refused. The length counts bytes, not characters: 64 bytes hold 32 two-byte letters.
// "required" asks only for presence, so a caller that can't use "" has to test for it.
std::string Text(const json& doc, const char* key, size_t maxLen, bool required) {
  if (!doc.contains(key)) {
    if (required) throw BadRequest{std::string("\"") + key + "\" is missing"};
    return {};
  }
  // On a const document, [] with a missing key is undefined, so the contains test has to come
  // first.
  const json& v = doc[key];
  if (!v.is_string()) throw BadRequest{std::string("\"") + key + "\" must be a text"};
  const auto& s = v.get_ref<const std::string&>();
  if (s.size() > maxLen || !IsPrintable(s))
    throw BadRequest{std::string("\"") + key + "\" must be printable and at most " + std::to_string(maxLen) + " bytes"};
  return s;
}

int64_t Integer(const json& v, const std::string& what) {
  // Tested first because the parser keeps non-negative numbers unsigned, and reading them as
  // int64_t could wrap: 9223372036854775808 would turn negative. A number written 3.0 is a float
  // and fails the next test.
  if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
    throw BadRequest{what + " is out of range"};
  if (!v.is_number_integer()) throw BadRequest{what + " must be a whole number"};
  return v.get<int64_t>();
}

int QueryInt(const Request& req, const char* key, int fallback, int low, int high) {
  if (!req.has_param(key)) return fallback;
  const std::string text = req.get_param_value(key);
  int n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // The whole text must be consumed: "25x" stops at the x and is refused. Empty text, a leading
  // '+' and a number too big for int fail through ec or end as well.
  if (ec != std::errc() || end != text.data() + text.size() || n < low || n > high)
    throw BadRequest{std::string(key) + " must be a whole number from " + std::to_string(low) + " to " +
                     std::to_string(high)};
  return n;
}

std::string ContentType(const std::string& name) {
  if (name.ends_with(".png")) return "image/png";
  if (name.ends_with(".jpg") || name.ends_with(".jpeg")) return "image/jpeg";
  return "application/octet-stream";
}

// Dot-separated parts of letters, digits, '_' and '-': no separator, no "..", no hidden file.
bool IsPictureName(std::string_view name) {
  if (name.size() > 128) return false;
  size_t start = 0;
  for (;;) {
    const size_t dot = name.find('.', start);
    // For the last part dot is npos, and substr cuts the huge length down to what is left.
    // "ad.v2.png" is checked as "ad", "v2" and "png"; "a..b", ".png" and "a." each yield an empty
    // part and fail.
    if (!IsIdText(name.substr(start, dot - start), 128)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Page reads are the busiest route: their reply is written straight into one text instead of
// through a document tree. Names are valid UTF-8 (they arrived as JSON), so only quotes,
// backslashes and control characters need escapes.
void AppendJsonText(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        // Without the cast, UTF-8 bytes would count as control characters where char is signed.
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
          out += escaped;
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

std::string BoardReply(std::string_view board, std::string_view scope, std::string_view period, int start,
                       const BoardView& view) {
  std::string out;
  // An estimate that spares regrowth, not a limit: 25 rows reserve 96 + 25 * 96 = 2496 bytes, and
  // longer names still fit because the string grows.
  out.reserve(96 + view.entries.size() * 96);
  out += "{\"board\":";
  AppendJsonText(out, board);
  out += ",\"scope\":";
  AppendJsonText(out, scope);
  out += ",\"period\":";
  AppendJsonText(out, period);
  out += ",\"start\":" + std::to_string(start) + ",\"entries\":[";
  for (size_t i = 0; i < view.entries.size(); ++i) {
    const BoardRow& r = view.entries[i];
    if (i > 0) out += ',';
    out += "{\"rank\":" + std::to_string(r.rank) + ",\"player_id\":";
    AppendJsonText(out, r.playerId);
    out += ",\"name\":";
    AppendJsonText(out, r.name);
    out += ",\"value\":" + std::to_string(r.value) + "}";
  }
  out += "],\"own\":";
  if (view.own)
    out += "{\"rank\":" + std::to_string(view.own->rank) + ",\"value\":" + std::to_string(view.own->value) + "}";
  else
    out += "null";
  out += '}';
  return out;
}

// Microseconds since the Unix epoch. The PostgreSQL store ranks equal values by this time, the
// earlier one ahead.
int64_t Micros(std::chrono::system_clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

}  // namespace

// Members are initialised in the order they are declared, so m_signer and m_settings can read
// m_config, while the config parameter is already moved from. An empty clock falls back to the
// system clock. Mount comes last because the routes use these members.
GameService::GameService(ServiceConfig config, std::unique_ptr<Storage> storage, Clock clock)
    : m_config(std::move(config)),
      m_storage(std::move(storage)),
      m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::system_clock::now(); })),
      m_signer(m_config.tokenSecret, m_config.tokenLifetime),
      m_settings(m_config.remoteSettings, m_config.remoteSettingsFile),
      m_server(std::make_unique<httplib::Server>()) {
  Mount();
}

// Waits for a running Serve to end, since its routes use members that are destroyed right after
// this body.
GameService::~GameService() { Stop(); }

int GameService::Bind() {
  // bind_to_port only tells success, so it is mapped to the configured port or -1. Either call
  // runs the socket options callback from Mount, which fills m_listenSocket for the second listen
  // below.
  const int port = m_config.port == 0 ? m_server->bind_to_any_port(m_config.listen)
                                      : (m_server->bind_to_port(m_config.listen, m_config.port) ? m_config.port : -1);
  // The server library listens with a queue of 5 pending connections: a burst of players
  // connecting at once would wait out SYN retries. Listening again only lengthens the queue.
  if (port > 0 && m_listenSocket >= 0) ::listen(m_listenSocket, SOMAXCONN);
  return port;
}

void GameService::Serve() {
  // Raised before m_stopping is read, while Stop writes m_stopping before it reads m_serving.
  // Whichever way the two threads interleave, either Serve sees the stop and skips listening, or
  // Stop sees Serve and waits. Swapping the lines would let both miss each other. m_stopping is
  // not lowered again, so a stopped service stays stopped.
  m_serving = true;
  if (!m_stopping) m_server->listen_after_bind();
  m_serving = false;
}

bool GameService::IsRunning() const { return m_server && m_server->is_running(); }

void GameService::Stop() {
  if (!m_server) return;
  // The server ignores a stop that comes before it has begun to listen, so a Serve that is
  // starting is asked until it has ended; one that has not started yet will not start.
  m_stopping = true;
  while (m_serving) {
    m_server->stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Runs before Bind, so the socket options are set when the socket is made. The handlers capture
// this and may run at the same time on several pool threads.
void GameService::Mount() {
  httplib::Server& s = *m_server;
  const int threads = m_config.threads;
  s.new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  s.set_payload_max_length(m_config.maxBodyBytes);
  s.set_tcp_nodelay(true);  // small answers must not wait for the peer's delayed ACK
  // The library's own options share the port (SO_REUSEPORT): a second service started on a
  // busy port would quietly serve part of its connections. Only a quick rebind is wanted.
  s.set_socket_options([this](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    m_listenSocket = sock;  // the last socket made is the one bound
  });
  s.set_keep_alive_max_count(100000);
  // An open connection holds a pool thread even while idle; this gives the thread back after 10
  // seconds of silence.
  s.set_keep_alive_timeout(10);
  s.set_read_timeout(10, 0);
  s.set_write_timeout(10, 0);
  // Takes what the routes let through, such as a storage failure. The detail goes to stderr only,
  // and the client gets a fixed text.
  s.set_exception_handler([](const Request& req, Response& res, std::exception_ptr ep) {
    std::string what = "unknown";
    try {
      std::rethrow_exception(ep);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    std::fprintf(stderr, "tavrin-service: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(), what.c_str());
    Refuse(res, 503, "the service cannot reach its storage; try again later");
  });
  // Oversized bodies are refused by the server before a route sees them; say so in JSON too.
  s.set_error_handler([](const Request&, Response& res) {
    // The server also calls this for refusals the routes wrote themselves; their body is kept so
    // that the specific reason reaches the client. An unknown path arrives empty and is filled in.
    if (!res.body.empty()) return;
    Refuse(res, res.status, res.status == 413 ? "the request body is too large" : "the request was refused");
  });

  // A route body that only needs a verified player; a BadRequest becomes 400.
  auto authed = [this](auto body) {
    // The handler holds its own copy of body, because it runs long after Mount has returned.
    return [this, body](const Request& req, Response& res) {
      const std::string header = req.get_header_value("Authorization");
      std::optional<std::string> player;
      // An absent header reads as empty text, fails the prefix test and ends in the 401 below. 7
      // is the length of "Bearer " with its space.
      if (header.starts_with("Bearer ")) player = m_signer.Verify(std::string_view(header).substr(7), m_clock());
      if (!player) {
        res.set_header("WWW-Authenticate", "Bearer");
        Refuse(res, 401, "sign in first: the session token is missing, invalid or expired");
        return;
      }
      try {
        body(req, res, *player);
      } catch (const BadRequest& bad) {
        Refuse(res, 400, bad.why);
      }
    };
  };

  s.Get("/v1/health", [](const Request&, Response& res) { Answer(res, 200, json{{"ok", true}}); });

  // Not wrapped in authed, since the caller has no token yet, so it catches BadRequest itself.
  s.Post("/v1/session", [this](const Request& req, Response& res) {
    try {
      const json doc = ParseBody(req);
      const std::string device = Text(doc, "device_id", 128, true);
      if (device.size() < 8) throw BadRequest{"\"device_id\" must be at least 8 bytes"};
      const std::string name = Text(doc, "name", 64, false);
      // The storage sees only the hash of the device id, and the same device finds the same player
      // again. With PostgreSQL an empty name keeps the stored one, hence the reply uses p.name.
      const Player p = m_storage->SignIn(Sha256Hex(device), name);
      Answer(res, 200,
             json{{"token", m_signer.Issue(p.id, m_clock())},
                  {"player_id", p.id},
                  {"name", p.name},
                  {"expires_in", m_signer.lifetime().count()}});
    } catch (const BadRequest& bad) {
      Refuse(res, 400, bad.why);
    }
  });

  s.Get(R"(/v1/boards/([A-Za-z0-9_.\-]{1,128}))",
        authed([this](const Request& req, Response& res, const std::string& player) {
          const std::string board = req.matches[1];
          const std::string scope = req.has_param("scope") ? req.get_param_value("scope") : "all_time";
          if (scope != "all_time" && scope != "week") throw BadRequest{"scope must be all_time or week"};
          // The week comes from the service's clock through IsoWeek, as it does when a score is
          // reported, so both use the same period key.
          const std::string period = scope == "week" ? IsoWeek(m_clock()) : std::string(kAllTime);
          // Ranks count from 1: start 26 with count 25 skips 25 rows and begins at rank 26. The
          // upper limit leaves room to add a page of rows within 32 bits.
          const int start = QueryInt(req, "start", 1, 1, 1'000'000'000);
          const int count = QueryInt(req, "count", 25, 1, m_config.maxPageSize);
          const BoardView view = m_storage->View(board, period, start, count, player);
          res.status = 200;
          res.set_content(BoardReply(board, scope, period, start, view), "application/json");
        }));

  s.Post(R"(/v1/boards/([A-Za-z0-9_.\-]{1,128})/scores)",
         authed([this](const Request& req, Response& res, const std::string& player) {
           const json doc = ParseBody(req);
           const std::string reportId = Text(doc, "report_id", 64, true);
           if (!IsIdText(reportId, 64)) throw BadRequest{"\"report_id\" must be letters, digits, '_' or '-'"};
           const std::string claimed = Text(doc, "player_id", 64, true);
           if (!doc.contains("value")) throw BadRequest{"\"value\" is missing"};
           const int64_t value = Integer(doc["value"], "\"value\"");
           // The game's own codec decides what a valid value is: it must unpack and pack back to itself.
           const auto unpacked = tav::score_codec::Unpack(value);
           if (!unpacked || tav::score_codec::Pack(unpacked->nScore, unpacked->strCountry) != value)
             throw BadRequest{"\"value\" is not a packed score with a country"};
           // Answered directly because a BadRequest would become 400. The report below is stored
           // under the token's player, not the claimed text.
           if (claimed != player) {
             Refuse(res, 403, "a score can only be reported for the signed-in player");
             return;
           }
           // Read once, so that the week and the receipt time agree even when a week ends during
           // the request.
           const auto now = m_clock();
           const ReportOutcome out =
               m_storage->Report(ScoreReport{player, reportId, req.matches[1], value, IsoWeek(now), Micros(now)});
           // A repeated report is still a 200, so a client can resend after a lost reply.
           // PostgreSQL then answers duplicate true and improved false.
           Answer(res, 200, json{{"duplicate", out.duplicate}, {"improved", out.improved}});
         }));

  s.Get("/v1/settings", authed([this](const Request& req, Response& res, const std::string&) {
          // The tag, the comparison and the body all come from this one call, so the tag sent
          // belongs to the body sent.
          const auto settings = m_settings.Current();
          // Set before the comparison so that the 304 carries the tag too.
          res.set_header("ETag", settings->etag);
          // Every player asks again from time to time; one who holds this text gets no body.
          if (SettingsDocument::Matches(req.get_header_value("If-None-Match"), settings->etag)) {
            res.status = 304;
            return;
          }
          res.status = 200;
          res.set_content(settings->body, "application/json");
        }));

  s.Get(R"(/v1/pictures/(Ad_Top|Ad_Center)/([^/]+))",
        authed([this](const Request& req, Response& res, const std::string&) {
          const std::string name = req.matches[2];
          // Has to come before the path is built, because a name such as ".." would lead out of
          // the folder.
          if (!IsPictureName(name)) throw BadRequest{"not a picture name"};
          const std::filesystem::path file = m_config.pictures / std::string(req.matches[1]) / name;
          std::error_code ec;
          // With no folder configured the path would be relative to the working directory, so that
          // case is refused first. The error_code form makes a failed lookup a 404 instead of an
          // exception and a 503.
          if (m_config.pictures.empty() || !std::filesystem::is_regular_file(file, ec)) {
            Refuse(res, 404, "no such picture");
            return;
          }
          const auto size = std::filesystem::file_size(file, ec);
          if (ec || size > static_cast<uintmax_t>(kMaxPictureBytes)) {
            Refuse(res, 404, "no such picture");
            return;
          }
          std::ifstream in(file, std::ios::binary);
          std::string bytes(size, '\0');
          in.read(bytes.data(), static_cast<std::streamsize>(size));
          res.status = 200;
          res.set_content(std::move(bytes), ContentType(name).c_str());
        }));

  s.Post("/v1/analytics", authed([this](const Request& req, Response& res, const std::string& player) {
           const json doc = ParseBody(req);
           if (!doc.contains("events") || !doc["events"].is_array() || doc["events"].empty())
             throw BadRequest{"\"events\" must be a list of events"};
           const json& list = doc["events"];
           if (list.size() > static_cast<size_t>(m_config.maxBatchEvents))
             throw BadRequest{"at most " + std::to_string(m_config.maxBatchEvents) + " events a batch"};
           // The whole batch is checked before anything is stored, so one bad event near the end
           // refuses all of it.
           std::vector<AnalyticsEvent> events;
           for (const json& e : list) {
             if (!e.is_object()) throw BadRequest{"every event must be an object"};
             AnalyticsEvent ev;
             ev.eventId = Text(e, "id", 64, true);
             if (!IsIdText(ev.eventId, 64)) throw BadRequest{"an event \"id\" must be letters, digits, '_' or '-'"};
             ev.name = Text(e, "name", 64, true);
             if (ev.name.empty()) throw BadRequest{"an event needs a name"};
             ev.clientTimeUs = e.contains("time_us") ? Integer(e["time_us"], "\"time_us\"") : 0;
             // A missing list reads as empty, but an explicit null is returned as null and refused
             // by the next test. ["coins", 3] is a valid pair; ["coins", 3.5] is not.
             const json values = e.value("values", json::array());
             if (!values.is_array() || values.size() > 32) throw BadRequest{"\"values\" must be at most 32 pairs"};
             for (const json& pair : values) {
               if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_number_integer())
                 throw BadRequest{"each value must be a [name, whole number] pair"};
             }
             const json props = e.value("properties", json::object());
             if (!props.is_object() || props.size() > 32) throw BadRequest{"\"properties\" must be a small object"};
             for (const auto& [k, v] : props.items())
               if (!v.is_string()) throw BadRequest{"property \"" + k + "\" must be a text"};
             ev.valuesJson = values.dump();
             ev.propertiesJson = props.dump();
             events.push_back(std::move(ev));
           }
           // Counts the events newly added. PostgreSQL skips ids it already holds, so resending a
           // fully stored batch answers 0.
           Answer(res, 200, json{{"stored", m_storage->AddEvents(player, events)}});
         }));
}

}  // namespace tsv
