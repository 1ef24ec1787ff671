// The endpoints against each store: sign-in and tokens, score reports and their refusals,
// pages and scopes, settings, pictures and analytics.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "ranking/score_codec.h"
#include "service_fixture.h"
#include "week.h"

namespace tsv::test {
namespace {

// The result of Pack is dereferenced unchecked, so callers must pass a score and a country that
// can be packed.
int64_t Packed(int64_t score, const char* country = "KR") { return *tav::score_codec::Pack(score, country); }

// A class of its own gives these tests their own suite name, so they can run over all of kBackends
// while other suites on the same fixture use one store.
class GameServiceTest : public ServiceTest {};

// The device id decides who the player is and the name is only an attribute. The second sign-in
// with device-aaaa therefore returns the same player, and the board shows the new name.
TEST_P(GameServiceTest, SignInKeepsOnePlayerPerDevice) {
  const Signed a = SignIn("device-aaaa", "Ann");
  const Signed again = SignIn("device-aaaa", "Annie");
  const Signed b = SignIn("device-bbbb", "Bo");
  EXPECT_EQ(a.player, again.player);
  EXPECT_NE(a.player, b.player);
  ASSERT_EQ(Report(again, "Level_10605", Packed(10), "r1").status, 200);
  const Reply page = Call("GET", "/v1/boards/Level_10605", a.token);
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.body["entries"][0]["name"], "Annie") << "a new name replaces the stored one";

