// bdtag lookup discogs|cover|acoustid|lyrics against local servers: what the windows
// would show, --json lines, and the missing account value named before any request.

#include "LocalServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace bd {
namespace {

using nlohmann::json;
using test::Answer;
using test::OnlineFixture;
using test::Route;
using test::TLocalServer;

// Each test gets a fresh temporary folder. SetUp points XDG_CONFIG_HOME at it, overwriting any
// value, so the bdtag runs find the settings file written there; TearDown clears the variable
// again.
class LookupCliTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

  // Settings of the child: [Online] with the project address, the cache off and `extra`.
  void WriteSettings(const std::string& extra) {
    // Rewrites the whole file with CRLF line ends, so each call replaces the extras of the
    // previous one instead of adding to them.
    config_.WriteFile("Brevant Durova/brevant-durova.ini",
                      "[Online]\r\nProjectAddress=https://example.org/bd-tests\r\nCacheHours=0\r\n" + extra);
  }
  static test::TCommandResult Bdtag(std::vector<std::string> args) {
    // The binary path and the "lookup" command go in front of the caller's arguments.
    args.insert(args.begin(), {BD_BDTAG_PATH, "lookup"});
    return test::RunProgram(args);
  }
  static std::vector<json> JsonLines(const std::string& out) {
    std::vector<json> lines;
    std::istringstream stream(out);
    // Each output line must be one complete JSON document; any other line, an empty one included,
    // makes json::parse throw and fails the test.
    for (std::string line; std::getline(stream, line);) lines.push_back(json::parse(line));
    return lines;
  }

  test::TTempDir config_;
};

TEST_F(LookupCliTest, DiscogsListsReleasesAndTracks) {
  const std::string release = OnlineFixture("discogs/releases/3329867.json");
  TLocalServer server({Route("/database/search", json{{"file", OnlineFixture("discogs/database/search_q=trash80&per_page=50&page=1.json")},
                                                      {"headers", {{"Content-Type", "application/json"}}}}),
                       Route("/releases/1743771", json{{"file", release}, {"headers", {{"Content-Type", "application/json"}}}})},
                      false);
  ASSERT_TRUE(server.Running());
  WriteSettings("Discogs=" + server.Address() + "\r\n");
  // Without DiscogsToken the run must fail with exit code 1 and name the setting, and the empty
  // server log shows the check happens before any request.
  const auto noToken = Bdtag({"discogs", "--album", "trash80"});
  EXPECT_EQ(noToken.ExitCode, 1);
  EXPECT_NE(noToken.Err.find("DiscogsToken"), std::string::npos) << noToken.Err;
  EXPECT_TRUE(server.Log().empty());

  WriteSettings("Discogs=" + server.Address() + "\r\nDiscogsToken=t\r\n");
  const auto list = Bdtag({"discogs", "--album", "trash80"});
  ASSERT_EQ(list.ExitCode, 0) << list.Err;
  EXPECT_TRUE(list.Out.starts_with("1. Trash80\n2. Trash80 - Icarus (2008)\n")) << list.Out;

  // --release counts from 1, so 2 picks the second listed release, the 2008 one, whose tracks come
  // back as JSON lines.
  const auto tracks = Bdtag({"discogs", "--album", "trash80", "--release", "2", "--json"});
  ASSERT_EQ(tracks.ExitCode, 0) << tracks.Err;
  const auto lines = JsonLines(tracks.Out);
  ASSERT_FALSE(lines.empty());
  EXPECT_FALSE(lines[0]["title"].get<std::string>().empty());
  EXPECT_FALSE(lines[0]["artist"].get<std::string>().empty());
  EXPECT_EQ(lines[0]["year"], "2008");
  // An index past the list fails with 1, while a missing --album is a usage error with 2.
  EXPECT_EQ(Bdtag({"discogs", "--album", "trash80", "--release", "99"}).ExitCode, 1);
  EXPECT_EQ(Bdtag({"discogs"}).ExitCode, 2);
}

