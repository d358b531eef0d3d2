/*
 * Tests the Discogs client at two levels. ReadDiscogsSearch and ReadDiscogsRelease get stored
 * answers and hand-written JSON, and must either read them into result structs or throw
 * EOnlineError. TDiscogs is driven against a TLocalServer whose address is written into the online
 * settings. Afterwards the server's request log shows the query, the token header and the user
 * agent that were sent. Serve has to run before the first TDiscogs call in a test, because the
 * requests only reach the server once the Discogs setting names it.
 */
#include "LocalServer.h"
#include "TestSupport.h"
#include "base/UrlUtils.h"
#include "online/Discogs.h"
#include "online/OnlineError.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace bd {
namespace {

using nlohmann::json;
using test::Answer;
using test::OnlineFixture;
using test::Route;
using test::TLocalServer;
using Strings = std::vector<std::string>;

// The body of a stored whole answer: status line and headers, an empty line, the body.
std::string HttpFixtureBody(const std::string& name) {
  // Stored answers may be whole HTTP exchanges, so the JSON readers must not see the header part.
  const std::string whole = test::ReadWholeFile(OnlineFixture(name));
  // Only a bare LF blank line counts as the separator.
  const size_t blank = whole.find("\n\n");
  // With no blank line the body is empty, and ReadDiscogsRelease rejects an empty body.
  return blank == std::string::npos ? std::string() : whole.substr(blank + 2);
}

// Returns the file as it is, for fixtures that hold only JSON.
std::string Fixture(const std::string& name) { return test::ReadWholeFile(OnlineFixture(name)); }

TEST(DiscogsTest, SearchAnswerListsEveryResult) {
  const auto results = ReadDiscogsSearch(HttpFixtureBody("discogs/search.http"));
  ASSERT_EQ(results.size(), 50u);
  const TDiscogsReleaseList& first = results[0];
  EXPECT_EQ(first.title, "Prodigy, The - The Rest, The Unreleased! The Last");
  EXPECT_EQ(first.style, (Strings{"Breakbeat", "Big Beat"}));
  EXPECT_EQ(first.format, (Strings{"CD", "Compilation", "Unofficial Release"}));
  EXPECT_EQ(first.ReleaseLabel, (Strings{"Not On Label (The Prodigy)"}));
  EXPECT_EQ(first.barcode, (Strings{"4189883331725"}));
  EXPECT_EQ(first.genre, (Strings{"Electronic"}));
  // An empty country reads as an empty string, not as a failure.
  EXPECT_EQ(first.country, "");
  EXPECT_EQ(first.catno, "PRODIGY 2811685");
  EXPECT_EQ(first.year, "1997");
  EXPECT_EQ(first.uri, "/Prodigy-The-RestUnreleased-The-Last/release/2734257");
  EXPECT_EQ(first.resource_url, "http://api.discogs.com/releases/2734257");
  EXPECT_EQ(first.thumb, "http://api.discogs.com/image/R-90-2734257-1298624566.jpeg");
  EXPECT_EQ(first.id, 2734257);
  // The caption is the title followed by the year in parentheses: "…" plus " (1997)".
  EXPECT_EQ(DiscogsResultCaption(first), "Prodigy, The - The Rest, The Unreleased! The Last (1997)");
  // The page address joins the public https site with the result's relative uri, not with its
  // resource_url.
  EXPECT_EQ(DiscogsPageURL(first), "https://www.discogs.com/Prodigy-The-RestUnreleased-The-Last/release/2734257");

  // Results without a year list as the bare title.
  const auto tribute = std::find_if(results.begin(), results.end(),
                                    [](const auto& r) { return r.title == "Various - Tribute To Prodigy"; });
  ASSERT_NE(tribute, results.end());
  EXPECT_EQ(tribute->year, "");
  EXPECT_EQ(DiscogsResultCaption(*tribute), "Various - Tribute To Prodigy");
  // A Cyrillic title must come through as the same UTF-8 text.
  EXPECT_TRUE(std::any_of(results.begin(), results.end(),
                          [](const auto& r) { return r.title == "Prodigy* - Звёзды Авторадио - Prodigy"; }));
}

// Answers that bend their own layout: an artist among the releases, a label as a lone
// string, null thumbnails, results without a year.
TEST(DiscogsTest, SearchAnswerOfMixedKinds) {
  const auto results = ReadDiscogsSearch(Fixture("discogs/database/search_q=trash80&per_page=50&page=1.json"));
  ASSERT_EQ(results.size(), 13u);
  // An artist entry is read as a result too: its null thumbnail becomes an empty string, it has no
  // formats, and its resource_url stays relative as given.
  EXPECT_EQ(results[0].title, "Trash80");
  EXPECT_EQ(results[0].thumb, "");
  EXPECT_TRUE(results[0].format.empty());
  EXPECT_EQ(results[0].resource_url, "/artists/95780");
  // A label given as a lone string becomes a one-item list.
  EXPECT_EQ(results[1].ReleaseLabel, (Strings{"8bitpeoples"}));
  EXPECT_EQ(results[1].year, "2008");
  EXPECT_EQ(results[1].id, 1743771);
  // Another stored search still reads to its full 50 results.
  EXPECT_EQ(ReadDiscogsSearch(Fixture("discogs/database_search__q_vibrasphere.json")).size(), 50u);
}

TEST(DiscogsTest, ReleaseAnswers) {
  // A whole stored HTTP answer, cut down to its JSON body.
  const TDiscogsRelease stockholm = ReadDiscogsRelease(HttpFixtureBody("discogs/get_release.http"));
  EXPECT_EQ(stockholm.Title, "Stockholm");
  EXPECT_EQ(stockholm.URL, "http://www.discogs.com/Persuader-Stockholm/release/1");
  EXPECT_EQ(stockholm.Artist.name, "Persuader, The");
  EXPECT_EQ(stockholm.Artist.resource_url, "http://api.discogs.com/artists/1");
  EXPECT_EQ(stockholm.Artist.id, 1);
  ASSERT_EQ(stockholm.Tracks.size(), 6u);
  // Positions are kept as text, so letters are allowed as well as numbers.
  EXPECT_EQ(stockholm.Tracks[0].position, "A");
  EXPECT_EQ(stockholm.Tracks[0].title, "Östermalm");
  EXPECT_EQ(stockholm.Tracks[0].duration, "4:45");
  EXPECT_EQ(stockholm.Tracks[5].position, "D");
  // No artist of its own: the window takes the release's.
  EXPECT_EQ(stockholm.Tracks[0].artist.name, "");
  ASSERT_EQ(stockholm.Images.size(), 4u);
  EXPECT_EQ(stockholm.Images[0].type_, "primary");
  EXPECT_EQ(stockholm.Images[0].width, 600);
  EXPECT_EQ(stockholm.Images[0].height, 600);
  EXPECT_EQ(stockholm.Images[0].uri, "http://api.discogs.com/image/R-1-1193812031.jpeg");
  EXPECT_EQ(stockholm.Images[1].type_, "secondary");

  // In this release the tracks carry their own artists, and each track's artist is read with its
  // anv kept.
  const TDiscogsRelease profound = ReadDiscogsRelease(Fixture("discogs/releases/3.json"));
  EXPECT_EQ(profound.Artist.name, "Josh Wink");
  ASSERT_GE(profound.Tracks.size(), 2u);
  EXPECT_EQ(profound.Tracks[0].artist.name, "Heiko Laux");
  EXPECT_EQ(profound.Tracks[1].artist.name, "Karl Axel Bissler");
  EXPECT_EQ(profound.Tracks[1].artist.anv, "K.A.B.");

  const TDiscogsRelease doobie = ReadDiscogsRelease(Fixture("discogs/releases_146.json"));
  // A track without a duration reads as an empty string rather than failing.
  EXPECT_EQ(doobie.Tracks[0].duration, "");
  EXPECT_EQ(doobie.Images.size(), 2u);

  // Null or absent images give an empty list, whereas a null or absent tracklist makes the read
  // fail (see UnreadableAnswersFail).
  EXPECT_EQ(ReadDiscogsRelease(R"({"title": "t", "artists": [], "tracklist": [], "images": null})").Images.size(), 0u);
  EXPECT_EQ(ReadDiscogsRelease(R"({"title": "t", "artists": [{"name": "a"}], "tracklist": []})").Images.size(), 0u);
}

TEST(DiscogsTest, UnreadableAnswersFail) {
  // Each of these answers must throw EOnlineError: no artists, a missing or null tracklist, an
  // error object, a non-object, truncated JSON, and an empty body.
  const char* releases[] = {
      R"({"title": "no artists", "tracklist": []})",
      R"({"title": "no tracks", "artists": [{"name": "a"}]})",
      R"({"title": "null tracks", "artists": [{"name": "a"}], "tracklist": null})",
      R"({"message": "Release not found."})",
      R"([1, 2])",
      R"({"title": )",
      "",
  };
  for (const char* answer : releases) EXPECT_THROW(ReadDiscogsRelease(answer), EOnlineError) << answer;
  // A search answer without a results array fails, and so does a body that is not JSON.
  EXPECT_THROW(ReadDiscogsSearch(R"({"pagination": {}})"), EOnlineError);
  EXPECT_THROW(ReadDiscogsSearch("<html>"), EOnlineError);
  // An empty results array is a valid answer with no results, unlike a missing one.
  EXPECT_EQ(ReadDiscogsSearch(R"({"pagination": {"items": 0}, "results": []})").size(), 0u);
}

class DiscogsServerTest : public ::testing::Test {
 protected:
  // Starts a plain (non-TLS) server and points the Discogs setting at it. ASSERT_TRUE only returns
  // from Serve, so the calling test goes on even after a failed start.
  void Serve(std::initializer_list<json> routes) {
    server_ = std::make_unique<TLocalServer>(routes, false);
    ASSERT_TRUE(server_->Running());
    settings_.Set("Discogs", server_->Address());
  }