  // The last case has a usable device id, so only the name of 65 characters can cause its refusal.
  for (const json& bad : {json{{"name", "x"}}, json{{"device_id", "short"}}, json{{"device_id", 12345678}},
                          json{{"device_id", "device-cccc"}, {"name", std::string(65, 'n')}}}) {
    EXPECT_EQ(Post("/v1/session", bad).status, 400) << bad.dump();
  }
}

// Each bad token is tried on a read and on a write. They differ from a good token in one respect
// where possible, so that every part of the check is exercised.
TEST_P(GameServiceTest, ForgedExpiredOrMissingTokensAnswer401) {
  const Signed a = SignIn("device-aaaa");
  std::string flipped = a.token;
  // The last hex digit becomes 0, or 1 if it was 0 already, so the signature differs whatever it
  // was.
  flipped.back() = flipped.back() == '0' ? '1' : '0';
  const Signed b = SignIn("device-bbbb");
  // Another player's id under this token's signature.
  const std::string swapped = b.player + a.token.substr(a.token.find('.'));
  // Right player, right form and not expired: only the secret differs.
  const std::string otherSecret =
      TokenSigner("some-other-secret-entirely", std::chrono::hours(1)).Issue(a.player, m_now);
  // Call sends no Authorization header for the empty string, which makes it the case of a missing
  // token.
  for (const std::string& token : {std::string(), flipped, swapped, otherSecret, std::string("garbage")}) {
    EXPECT_EQ(Call("GET", "/v1/boards/Level_10605", token).status, 401) << token;
    EXPECT_EQ(Report({token, a.player}, "Level_10605", Packed(5), "r-" + std::to_string(token.size())).status, 401);
  }
  // The untouched token still works, so the refusals above come from the changes made to it. This
  // has to run before the clock moves.
  EXPECT_EQ(Call("GET", "/v1/settings", a.token).status, 200);
  // The service reads its time from m_now, so no waiting is needed. The clock now stands exactly
  // at the expiry, and that instant already counts as expired.
  m_now += std::chrono::hours(1);
  EXPECT_EQ(Call("GET", "/v1/settings", a.token).status, 401) << "the token lives one hour";
  EXPECT_EQ(storage().CountReports(), 0);
}

TEST_P(GameServiceTest, RefusedReportsStoreNothing) {
  const Signed a = SignIn("device-aaaa");
  const Signed b = SignIn("device-bbbb");
  // The token is valid but belongs to another player than the body names, hence 403 and not 401.
  EXPECT_EQ(Report({a.token, b.player}, "Level_10605", Packed(100), "r1").status, 403)
      << "one player can never write as another";

  struct Case {
    const char* what;
    std::string body;
    int status;
  };
  const std::string path = "/v1/boards/Level_10605/scores";
  // Wraps a value in an otherwise correct report, so that the value alone decides the answer.
  const auto body = [&](const json& value) {
    return json{{"report_id", "r2"}, {"player_id", a.player}, {"value", value}}.dump();
  };
  // The case beyond 64 bits is 2^64 - 1, which fits an unsigned integer but would turn into -1 as
  // a signed one. The fraction must not be cut down to 47. The padding of 8000 characters exceeds
  // the fixture's body limit of 4096 bytes, which answers 413 although the fields themselves are
  // fine.
  const std::vector<Case> cases = {
      {"not JSON", "{\"report_id\": \"r2\", ", 400},
      {"not an object", "[1, 2]", 400},
      {"no value", json{{"report_id", "r2"}, {"player_id", a.player}}.dump(), 400},
      {"negative", body(-1000), 400},
      {"a country past ZZ", body(4730999), 400},
      {"a letter past Z", body(4730000 + 26), 400},
      {"beyond 64 bits", body(json::number_unsigned_t{18446744073709551615ULL}), 400},
      {"a fraction", body(47.5), 400},
      {"value as text", body("4730337"), 400},
      {"bad report id", json{{"report_id", "../x"}, {"player_id", a.player}, {"value", 1000}}.dump(), 400},
      {"oversized",
       json{{"report_id", "r2"}, {"player_id", a.player}, {"value", 1000}, {"pad", std::string(8000, 'x')}}.dump(),
       413},
  };
  // Sent with Call because Report can only build well-formed bodies. All cases may share the id
  // r2, since none of them is stored.
  for (const Case& c : cases) EXPECT_EQ(Call("POST", path, a.token, c.body).status, c.status) << c.what;
  // 5000 spaces are not JSON either, so 413 shows that the size limit takes precedence over the
  // parse error.
  EXPECT_EQ(Call("POST", "/v1/session", "", std::string(5000, ' ')).status, 413);
  // Covers the 403 above as well as the table. The board is checked too, since reports and board
  // entries are looked at separately.
  EXPECT_EQ(storage().CountReports(), 0);
  EXPECT_EQ(Call("GET", "/v1/boards/Level_10605", a.token).body["entries"].size(), 0u);
  // The largest packable score with the last country is still a score.
  EXPECT_EQ(Report(a, "Level_10605", Packed(tav::score_codec::MAX_PACKED_SCORE, "ZZ"), "r3").status, 200);
}

TEST_P(GameServiceTest, PagesRunBothWaysWithTheOwnEntryAndRepeatsChangeNothing) {
  std::vector<Signed> players;
  // Player i scores 100 + i and so has rank 30 - i: player 29 leads with 129 and player 0 comes
  // last with 100. Odd players carry KR and even ones US.
  for (int i = 0; i < 30; ++i) {
    players.push_back(SignIn("device-" + std::to_string(1000 + i), "P" + std::to_string(i)));
    // All players use the report id "first" and all 30 reports are stored, so an id has to be
    // unique only within one player.
    ASSERT_EQ(Report(players.back(), "Level_10605", Packed(100 + i, i % 2 ? "KR" : "US"), "first").status, 200);
  }
  const Signed& me = players[5];  // score 105: rank 25
  // Ranks 1 to 10 are players 29 down to 20. The own entry at rank 25 lies outside this page and
  // has to come with it all the same.
  const Reply top = Call("GET", "/v1/boards/Level_10605?start=1&count=10", me.token);
  ASSERT_EQ(top.status, 200);
  ASSERT_EQ(top.body["entries"].size(), 10u);
  EXPECT_EQ(top.body["entries"][0]["rank"], 1);
  EXPECT_EQ(top.body["entries"][0]["value"], Packed(129, "KR"));
  EXPECT_EQ(top.body["entries"][9]["value"], Packed(120, "US"));
  EXPECT_EQ(top.body["own"]["rank"], 25);
  EXPECT_EQ(top.body["own"]["value"], Packed(105, "KR"));

  // Ranks 21 to 30, so rank 25 is at index 4. Starting at 31 is past the end and gives an empty
  // list, not an error.
  const Reply next = Call("GET", "/v1/boards/Level_10605?start=21&count=10", me.token);
  ASSERT_EQ(next.body["entries"].size(), 10u) << "the last page is short only past the end";
  EXPECT_EQ(next.body["entries"][4]["player_id"], me.player);
  EXPECT_EQ(Call("GET", "/v1/boards/Level_10605?start=31&count=10", me.token).body["entries"].size(), 0u);
  // Going back a page: rank 11 is player 19 with 119.
  const Reply back = Call("GET", "/v1/boards/Level_10605?start=11&count=10", me.token);
  EXPECT_EQ(back.body["entries"][0]["rank"], 11);
  EXPECT_EQ(back.body["entries"][0]["value"], Packed(119, "KR"));

  // A lower score, a repeated report id and a higher score.
  EXPECT_EQ(Report(me, "Level_10605", Packed(50), "second").body["improved"], false);
  // Carries 500, which would lead the board if it counted. The rank of 25 below shows that the
  // repeated id alone decides.
  const Reply repeat = Report(me, "Level_10605", Packed(500), "first");
  EXPECT_EQ(repeat.body["duplicate"], true);
  EXPECT_EQ(Call("GET", "/v1/boards/Level_10605?count=1", me.token).body["own"]["rank"], 25);
  // The same 500 under a new id does count.
  EXPECT_EQ(Report(me, "Level_10605", Packed(500), "third").body["improved"], true);
  const Reply after = Call("GET", "/v1/boards/Level_10605?count=1", me.token);
  EXPECT_EQ(after.body["own"]["rank"], 1);
  EXPECT_EQ(after.body["entries"][0]["player_id"], me.player);
  // 30 first reports plus "second" and "third". The lower score is stored as a report even though
  // it improved nothing.
  EXPECT_EQ(storage().CountReports(), 32) << "the repeat is not stored again";

  const Reply stranger = Call("GET", "/v1/boards/Special_11", me.token);
  EXPECT_TRUE(stranger.body["own"].is_null()) << "no entry on a board never played";
  // A count of 101 is refused and not cut down to a permitted size, and ranks start at 1.
  for (const char* bad : {"?count=0", "?count=101", "?start=0", "?start=x", "?scope=month"})
    EXPECT_EQ(Call("GET", std::string("/v1/boards/Level_10605") + bad, me.token).status, 400) << bad;
}

TEST_P(GameServiceTest, TiesRankTheEarlierScoreFirstAndTheOwnRankAgreesWithThePage) {
  // Three players reach 50 at the same moment, one reaches 50 later, one beats them all; the
  // order among equal moments is the player id, so the own rank must follow the same rule.
  struct Entry {
    const char* device;
    const char* name;
    int64_t score;
    int secondsLater;
  };
  // Expected order: Ed with 70, then Ann, Bo and Cy sorted by player id, then Di, who reached 50 a
  // second later. Ann's name has quotes, a backslash and a letter outside ASCII to test the
  // escaping in the reply.
  const Entry entries[] = {{"device-tie-1", "Ann \"the Bow\" \\ 활", 50, 0},
                           {"device-tie-2", "Bo", 50, 0},
                           {"device-tie-3", "Cy", 50, 0},
                           {"device-tie-4", "Di", 50, 1},
                           {"device-tie-5", "Ed", 70, 2}};
  const Time start = m_now;
  std::vector<Signed> players;
  for (const Entry& e : entries) {
    // Set from the start and not added up, so the offsets 0, 0, 0, 1, 2 are the real distances. It
    // must come before the report, which takes its moment from this clock.
    m_now = start + std::chrono::seconds(e.secondsLater);
    players.push_back(SignIn(e.device, e.name));
    ASSERT_EQ(Report(players.back(), "Special_12", Packed(e.score), "tie").status, 200);
  }
  const Reply page = Call("GET", "/v1/boards/Special_12?count=10", players[0].token);
  ASSERT_EQ(page.status, 200) << "the reply is JSON even with quotes and backslashes in a name";
  const json& rows = page.body["entries"];
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0]["player_id"], players[4].player) << "the higher score first";
  EXPECT_EQ(rows[4]["player_id"], players[3].player) << "the same score reached later comes last";
  // The service assigns the ids, so their order is worked out here. std::string compares byte by
  // byte, and each store has to order ids the same way.
  std::vector<std::string> sameMoment = {players[0].player, players[1].player, players[2].player};
  std::sort(sameMoment.begin(), sameMoment.end());
  // Row 0 is the leader, so the tied players are rows 1 to 3.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rows[i + 1]["player_id"], sameMoment[static_cast<size_t>(i)]);
  for (size_t i = 0; i < players.size(); ++i) {
    // With count=1 the page holds just the leader, so the own rank of the others cannot be taken
    // from the returned rows.
    const Reply mine = Call("GET", "/v1/boards/Special_12?count=1", players[i].token);
    // Stays 0 for a player missing from the page, which equals no real rank and so fails the
    // comparison.
    int pageRank = 0;
    for (const json& r : rows)
      if (r["player_id"] == players[i].player) pageRank = r["rank"];
    EXPECT_EQ(mine.body["own"]["rank"], pageRank) << entries[i].name;
  }
  // Ann's row is looked up by id because her place among the tied players is not known beforehand.
  for (const json& r : rows) {
    if (r["player_id"] == players[0].player) {
      EXPECT_EQ(r["name"], entries[0].name);
    }
  }
}

