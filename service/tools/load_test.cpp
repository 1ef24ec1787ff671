// tavrin-service-load: a bounded load on a running service over loopback. Signs in one player
// per connection, then for a fixed time reports scores, then for a fixed time reads pages, and
// prints requests per second, median and 99th-percentile latency and errors of each phase.
// With --database it also counts the stored reports, which must grow by exactly the number of
// acknowledged submissions.
//
//   tavrin-service-load --port 8720 [--host 127.0.0.1] [--connections 32] [--seconds 5]
//                       [--board Load_Test] [--database LOCATION]
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ranking/score_codec.h"
#include "storage.h"
#include "token.h"

namespace {

using nlohmann::json;
using SteadyClock = std::chrono::steady_clock;

struct Options {
  std::string host = "127.0.0.1";
  int port = 8720;
  int connections = 32;
  double seconds = 5;
  std::string board = "Load_Test";
  std::string database;
};

// Counts of one connection, or of a whole phase after merging. A request adds one latency and
// either one ok or one error; acknowledged is the part of ok that stored something new.
struct Tally {
  std::vector<double> latenciesMs;
  int64_t ok = 0;
  int64_t acknowledged = 0;
  int64_t errors = 0;
  std::map<std::string, int64_t> errorKinds;  // "HTTP 503", "Read", … : how many of each
};

// What went wrong with one request, for the error summary.
std::string ErrorKind(const httplib::Result& res) {
  return res ? "HTTP " + std::to_string(res->status) : httplib::to_string(res.error());
}

struct Session {
  std::string token;
  std::string player;
};

// Takes the value at the rank rounded down, without interpolating: of 11 values, p 0.50 gives
// index 5, the sixth smallest, and p 0.99 gives 9.9, cut to index 9. nth_element reorders v, so
// the caller's list does not keep its order.
double Percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  const auto k = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

// Runs `work` on every connection until the time is up; the phase can never outlast it by more
// than one request's timeout. `work` answers 1 for an acknowledged write, 0 for another success,
// and -1 for an error, naming its kind in `*error`.
template <class Work>
Tally RunPhase(const Options& o, const std::vector<Session>& sessions, Work work, double* elapsed) {
  // Sized before the first thread starts and not resized afterwards: a thread writes only to its
  // own element, so no lock is needed.
  std::vector<Tally> tallies(sessions.size());
  std::vector<std::thread> threads;
  const auto start = SteadyClock::now();
  const auto end = start + std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(o.seconds));
  for (size_t i = 0; i < sessions.size(); ++i) {
    // Everything but i is captured by reference, which holds because the threads are joined before
    // this function returns. i must be a copy, as the loop goes on changing it.
    threads.emplace_back([&, i] {
      httplib::Client client(o.host, o.port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.set_connection_timeout(2, 0);
      client.set_read_timeout(5, 0);
      const httplib::Headers auth{{"Authorization", "Bearer " + sessions[i].token}};
      int64_t n = 0;
      // The deadline is looked at only between requests. One that began just before it is finished
      // and counted, which is why the elapsed time is measured after the join and not taken from
      // the option.
      while (SteadyClock::now() < end) {
        const auto t0 = SteadyClock::now();
        std::string error;
        // n grows after failed requests too, so a number is not used twice on one connection
        // within a phase.
        const int outcome = work(client, auth, sessions[i], i, n++, &error);
        tallies[i].latenciesMs.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count());
        if (outcome < 0) {
          ++tallies[i].errors;
          ++tallies[i].errorKinds[error];
        } else {
          ++tallies[i].ok;
        }
        if (outcome > 0) ++tallies[i].acknowledged;
      }
    });
  }
  for (auto& t : threads) t.join();
  *elapsed = std::chrono::duration<double>(SteadyClock::now() - start).count();
  // Merged only after the joins, when no thread writes any more.
  Tally all;
  for (Tally& t : tallies) {
    all.latenciesMs.insert(all.latenciesMs.end(), t.latenciesMs.begin(), t.latenciesMs.end());
    all.ok += t.ok;
    all.acknowledged += t.acknowledged;
    all.errors += t.errors;
    for (const auto& [kind, n] : t.errorKinds) all.errorKinds[kind] += n;
  }
  return all;
}

void Print(const char* phase, Tally& t, double elapsed) {
  // Failed requests count towards the rate and the latencies, so a server that quickly refuses
  // looks fast here; read the rate together with the errors.
  const auto n = static_cast<double>(t.ok + t.errors);
  std::printf("%-12s %9.0f requests/s  p50 %6.2f ms  p99 %6.2f ms  errors %lld  (%lld in %.2f s)\n", phase, n / elapsed,
              Percentile(t.latenciesMs, 0.50), Percentile(t.latenciesMs, 0.99), static_cast<long long>(t.errors),
              static_cast<long long>(t.ok + t.errors), elapsed);
  for (const auto& [kind, times] : t.errorKinds)
    std::printf("             %lld x %s\n", static_cast<long long>(times), kind.c_str());
}