  test::TOnlineSettingsScope settings_;
  std::unique_ptr<TLocalServer> server_;
  // Built before any Serve, so it must read the server address from the settings at request time.
  TDiscogs discogs_;
};

TEST_F(DiscogsServerTest, SearchSendsTheQueryTheTokenAndTheUserAgent) {
  Serve({Route("/database/search", json{{"file", OnlineFixture("discogs/database_search__q_vibrasphere.json")},
                                        {"headers", {{"Content-Type", "application/json"}}}})});
  settings_.Set("DiscogsToken", "t0k3n");
  // The query holds non-ASCII text, a space, an ampersand and a slash, and each of them must be
  // percent-encoded inside q.
  discogs_.ReleasesSearch("Звёзды & Co/1");
  EXPECT_EQ(discogs_.ReleasesCount(), 50);
  EXPECT_EQ(discogs_.GetReleases(0).title, ReadDiscogsSearch(Fixture("discogs/database_search__q_vibrasphere.json"))[0].title);
  const json log = server_->Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["query"], "q=" + URLEncode("Звёзды & Co/1") + "&type=release");
  // Checked against a literal as well as against URLEncode, so that a change in URLEncode itself
  // is caught.
  EXPECT_EQ(log[0]["query"], "q=%D0%97%D0%B2%D1%91%D0%B7%D0%B4%D1%8B%20%26%20Co%2F1&type=release");
  // The token travels in an Authorization header, not in the query.
  EXPECT_EQ(log[0]["headers"]["Authorization"], "Discogs token=t0k3n");
  EXPECT_EQ(log[0]["headers"]["User-Agent"], "Brevant Durova/2.0.3 ( https://example.org/brevant-durova-tests )");
}