TEST_P(GameServiceTest, WeeklyScopeRollsAtTheIsoWeek) {
  // Sunday 2026-01-11 23:59:59 UTC, the last second of 2026-W02.
  m_now = std::chrono::sys_days(std::chrono::year(2026) / 1 / 11) + std::chrono::seconds(86399);
  // Signing in after the clock is set gives tokens that last an hour from here, which covers the
  // requests made on Monday.
  const Signed a = SignIn("device-aaaa");
  const Signed b = SignIn("device-bbbb");
  ASSERT_EQ(Report(a, "Special_11", Packed(9000), "a1").status, 200);
  const Reply sunday = Call("GET", "/v1/boards/Special_11?scope=week", a.token);
  // The Thursday of this week is January 8, 7 days after January 1, and 7 / 7 + 1 is 2.
  EXPECT_EQ(sunday.body["period"], "2026-W02");
  ASSERT_EQ(sunday.body["entries"].size(), 1u);

  // 86399 + 1 seconds is a full day. The Thursday is now January 15, and 14 / 7 + 1 is 3.
  m_now += std::chrono::seconds(1);  // Monday 00:00:00
  const Reply monday = Call("GET", "/v1/boards/Special_11?scope=week", a.token);
  EXPECT_EQ(monday.body["period"], "2026-W03");
  // Sunday's report is still stored, but the new period starts empty without anything being
  // deleted.
  EXPECT_EQ(monday.body["entries"].size(), 0u);
  EXPECT_TRUE(monday.body["own"].is_null());
  // b scores 10 and a scores 20, so a leads the new week with a value far below the old 9000.
  ASSERT_EQ(Report(b, "Special_11", Packed(10), "b1").status, 200);
  ASSERT_EQ(Report(a, "Special_11", Packed(20), "a2").status, 200);
  const Reply week = Call("GET", "/v1/boards/Special_11?scope=week", a.token);
  ASSERT_EQ(week.body["entries"].size(), 2u);
  EXPECT_EQ(week.body["entries"][0]["value"], Packed(20)) << "last week's 9000 does not count";
  // The later 20 must not have replaced the better 9000 on the all-time board.
  const Reply all = Call("GET", "/v1/boards/Special_11?scope=all_time", a.token);
  EXPECT_EQ(all.body["entries"][0]["value"], Packed(9000));
  EXPECT_EQ(all.body["own"]["rank"], 1);
}

