/*
 * Tests the HTTP layer against TLocalServer, whose routes are JSON describing status, headers and
 * body, plus behaviour such as delays, dropped connections, trickled bodies, alternate encodings
 * or a sequence of answers. HttpGet is checked for its result codes, redirect and retry rules,
 * stall and stop handling, certificate and size limits. Further checks cover per-key spacing, the
 * answer cache folder, charset decoding and the service requests built from the online settings.
 * Most checks read the server's log afterwards, which records each request's path, query, headers
 * and arrival time. HttpGet always takes a TJobControl, and Get supplies a fresh one when a test
 * has no stop to send.
 */
#include "LocalServer.h"
#include "TestSupport.h"
#include "online/HttpClient.h"
#include "online/HttpText.h"
#include "online/OnlineError.h"
#include "online/OnlineRequest.h"
#include "online/RateLimiter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

namespace bd {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using test::Answer;
using test::Route;
using test::TLocalServer;

// A request as a client would make it, to the local server.
THttpRequest LocalRequest(const TLocalServer& server, const std::string& pathAndQuery) {
  THttpRequest request;
  // Only the address and user agent are set; every other THttpRequest field keeps its default
  // until a test changes it.
  request.Url = server.Address() + pathAndQuery;
  request.UserAgent = "Brevant Durova/test";
  return request;
}

THttpResponse Get(const THttpRequest& request) {
  // A control that is never stopped.
  TJobControl control;
  return HttpGet(request, control);
}

TEST(HttpGetTest, SuccessAndHttpFailuresGiveTheirCodes) {
  TLocalServer server({Route("/ok", Answer(200, "fine", "text/plain; charset=utf-8")),
                       Route("/empty", Answer(200, "")), Route("/boom", Answer(500, "server error"))});
  ASSERT_TRUE(server.Running());
  const THttpResponse ok = Get(LocalRequest(server, "/ok"));
  EXPECT_EQ(ok.ErrorCode, 0);
  EXPECT_EQ(ok.Body, "fine");
  EXPECT_EQ(ok.ContentType, "text/plain; charset=utf-8");

  const THttpResponse empty = Get(LocalRequest(server, "/empty"));
  EXPECT_EQ(empty.ErrorCode, 0);
  EXPECT_TRUE(empty.Body.empty());

  // An unrouted path gets the server's 404, and the code also appears in the message.
  const THttpResponse missing = Get(LocalRequest(server, "/nowhere"));
  EXPECT_EQ(missing.ErrorCode, 404);
  EXPECT_NE(missing.ErrorMessage.find("404"), std::string::npos);

  EXPECT_EQ(Get(LocalRequest(server, "/boom")).ErrorCode, 500);
}

TEST(HttpGetTest, ClosedConnectionAndRefusedConnectionAreSocketErrors) {
  // The server closes the connection without answering.
  TLocalServer server({Route("/drop", json{{"close", true}})});
  ASSERT_TRUE(server.Running());
  EXPECT_EQ(Get(LocalRequest(server, "/drop")).ErrorCode, kErrorConnectionReset);

  THttpRequest refused = LocalRequest(server, "/");
  refused.Url = "http://127.0.0.1:1/";  // nothing listens on port 1
  EXPECT_EQ(Get(refused).ErrorCode, kErrorConnectionRefused);
}

TEST(HttpGetTest, RedirectsAreFollowedOnlyWithinTheSameHost) {
  TLocalServer server({Route("/old", json{{"status", 301}, {"headers", {{"Location", "/new"}}}}),
                       Route("/new", Answer(200, "moved here")),
                       Route("/away", json{{"status", 302}, {"headers", {{"Location", "http://localhost:9/x"}}}}),
                       Route("/loop", json{{"status", 302}, {"headers", {{"Location", "/loop"}}}})});
  ASSERT_TRUE(server.Running());

  const THttpResponse followed = Get(LocalRequest(server, "/old"));
  EXPECT_EQ(followed.ErrorCode, 0);
  EXPECT_EQ(followed.Body, "moved here");
  // Url reports the final address after the redirect.
  EXPECT_EQ(followed.Url, server.Address() + "/new");

  THttpRequest noFollow = LocalRequest(server, "/old");
  noFollow.FollowRedirects = false;
  const THttpResponse kept = Get(noFollow);
  EXPECT_EQ(kept.ErrorCode, 301);
  // With FollowRedirects off, the 301 comes back as the code and Location is made absolute.
  EXPECT_EQ(kept.Location, server.Address() + "/new");

  const THttpResponse foreign = Get(LocalRequest(server, "/away"));
  // The redirect to another host is not followed, and the 302 is returned as it is.
  EXPECT_EQ(foreign.ErrorCode, 302);
  EXPECT_EQ(foreign.Location, "http://localhost:9/x");

  // A redirect to itself ends with the last 302.
  EXPECT_EQ(Get(LocalRequest(server, "/loop")).ErrorCode, 302);
  // The loop ends after a bounded number of turns; the foreign host was never asked.
  size_t loops = 0;
  for (const json& entry : server.Log()) loops += entry["path"] == "/loop";
  EXPECT_GE(loops, 2u);
  EXPECT_LE(loops, 10u);
}

TEST(HttpGetTest, SameServiceRedirectRule) {
  struct TCase {
    const char* From;
    const char* To;
    bool Same;
  };
  // Scheme, host and port must match, and the host is compared without case. A step from http up
  // to https is allowed, the reverse is refused, and an unparsable target is refused.
  const TCase cases[] = {
      {"http://musicbrainz.org/ws/2/x", "https://musicbrainz.org/ws/2/x", true},
      {"https://musicbrainz.org/a", "https://MusicBrainz.org/b", true},
      {"https://musicbrainz.org/a", "http://musicbrainz.org/a", false},
      {"https://musicbrainz.org/a", "https://evil.example/a", false},
      {"http://127.0.0.1:8080/a", "http://127.0.0.1:8081/a", false},
      {"http://127.0.0.1:8080/a", "http://127.0.0.1:8080/b", true},
      {"https://a.example/", "not a url", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(IsSameServiceRedirect(c.From, c.To), c.Same) << c.From << " -> " << c.To;
}

TEST(HttpGetTest, TooManyRequestsIsRetriedAfterThePauseTheServerNames) {
  TLocalServer server(
      {Route("/busy", json::array({json{{"status", 429}, {"headers", {{"Retry-After", "1"}}}, {"body", "slow down"}},
                                   Answer(200, "now")})),
       Route("/down", json{{"status", 503}, {"headers", {{"Retry-After", "0"}}}})});
  ASSERT_TRUE(server.Running());
  const THttpResponse response = Get(LocalRequest(server, "/busy"));
  EXPECT_EQ(response.ErrorCode, 0);
  EXPECT_EQ(response.Body, "now");
  const json log = server.Log();
  ASSERT_EQ(log.size(), 2u);
  // 0.95 s leaves slack below the named 1 s.
  EXPECT_GE(log[1]["time"].get<double>() - log[0]["time"].get<double>(), 0.95);

  THttpRequest down = LocalRequest(server, "/down");
  // Two retries mean three requests in all; the last 503 is returned.
  down.MaxRetries = 2;
  EXPECT_EQ(Get(down).ErrorCode, 503);
  EXPECT_EQ(server.Log().size(), 2u + 3u);  // the first try and two retries
}

TEST(HttpGetTest, RetryAfterValues) {
  const auto fallback = 1000ms;
  const auto limit = 120000ms;
  // A value is either delay seconds or an HTTP date. Empty or unreadable values take the fallback,
  // spaces are trimmed, too-large values are capped at the limit, and a past date gives no wait.
  EXPECT_EQ(RetryAfterDelay("", fallback, limit), fallback);
  EXPECT_EQ(RetryAfterDelay("garbage", fallback, limit), fallback);
  EXPECT_EQ(RetryAfterDelay("3", fallback, limit), 3000ms);
  EXPECT_EQ(RetryAfterDelay(" 0 ", fallback, limit), 0ms);
  EXPECT_EQ(RetryAfterDelay("99999999999999999999", fallback, limit), limit);
  EXPECT_EQ(RetryAfterDelay("86400", fallback, limit), limit);
  EXPECT_EQ(RetryAfterDelay("Wed, 21 Oct 2015 07:28:00 GMT", fallback, limit), 0ms);  // in the past
}

TEST(HttpGetTest, StalledServerIsGivenUp) {
  TLocalServer server({Route("/silent", json{{"delay", 30}, {"body", "late"}}),
                       Route("/dribble", json{{"trickle", 1.0}, {"body", std::string(100, 'x')}})});
  ASSERT_TRUE(server.Running());
  THttpRequest silent = LocalRequest(server, "/silent");
  // The server waits 30 s before answering, and the 1 s stall timeout ends the request first.
  silent.StallTimeout = 1s;
  EXPECT_EQ(Get(silent).ErrorCode, kErrorTimedOut);

  THttpRequest dribble = LocalRequest(server, "/dribble");
  dribble.StallTimeout = 2s;
  // A body that keeps arriving slowly is also given up as timed out.
  EXPECT_EQ(Get(dribble).ErrorCode, kErrorTimedOut);
}

TEST(HttpGetTest, StopCutsARunningRequest) {
  TLocalServer server({Route("/silent", json{{"delay", 30}, {"body", "late"}})});
  ASSERT_TRUE(server.Running());
  TJobControl control;
  // HttpGet runs on another thread that shares control with this one.
  auto result = std::async(std::launch::async, [&] { return HttpGet(LocalRequest(server, "/silent"), control); });
  // Gives the request time to connect before the stop.
  std::this_thread::sleep_for(200ms);
  control.RequestStop();
  // Far below the server's 30 s: the stop cut the connection.
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  const THttpResponse response = result.get();
  // A stopped request is marked Cancelled and is not Ok.
  EXPECT_TRUE(response.Cancelled);
  EXPECT_FALSE(response.Ok());
}

TEST(HttpGetTest, SelfSignedCertificateIsRefused) {
  // The server speaks TLS with a self-signed certificate.
  TLocalServer server({Route("/secret", Answer(200, "should never arrive"))}, /*tls=*/true);
  ASSERT_TRUE(server.Running());
  const THttpResponse response = Get(LocalRequest(server, "/secret"));
  EXPECT_EQ(response.ErrorCode, kErrorSecureChannel);
  EXPECT_TRUE(response.Body.empty());
  // The message mentions the certificate, in Russian.
  EXPECT_NE(response.ErrorMessage.find("сертификат"), std::string::npos);
}

TEST(HttpGetTest, OversizedAnswerIsRefused) {
  TLocalServer server({Route("/big", Answer(200, std::string(5000, 'x')))});
  ASSERT_TRUE(server.Running());
  THttpRequest request = LocalRequest(server, "/big");
  // The bound is below the 5000-byte body.
  request.MaxBodyBytes = 1000;
  const THttpResponse response = Get(request);
  EXPECT_EQ(response.ErrorCode, kErrorAnswerTooLarge);
}

TEST(HttpGetTest, RequestsOfOneKeyKeepTheirInterval) {
  TLocalServer server({Route("/a", Answer(200, "a"))});
  ASSERT_TRUE(server.Running());
  THttpRequest request = LocalRequest(server, "/a");
  // Requests sharing a RateKey are spaced at least MinInterval apart.
  request.RateKey = "interval-test";
  request.MinInterval = 400ms;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(Get(request).ErrorCode, 0);
  const json log = server.Log();
  ASSERT_EQ(log.size(), 3u);
  for (size_t i = 1; i < log.size(); ++i)
    EXPECT_GE(log[i]["time"].get<double>() - log[i - 1]["time"].get<double>(), 0.38);
}

TEST(RateLimiterTest, StopEndsTheWaitForATurn) {
  TRateLimiter limiter;
  TJobControl control;
  // The first turn of a key is free and counts as taken at once.
  ASSERT_TRUE(limiter.WaitTurn("slow", std::chrono::hours(1), control));  // takes the free turn
  auto waiting = std::async(std::launch::async, [&] { return limiter.WaitTurn("slow", std::chrono::hours(1), control); });
  EXPECT_EQ(waiting.wait_for(100ms), std::future_status::timeout);  // the next turn is an hour away
  control.RequestStop();
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  // A stopped wait returns false.
  EXPECT_FALSE(waiting.get());
  TJobControl other;
  // Keys are separate, so another key's first turn is free; a fresh control is needed because the
  // first one is stopped.
  EXPECT_TRUE(limiter.WaitTurn("another key", std::chrono::hours(1), other));
}

TEST(AnswerCacheTest, AnswersAreReusedWhileFreshAndTheFolderStaysWithinItsSize) {
  test::TTempDir folder;
  TLocalServer server({Route("/a", Answer(200, "first", "text/xml")), Route("/b", Answer(200, "second")),
                       Route("/c", Answer(200, std::string(900, 'c'))), Route("/fail", Answer(500, "no"))});
  ASSERT_TRUE(server.Running());
  auto cached = [&](const std::string& path) {
    THttpRequest request = LocalRequest(server, path);
    // The folder, a freshness of one hour, and a 1000-byte bound on the folder.
    request.Cache = {folder.Path().string(), 1h, 1000};
    return Get(request);
  };
  EXPECT_FALSE(cached("/a").FromCache);
  const THttpResponse again = cached("/a");
  EXPECT_TRUE(again.FromCache);
  EXPECT_EQ(again.Body, "first");
  // A cached answer returns both the body and its content type.
  EXPECT_EQ(again.ContentType, "text/xml");
  EXPECT_FALSE(cached("/b").FromCache);
  // Only the first /a and /b reached the server.
  EXPECT_EQ(server.Log().size(), 2u);

  EXPECT_EQ(cached("/fail").ErrorCode, 500);
  EXPECT_EQ(cached("/fail").ErrorCode, 500);  // failures are never kept
  EXPECT_EQ(server.Log().size(), 4u);

  // 900 more bytes pass the 1000-byte bound: the oldest answers go.
  EXPECT_FALSE(cached("/c").FromCache);
  // /a was among the oldest entries, so it is fetched again.
  EXPECT_FALSE(cached("/a").FromCache);
  uint64_t total = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) total += entry.file_size();
  // The bound applies to the folder's files as stored.
  EXPECT_LE(total, 1000u);

  THttpRequest stale = LocalRequest(server, "/b");
  // Zero freshness makes every stored answer stale.
  stale.Cache = {folder.Path().string(), 0s, 1000};
  EXPECT_FALSE(Get(stale).FromCache);
}

TEST(AnswerCacheTest, EntryOfAnotherAddressIsNotTaken) {
  test::TTempDir folder;
  const TCachePolicy policy{folder.Path().string(), 1h, 1 << 20};
  StoreCachedAnswer(policy, "http://a/1", {"text/plain", "one"});
  EXPECT_TRUE(ReadCachedAnswer(policy, "http://a/1").has_value());
  // An entry is found only by its exact address.
  EXPECT_FALSE(ReadCachedAnswer(policy, "http://a/2").has_value());
  // A damaged entry is a miss, not a wrong answer.
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
    std::ofstream(entry.path(), std::ios::trunc) << "garbage";
  EXPECT_FALSE(ReadCachedAnswer(policy, "http://a/1").has_value());
}

TEST(HttpTextTest, DeclaredCharSetsDecodeCyrillicBodies) {
  TLocalServer server({Route("/cp1251", json{{"body", "Привет, мир"},
                                             {"encoding", "windows-1251"},
                                             {"headers", {{"Content-Type", "text/html; charset=windows-1251"}}}}),
                       Route("/utf8", Answer(200, "Привет, мир", "application/json; charset=UTF-8")),
                       Route("/koi8", json{{"body", "Привет, мир"},
                                           {"encoding", "koi8-r"},
                                           {"headers", {{"Content-Type", "text/plain; charset=koi8-r"}}}}),
                       Route("/bare", Answer(200, "Привет, мир", "application/xml"))});
  ASSERT_TRUE(server.Running());
  test::TOnlineSettingsScope settings;
  for (const char* path : {"/cp1251", "/utf8", "/koi8", "/bare"}) {
    THttpRequest request = LocalRequest(server, path);
    // Each body is decoded to UTF-8 from the charset its header names; with no charset, the UTF-8
    // body under application/xml is kept.
    EXPECT_EQ(FetchText(request, "Test"), "Привет, мир") << path;
  }
}

TEST(HttpTextTest, CharSetIsFoundInHeadersAndPages) {
  // The charset parameter comes back lower-case and unquoted, and an empty string when absent.
  EXPECT_EQ(CharSetOfContentType("text/html; charset=Windows-1251"), "windows-1251");
  EXPECT_EQ(CharSetOfContentType("text/html; charset=\"UTF-8\""), "utf-8");
  EXPECT_EQ(CharSetOfContentType("text/html"), "");
  EXPECT_EQ(CharSetOfHtmlMeta("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"),
            "utf-8");
  EXPECT_EQ(CharSetOfHtmlMeta("<HTML><HEAD><META CHARSET=KOI8-R></HEAD>"), "koi8-r");
  // Only a meta tag counts; charset= in the page text is ignored.
  EXPECT_EQ(CharSetOfHtmlMeta("<html><meta name=\"x\"><p>charset=utf-8 in text</p>"), "");
}

TEST(HttpTextTest, FetchObjectDecodingRules) {
  const std::string cp1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";  // "Привет" in windows-1251
  EXPECT_EQ(DecodeLookupBody("", "utf-8"), "");
  EXPECT_EQ(DecodeLookupBody(cp1251, "windows-1251"), "Привет");
  // Other declared names go through the 8-bit code page as well.
  EXPECT_EQ(DecodeLookupBody(cp1251, "koi8-r"), "Привет");
  // An empty charset also takes the 8-bit code page.
  EXPECT_EQ(DecodeLookupBody(cp1251, ""), "Привет");
  // Valid UTF-8 passes through unchanged.
  EXPECT_EQ(DecodeLookupBody("Привет", "utf-8"), "Привет");
  // ISO-8859-1 bytes map to the code points of the same value.
  EXPECT_EQ(DecodeLookupBody("caf\xE9", "iso-8859-1"), "café");
  // UTF-16LE with its mark, which stays.
  EXPECT_EQ(DecodeLookupBody(std::string("\xFF\xFE\x41\x00\x1F\x04", 6), "utf-8"), "\xEF\xBB\xBF" "AП");
}

TEST(ServiceRequestTest, EveryRequestNamesTheProgramAndTheProject) {
  TLocalServer server({Route("/ws/2/release/", Answer(200, "<metadata/>"))});
  ASSERT_TRUE(server.Running());
  test::TOnlineSettingsScope settings;
  settings.Set("MusicBrainz", server.Address() + "/");
  const THttpRequest request = ServiceRequest(TService::MusicBrainz, "/ws/2/release/?query=release:x");
  // The configured base, without its trailing slash, is joined with the path and query.
  EXPECT_EQ(request.Url, server.Address() + "/ws/2/release/?query=release:x");
  Fetch(request, "MusicBrainz");
  const json log = server.Log();
  ASSERT_EQ(log.size(), 1u);
  // BD_VERSION_TEXT is a string literal, joined to its neighbours at compile time.
  EXPECT_EQ(log[0]["headers"]["User-Agent"], "Brevant Durova/" BD_VERSION_TEXT " ( https://example.org/brevant-durova-tests )");
  EXPECT_EQ(log[0]["query"], "query=release:x");
}

TEST(ServiceRequestTest, MissingAccountValuesStopBeforeAnyRequest) {
  test::TOnlineSettingsScope settings;
  // An empty value counts as missing.
  settings.Set(std::string(kDiscogsTokenKey), "");
  try {
    RequiredOnlineValue(kDiscogsTokenKey);
    FAIL() << "an empty account value";
  } catch (const EOnlineError& error) {
    EXPECT_NE(std::string(error.what()).find("DiscogsToken"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("Не задан"), std::string::npos) << error.what();
  }
  // ServiceRequest for the Update service throws under these settings as well.
  EXPECT_THROW(ServiceRequest(TService::Update, "/api/apps.php"), EOnlineError);
  EXPECT_THROW(RequiredOnlineValue(kDiscogsTokenKey), EOnlineError);
  settings.Set(std::string(kDiscogsTokenKey), "token");
  EXPECT_EQ(RequiredOnlineValue(kDiscogsTokenKey), "token");
}

TEST(ServiceRequestTest, FetchFailureCarriesTheCodeAndTheServiceName) {
  // No routes, so every path gets a 404.
  TLocalServer server({});
  ASSERT_TRUE(server.Running());
  test::TOnlineSettingsScope settings;
  settings.Set("Discogs", server.Address());
  try {
    Fetch(ServiceRequest(TService::Discogs, "/releases/1"), "Discogs");
    FAIL() << "404 taken for an answer";
  } catch (const EOnlineError& error) {
    EXPECT_EQ(error.Code(), 404);
    // The message starts with the service name passed to Fetch.
    EXPECT_TRUE(std::string(error.what()).starts_with("Discogs: ")) << error.what();
  }
}

}  // namespace
}  // namespace bd