TEST_F(DiscogsServerTest, MissingTokenStopsTheSearchBeforeAnyRequest) {
  // A route exists, so an empty log can only mean that no request was sent.
  Serve({Route("/database/search", Answer(200, R"({"results": []})", "application/json"))});
  try {
    discogs_.ReleasesSearch("x");
    FAIL() << "no exception";
  } catch (const EOnlineError& error) {
    EXPECT_NE(std::string(error.what()).find("DiscogsToken"), std::string::npos) << error.what();
    // The message is in Russian and names the missing key.
    EXPECT_NE(std::string(error.what()).find("Не задан"), std::string::npos) << error.what();
  }
  EXPECT_TRUE(server_->Log().empty());
}

// The release's address from a result names the public host; the request goes to the
// host of the settings, with its path.
TEST_F(DiscogsServerTest, ReleaseLookupGoesToTheConfiguredHost) {
  const std::string body = HttpFixtureBody("discogs/get_release.http");
  Serve({Route("/releases/1", Answer(200, body, "application/json")),
         Route("/releases/1743771", Answer(200, Fixture("discogs/releases/3329867.json"), "application/json")),
         Route("/releases/9", Answer(404, R"({"message": "Release not found."})", "application/json"))});
  // The api.discogs.com address is sent to the configured host, keeping only its path.
  discogs_.ReleaseLookup("http://api.discogs.com/releases/1");
  // JSONRelease keeps the raw body exactly as it was received.
  EXPECT_EQ(discogs_.JSONRelease(), body);
  EXPECT_EQ(discogs_.ReleaseTitle(), "Stockholm");
  EXPECT_EQ(discogs_.ReleaseURL(), "http://www.discogs.com/Persuader-Stockholm/release/1");
  EXPECT_EQ(discogs_.ReleaseArtist().name, "Persuader, The");
  EXPECT_EQ(discogs_.ReleaseTrackCount(), 6);
  EXPECT_EQ(discogs_.GetReleaseTrack(1).title, "Vasastaden");
  EXPECT_EQ(discogs_.ReleaseImageCount(), 4);
  // uri150 is compared with what the reader itself produces from the same body.
  EXPECT_EQ(discogs_.GetReleaseImage(3).uri150, ReadDiscogsRelease(body).Images[3].uri150);
  // Without a token the lookup still goes, without the header.
  EXPECT_FALSE(server_->Log()[0]["headers"].contains("Authorization"));

  settings_.Set("DiscogsToken", "t0k3n");
  // A bare path also works as the release address.
  discogs_.ReleaseLookup("/releases/1743771");
  EXPECT_EQ(discogs_.ReleaseArtist().name, "Trash80");
  // Log entries follow request order, so entry 1 is this second lookup, now made with the token.
  EXPECT_EQ(server_->Log()[1]["headers"]["Authorization"], "Discogs token=t0k3n");

  try {
    // Even with https, the path /releases/9 goes to the local server; its 404 arrives as
    // EOnlineError carrying the code.
    discogs_.ReleaseLookup("https://api.discogs.com/releases/9");
    FAIL() << "no exception";
  } catch (const EOnlineError& error) {
    EXPECT_EQ(error.Code(), 404);
  }
}