TEST_P(GameServiceTest, SettingsAndPicturesAreServedToSignedInPlayers) {
  const Signed a = SignIn("device-aaaa");
  const Reply settings = Call("GET", "/v1/settings", a.token);
  ASSERT_EQ(settings.status, 200);
  EXPECT_EQ(settings.body, (json{{"MyAds_Top", 134}, {"Version", 10609}}));

  // Call would parse the reply as JSON, which a picture is not, and it does not return headers.
  httplib::Client client("127.0.0.1", m_port);
  const httplib::Headers auth{{"Authorization", "Bearer " + a.token}};
  auto picture = client.Get("/v1/pictures/Ad_Top/AdTop_Tavrin.png", auth);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);
  EXPECT_EQ(picture->body, "\x89PNG fake picture");
  EXPECT_EQ(picture->get_header_value("Content-Type"), "image/png");
  struct Case {
    const char* path;
    int status;
  };
  // AdTop_Tavrin.png exists only under Ad_Top, so the same name in another folder finds nothing.
  // %2e%2e%2f is ../ in percent encoding, which must not lead out of the picture folder.
  for (const Case& c :
       {Case{"/v1/pictures/Ad_Top/AdTop_Other.png", 404}, Case{"/v1/pictures/Ad_Center/AdTop_Tavrin.png", 404},
        Case{"/v1/pictures/Ad_Top/..", 400}, Case{"/v1/pictures/Ad_Top/%2e%2e%2fservice.db", 404},
        Case{"/v1/pictures/Secret/AdTop_Tavrin.png", 404}}) {
    auto r = client.Get(c.path, auth);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, c.status) << c.path;
  }
  // The picture exists, so 401 is about the missing token alone.
  auto anonymous = client.Get("/v1/pictures/Ad_Top/AdTop_Tavrin.png");
  ASSERT_TRUE(anonymous);
  EXPECT_EQ(anonymous->status, 401);
}