// Options are applied as they are read, so a repeated one overrides the earlier. A known flag at
// the very end, with no value after it, falls through to the unknown-argument message. Connections
// and seconds are clamped, not refused: 1000 connections become 512, and text that is not a number
// becomes 1.
bool ParseArgs(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    if (a == "--host" && hasValue)
      o->host = argv[++i];
    else if (a == "--port" && hasValue)
      o->port = std::atoi(argv[++i]);
    else if (a == "--connections" && hasValue)
      o->connections = std::clamp(std::atoi(argv[++i]), 1, 512);
    else if (a == "--seconds" && hasValue)
      o->seconds = std::clamp(std::atof(argv[++i]), 0.1, 600.0);
    else if (a == "--board" && hasValue)
      o->board = argv[++i];
    else if (a == "--database" && hasValue)
      o->database = argv[++i];
    else {
      std::fprintf(stderr, "tavrin-service-load: unknown argument '%s'\n", a.c_str());
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, &o)) return 2;

  std::unique_ptr<tsv::Storage> db;
  int64_t rowsBefore = 0;
  if (!o.database.empty()) {
    try {
      db = tsv::OpenStorage(o.database, 1);
      // Counted before the first submission, so that the difference at the end holds only rows
      // added since. Other writers on the same database during the run would upset it.
      rowsBefore = db->CountReports();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tavrin-service-load: %s\n", e.what());
      return 1;
    }
  }

  // Goes into the device and report ids. With fixed ids a second run would repeat the reports of
  // the first, which count as duplicates and not as acknowledged writes.
  const std::string run = tsv::RandomHex(6);
  std::vector<Session> sessions;
  httplib::Client signer(o.host, o.port);
  for (int i = 0; i < o.connections; ++i) {
    const json body{{"device_id", "load-" + run + "-" + std::to_string(i)}, {"name", "Load " + std::to_string(i)}};
    auto res = signer.Post("/v1/session", body.dump(), "application/json");
    // One failed sign-in ends the run, so there is exactly one session, and later one thread, per
    // requested connection.
    if (!res || res->status != 200) {
      std::fprintf(stderr, "tavrin-service-load: sign-in failed (%s)\n",
                   res ? std::to_string(res->status).c_str() : httplib::to_string(res.error()).c_str());
      return 1;
    }
    const json answer = json::parse(res->body);
    sessions.push_back({answer["token"], answer["player_id"]});
  }

  const std::string scorePath = "/v1/boards/" + o.board + "/scores";
  double elapsed = 0;
  Tally submits = RunPhase(
      o, sessions,
      [&](httplib::Client& c, const httplib::Headers& auth, const Session& s, size_t conn, int64_t n,
          std::string* error) {
        // Spreads the scores over 0 to 999,999 without a random source. Connection 2 at request 10
        // gives 15,838 + 1,047,290 = 1,063,128, which wraps to 63,128.
        const int64_t score = (static_cast<int64_t>(conn) * 7919 + n * 104729) % 1'000'000;
        const json body{{"report_id", run + "-" + std::to_string(conn) + "-" + std::to_string(n)},
                        {"player_id", s.player},
                        {"value", *tav::score_codec::Pack(score, "KR")}};
        auto res = c.Post(scorePath, auth, body.dump(), "application/json");
        if (!res || res->status != 200) {
          *error = ErrorKind(res);
          return -1;
        }
        // Only an explicit false counts as a new row. An answer without the field is taken as a
        // duplicate, so it cannot inflate the acknowledged count.
        return json::parse(res->body).value("duplicate", true) ? 0 : 1;
      },
      &elapsed);
  Print("submissions", submits, elapsed);

  const std::string pagePath = "/v1/boards/" + o.board;
  Tally reads = RunPhase(
      o, sessions,
      [&](httplib::Client& c, const httplib::Headers& auth, const Session&, size_t conn, int64_t n,
          std::string* error) {
        // Gives a first rank from 1 to the number of connections: with 32 of them, connection 3 at
        // request 2 has 39 + 50 = 89, remainder 25, so start is 26. Odd requests ask for the week,
        // even ones for all time.
        const int64_t start = 1 + (static_cast<int64_t>(conn) * 13 + n * 25) % std::max(1, o.connections);
        auto res = c.Get(
            (pagePath + "?scope=" + (n % 2 ? "week" : "all_time") + "&count=25&start=" + std::to_string(start)).c_str(),
            auth);
        // Reads store nothing, so success is 0 and the acknowledged count stays zero in this
        // phase.
        if (res && res->status == 200) return 0;
        *error = ErrorKind(res);
        return -1;
      },
      &elapsed);
  Print("page reads", reads, elapsed);

  int rc = submits.errors + reads.errors == 0 ? 0 : 1;
  if (db) {
    // An acknowledged count cannot be negative, so if counting fails the -1 stays and is reported
    // as a mismatch with exit status 1.
    int64_t stored = -1;
    try {
      stored = db->CountReports() - rowsBefore;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "tavrin-service-load: the stored reports cannot be counted: %s\n", e.what());
    }
    std::printf("stored       %lld new report rows for %lld acknowledged submissions: %s\n",
                static_cast<long long>(stored), static_cast<long long>(submits.acknowledged),
                stored == submits.acknowledged ? "all stored" : "MISMATCH");
    if (stored != submits.acknowledged) rc = 1;
  }
  return rc;
}