TEST_F(LookupCliTest, LyricsFromTheSitesInTurn) {
  const std::string page = "<html><body><div id=lyrics>Группа крови<br>на рукаве</div></body></html>";
  // Site A's route answers 301, and site B serves the page re-encoded as windows-1251. The full
  // run therefore shows A's not-found reason on stderr and B's text on stdout, converted and split
  // at the <br>.
  TLocalServer server({Route("/b/Kino/Gruppa.html", json{{"body", page},
                                                         {"encoding", "windows-1251"},
                                                         {"headers", {{"Content-Type", "text/html; charset=windows-1251"}}}}),
                       Route("/a/Kino/Gruppa.html", json{{"status", 301}, {"headers", {{"Location", "/"}}}})},
                      false);
  ASSERT_TRUE(server.Running());
  WriteSettings("");
  const json sites = {{"data",
                       {{{"name", "A"}, {"url", server.Address() + "/a/<artist>/<title>.html"}, {"lyricsblock", "id=lyrics"}},
                        {{"name", "B"}, {"url", server.Address() + "/b/<artist>/<title>.html"}, {"lyricsblock", "id=lyrics"}}}}};
  const std::string file = config_.WriteFile("sites.js", sites.dump());
  const auto found = Bdtag({"lyrics", "--services", file, "--artist", "Kino", "--title", "Gruppa"});
  ASSERT_EQ(found.ExitCode, 0) << found.Err;
  EXPECT_EQ(found.Out, "Группа крови\nна рукаве\n");
  EXPECT_NE(found.Err.find("A: Эта песня не найдена"), std::string::npos) << found.Err;

  // --service 1 limits the search to site A, so the run fails with 1 and its single JSON line
  // carries A's reason.
  const auto onlyFirst = Bdtag({"lyrics", "--services", file, "--artist", "Kino", "--title", "Gruppa", "--service", "1", "--json"});
  EXPECT_EQ(onlyFirst.ExitCode, 1);
  const auto lines = JsonLines(onlyFirst.Out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["error"], "Эта песня не найдена");
  EXPECT_NE(onlyFirst.Err.find("Не найдено для:"), std::string::npos) << onlyFirst.Err;

  // An artist made of only a space counts as missing: usage error 2.
  EXPECT_EQ(Bdtag({"lyrics", "--services", file, "--artist", " ", "--title", "x"}).ExitCode, 2);
}

TEST_F(LookupCliTest, AcoustIDAndCoverNameTheirMissingSettings) {
  TLocalServer server({Route("/v2/lookup", json{{"file", OnlineFixture("acoustid/results.json")}})}, false);
  ASSERT_TRUE(server.Running());
  // Both services point at the server, but neither key is set, so both runs fail naming the
  // missing key and the log stays empty.
  WriteSettings("AcoustID=" + server.Address() + "\r\nAmazon=" + server.Address() + "\r\n");
  const auto noKey = Bdtag({"acoustid", "--fingerprint", "AQAD", "--duration", "180"});
  EXPECT_EQ(noKey.ExitCode, 1);
  EXPECT_NE(noKey.Err.find("AcoustIDClientKey"), std::string::npos) << noKey.Err;
  const auto noAmazon = Bdtag({"cover", "--artist", "Muse", "--album", "Drones"});
  EXPECT_EQ(noAmazon.ExitCode, 1);
  EXPECT_NE(noAmazon.Err.find("AmazonAccessKey"), std::string::npos) << noAmazon.Err;
  EXPECT_TRUE(server.Log().empty());

  // This rewrite drops the cover service's line and adds the client key the acoustid run needs.
  WriteSettings("AcoustID=" + server.Address() + "\r\nAcoustIDClientKey=Tq7LmZ2w\r\n");
  const auto found = Bdtag({"acoustid", "--fingerprint", "AQAD", "--duration", "180", "--json"});
  ASSERT_EQ(found.ExitCode, 0) << found.Err;
  const auto lines = JsonLines(found.Out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["title"], "C’est l’amour");
  EXPECT_EQ(lines[0]["mbid"], "6171fb0a-f4af-4956-8964-0b55c4cf9e8c");
}

}  // namespace
}  // namespace bd