TEST_P(GameServiceTest, AnalyticsBatchesAreStoredOnce) {
  const Signed a = SignIn("device-aaaa");
  // Builds an array of [name, value] arrays. json::array is spelled out because nlohmann::json
  // reads a bare braced list of pairs that start with a string as an object.
  const auto pairs = [](std::initializer_list<std::pair<const char*, int>> list) {
    json out = json::array();
    for (const auto& [name, value] : list) out.push_back(json::array({name, value}));
    return out;
  };
  // The first event has no properties and the second no time_us. Both are stored, so these two
  // fields are optional.
  const json batch{
      {"events", json::array({{{"id", "e1"}, {"name", "Level_409"}, {"time_us", 1}, {"values", pairs({{"Stage", 3}})}},
                              {{"id", "e2"},
                               {"name", "ClickMyAds"},
                               {"values", pairs({{"Level", 3}, {"AdNo", 11}})},
                               {"properties", {{"level", "3"}}}}})}};
  EXPECT_EQ(Post("/v1/analytics", batch, a.token).body["stored"], 2);
  EXPECT_EQ(Post("/v1/analytics", batch, a.token).body["stored"], 0) << "a resent batch adds nothing";
  // An empty list, an event without a name, a value given as text, and a good event followed by
  // one with an empty name.
  for (const json& bad :
       {json{{"events", json::array()}}, json{{"events", json::array({{{"id", "e3"}}})}},
        json{{"events",
              json::array({{{"id", "e3"}, {"name", "X"}, {"values", json::array({json::array({"Stage", "3"})})}}})}},
        json{{"events", json::array({{{"id", "e3"}, {"name", "X"}}, {{"id", "e4"}, {"name", ""}}})}}}) {
    EXPECT_EQ(Post("/v1/analytics", bad, a.token).status, 400) << bad.dump();
  }
  // In the last bad batch e3 is valid by itself, so a count of 3 would mean that part of the batch
  // was kept.
  EXPECT_EQ(storage().CountEvents(), 2) << "a batch with one bad event is refused whole";
}