// Discogs answers 429 when pushed; the search waits the time named and asks again.
TEST_F(DiscogsServerTest, TooManyRequestsIsWaitedOut) {
  // An array of answers is served one per request: first the 429 with Retry-After 1, then the 200.
  Serve({Route("/database/search",
               json::array({json{{"status", 429}, {"headers", {{"Retry-After", "1"}}}, {"body", "{}"}},
                            Answer(200, R"({"results": [{"title": "Альбом", "year": null, "id": 7}]})",
                                   "application/json; charset=utf-8")}))});
  settings_.Set("DiscogsToken", "t");
  discogs_.ReleasesSearch("x");
  ASSERT_EQ(discogs_.ReleasesCount(), 1);
  // A null year gives a caption with no parentheses.
  EXPECT_EQ(DiscogsResultCaption(discogs_.GetReleases(0)), "Альбом");
  const json log = server_->Log();
  ASSERT_EQ(log.size(), 2u);
  // 0.9 s rather than 1 s leaves room for timer slack.
  EXPECT_GE(log[1]["time"].get<double>() - log[0]["time"].get<double>(), 0.9);
}

TEST_F(DiscogsServerTest, EmptySearchGivesNoResults) {
  Serve({Route("/database/search",
               Answer(200, R"({"pagination": {"per_page": 50, "items": 0, "page": 1, "urls": {}, "pages": 1}, "results": []})",
                      "application/json"))});
  settings_.Set("DiscogsToken", "t");
  // Pagination with zero items and an empty results list is not an error.
  discogs_.ReleasesSearch("nothing at all");
  EXPECT_EQ(discogs_.ReleasesCount(), 0);
}

}  // namespace
}  // namespace bd