// The test below is included too, because GoogleTest expands the parameters at startup, after all
// tests are registered.
INSTANTIATE_TEST_SUITE_P(Stores, GameServiceTest, kBackends);

TEST_P(GameServiceTest, ASecondServiceCannotTakeABusyPort) {
  // Configured by hand because Start would first stop the running service and free the port under
  // test.
  ServiceConfig c;
  c.port = m_port;
  c.database = m_db->location();
  c.tokenSecret = kSecret;
  GameService second(c, OpenStorage(c.database, 1));
  EXPECT_EQ(second.Bind(), -1) << "it would share the connections of the running one";
}

// The settings do not touch the store: one store serves.
class SettingsFileTest : public ServiceTest {};

TEST_P(SettingsFileTest, AnEditedFileIsServedAndAnUnchangedDocumentAnswersNotModified) {
  const std::filesystem::path file = m_pictures / "settings.json";
  // The temporary stream closes at the end of the statement, so the text is in the file before the
  // next request is sent.
  auto write = [&](const std::string& text) { std::ofstream(file, std::ios::trunc) << text; };
  write(R"({"Version": 10608, "MyAds_Top": 1})");
  // Replaces the service that SetUp started. The file has to be written first because it is loaded
  // here, and the client below must come afterwards because m_port may change.
  Start([&](ServiceConfig& c) {
    c.remoteSettingsFile = file;
    c.remoteSettings = LoadRemoteSettingsFile(file);
  });
  const Signed a = SignIn("device-aaaa");
  httplib::Client client("127.0.0.1", m_port);
  // An empty argument sends no If-None-Match at all. The failure check is an EXPECT because an
  // ASSERT cannot be used in a function that returns a value, and a default response stands in
  // when no reply came.
  auto get = [&](const std::string& ifNoneMatch) {
    httplib::Headers headers{{"Authorization", "Bearer " + a.token}};
    if (!ifNoneMatch.empty()) headers.emplace("If-None-Match", ifNoneMatch);
    auto r = client.Get("/v1/settings", headers);
    EXPECT_TRUE(r);
    return r ? *r : httplib::Response{};
  };

  const httplib::Response first = get("");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(json::parse(first.body), (json{{"MyAds_Top", 1}, {"Version", 10608}}));
  const std::string tag = first.get_header_value("ETag");
  ASSERT_FALSE(tag.empty());
  struct Case {
    std::string ifNoneMatch;
    int status;
  };
  // A match counts inside a list, in the weak W/ form and for the star. The last case drops the
  // tag's opening quote, so it is no longer a valid tag and the full document is sent.
  for (const Case& c : {Case{tag, 304}, Case{"\"other\", W/" + tag, 304}, Case{"*", 304}, Case{"\"other\"", 200},
                        Case{tag.substr(1), 200}}) {
    const httplib::Response r = get(c.ifNoneMatch);
    EXPECT_EQ(r.status, c.status) << c.ifNoneMatch;
    EXPECT_EQ(r.body.empty(), c.status == 304) << c.ifNoneMatch;
  }

  write(R"({"Version": 10609, "MyAds_Top": 1})");
  // Asks with the old tag, so 200 shows that the tag follows the content of the file.
  const httplib::Response changed = get(tag);
  ASSERT_EQ(changed.status, 200) << "the edit is served at once";
  EXPECT_EQ(json::parse(changed.body)["Version"], 10609);
  const std::string changedTag = changed.get_header_value("ETag");
  EXPECT_NE(changedTag, tag);

  // The text breaks off inside the object. A 304 for changedTag shows that version 10609 is still
  // held, neither emptied nor set back to 10608.
  write(R"({"Version": 106)");
  EXPECT_EQ(get(changedTag).status, 304) << "a broken edit keeps the settings read before";
}

INSTANTIATE_TEST_SUITE_P(OneStore, SettingsFileTest, ::testing::Values(std::string("sqlite")));

// 2021-01-03 is a Sunday whose Thursday is 2020-12-31, 365 days after January 1 of that leap year:
// 365 / 7 + 1 is 53, so it is 2020-W53. 2024-12-30 is a Monday whose Thursday is 2025-01-02, and 1
// / 7 + 1 is 1, so it already belongs to 2025.
TEST(IsoWeekTest, WeeksStartOnMondayAndBelongToTheYearOfTheirThursday) {
  using namespace std::chrono;
  struct Case {
    year_month_day day;
    const char* week;
  };
  for (const Case& c :
       {Case{2020y / 12 / 31, "2020-W53"}, Case{2021y / 1 / 3, "2020-W53"}, Case{2021y / 1 / 4, "2021-W01"},
        Case{2024y / 12 / 30, "2025-W01"}, Case{2026y / 1 / 4, "2026-W01"}, Case{2026y / 1 / 5, "2026-W02"},
        Case{2026y / 12 / 31, "2026-W53"}}) {
    // An hour late in the day checks that the time is rounded down to its day first.
    EXPECT_EQ(IsoWeek(sys_days(c.day) + hours(23)), c.week)
        << static_cast<int>(c.day.year()) << "-" << static_cast<unsigned>(c.day.month()) << "-"
        << static_cast<unsigned>(c.day.day());
  }
}

// The environment variable is removed first, so that a secret set by the caller cannot hide the
// missing one.
TEST(ServiceConfigTest, RefusesToStartWithoutASecretAndNamesTheKey) {
  ::unsetenv("TAVRIN_SERVICE_SECRET");
  struct Case {
    const char* text;
    const char* expect;
  };
  // The secret of 17 characters passes the minimum of 16, so it is never the fault where it
  // appears. Relative file names are resolved against the third argument, hence /srv/missing.json.
  // In the last case the file is missing as well, but the message has to be about the conflict.
  for (const Case& c : {Case{R"({"database": "sqlite:x.db"})", "token_secret_file"},
                        Case{R"({"database": "sqlite:x.db", "token_secret": "short"})", "at least 16"},
                        Case{R"({"token_secret": "0123456789abcdefg"})", "\"database\" is missing"},
                        Case{R"({"database": "sqlite:x.db", "token_secret": "0123456789abcdefg", "port": "80"})",
                             "\"port\" must be a whole number"},
                        Case{R"({"database": )", "cfg.json"},
                        Case{R"({"database": "sqlite:x.db", "token_secret": "0123456789abcdefg",
                                 "remote_settings_file": "missing.json"})",
                             "/srv/missing.json"},
                        Case{R"({"database": "sqlite:x.db", "token_secret": "0123456789abcdefg",
                                 "remote_settings_file": "missing.json", "remote_settings": {}})",
                             "cannot both be given"}}) {
    try {
      (void)ParseServiceConfig(c.text, "cfg.json", "/srv");
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test by itself.
      ADD_FAILURE() << c.text;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
    }
  }
  const ServiceConfig ok = ParseServiceConfig(
      R"({"database": "sqlite:data/s.db", "token_secret": "0123456789abcdefg", "remote_settings": {"Version": 3}})",
      "cfg.json", "/srv");
  // Only the path after the sqlite: prefix is made absolute.
  EXPECT_EQ(ok.database, "sqlite:/srv/data/s.db");
  EXPECT_EQ(ok.remoteSettings.at("Version"), 3);
}

}  // namespace
}  // namespace tsv::test
