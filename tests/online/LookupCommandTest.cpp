/*
 * Runs the bdtag binary's lookup command as a child against local servers, with its settings and
 * cache folders inside one temporary folder per test. Configure writes a settings file pointing
 * the MusicBrainz and FreeDB addresses at the server, Bdtag starts the run through env, and
 * Silence makes WAV files with sox for the disc id cases. The tests check printed lists, --json
 * lines, exit codes 0, 1 and 2, and the logged User-Agent. They also check that a missing CDDB
 * email stops the run before any request.
 */
#include "LocalServer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace bd {
namespace {

using nlohmann::json;
using test::OnlineFixture;
using test::Route;
using test::TLocalServer;

// bdtag with its own settings folder, whose [Online] section points at a local server.
class LookupCommandTest : public ::testing::Test {
 protected:
  // Writes the whole settings file anew on each call; `extraLines` must end in CRLF itself.
  void Configure(const TLocalServer& server, const std::string& extraLines = "") {
    folder_.WriteFile("config/Brevant Durova/brevant-durova.ini",
                      "[Online]\r\nProjectAddress=https://example.org/cli-test\r\nCacheHours=0\r\nMusicBrainz=" +
                          server.Address() + "\r\nFreeDB=" + server.Address() + "\r\n" + extraLines);
  }
  test::TCommandResult Bdtag(std::vector<std::string> args) const {
    // env sets the two variables for this child only, leaving the test process's own environment
    // as it is.
    args.insert(args.begin(), {"env", "XDG_CONFIG_HOME=" + folder_ / "config", "XDG_CACHE_HOME=" + folder_ / "cache",
                               BD_BDTAG_PATH, "lookup"});
    return test::RunProgram(args);
  }
  std::string Silence(const std::string& name, double seconds) const {
    const std::string path = folder_ / name;
    // sox -n reads no input and generates silence, here 44.1 kHz, two channels, 16 bits, trimmed
    // to `seconds` long. The check uses EXPECT because gtest's ASSERT macros only work in
    // functions returning void.
    EXPECT_EQ(test::RunProgram({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", path, "trim", "0",
                                std::to_string(seconds)})
                  .ExitCode,
              0);
    return path;
  }

  test::TTempDir folder_;
};

std::vector<json> JsonLines(const std::string& out) {
  std::vector<json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  return lines;
}

TEST_F(LookupCommandTest, MusicBrainzReleasesAsTheAlbumWindowListsThem) {
  TLocalServer server({Route("/ws/2/release/", json{{"file", OnlineFixture("musicbrainz/search-release.xml")}}),
                       Route("/ws/2/release/e94757ff-2655-4690-b369-4012beba6114",
                             json{{"file", OnlineFixture("musicbrainz/fe29e7f0-eb46-44ba-9348-694166f47885-recordings.xml")}})});
  ASSERT_TRUE(server.Running());
  Configure(server);
  // Only the releases before the first one scored below 50.
  const test::TCommandResult list = Bdtag({"musicbrainz", "--album", "Pop Music"});
  EXPECT_EQ(list.ExitCode, 0) << list.Err;
  EXPECT_EQ(list.Out, "1. Dynamo Go / Affordable Pop Music (2008-07-04)\n");

  // Release 1 is the single listed one; its tracks come from the second route as one JSON line for
  // each of 14 tracks.
  const test::TCommandResult tracks = Bdtag({"musicbrainz", "--album", "Pop Music", "--release", "1", "--json"});
  ASSERT_EQ(tracks.ExitCode, 0) << tracks.Err;
  const std::vector<json> lines = JsonLines(tracks.Out);
  ASSERT_EQ(lines.size(), 14u);
  EXPECT_EQ(lines[0]["title"], "The Train");
  EXPECT_EQ(lines[0]["number"], "1");
  EXPECT_EQ(lines[0]["album"], "Affordable Pop Music");

  // Release 2 does not exist in a one-entry list, giving 1; --artist without --album and an
  // unknown service are usage errors, giving 2.
  EXPECT_EQ(Bdtag({"musicbrainz", "--album", "Pop Music", "--release", "2"}).ExitCode, 1);
  EXPECT_EQ(Bdtag({"musicbrainz", "--artist", "A"}).ExitCode, 2);
  EXPECT_EQ(Bdtag({"nosuchservice"}).ExitCode, 2);
}

TEST_F(LookupCommandTest, WithoutProjectAddressTheProgramNamesItselfOnly) {
  TLocalServer server({test::Route("/ws/2/release/", test::Answer(200, "<metadata/>", "application/xml"))});
  ASSERT_TRUE(server.Running());
  folder_.WriteFile("config/Brevant Durova/brevant-durova.ini",
                    "[Online]\r\nCacheHours=0\r\nMusicBrainz=" + server.Address() + "\r\n");
  const test::TCommandResult run = Bdtag({"musicbrainz", "--album", "x"});
  // The settings lack ProjectAddress, yet the run must not complain about it, and the one logged
  // request carries a User-Agent of the program name and version only.
  EXPECT_EQ(run.Err.find("ProjectAddress"), std::string::npos) << run.Err;
  const json log = server.Log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0]["headers"]["User-Agent"], "Brevant Durova/" BD_VERSION_TEXT);
}

TEST_F(LookupCommandTest, FreeDBDiscIdsOfSongsAndOfACueSheet) {
  if (!test::ToolAvailable("sox")) GTEST_SKIP() << "sox (Debian package sox) is missing";
  // --discid is computed locally, so no server is started here.
  const std::string minute = Silence("minute.wav", 60);
  const test::TCommandResult ids = Bdtag({"freedb", "--discid", minute});
  ASSERT_EQ(ids.ExitCode, 0) << ids.Err;
  EXPECT_NE(ids.Out.find("FreeDB: 02003c01\nЗапрос: 02003c01 1 150 62\n"), std::string::npos) << ids.Out;

  // Two tracks in one file of 5 minutes: starts at 0:00 and 2:00.
  Silence("album.wav", 300);
  folder_.WriteFile("album.cue", "FILE \"album.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
                                 "  TRACK 02 AUDIO\r\n    INDEX 01 02:00:00\r\n");
  // In the query, the second offset 9150 is the 2:00 start as 120 × 75 CD frames plus the
  // 150-frame lead-in that the first track's 150 shows. The 302 is the 300 s length plus those 2
  // s.
  const test::TCommandResult sheet = Bdtag({"freedb", "--discid", "--json", folder_ / "album.cue"});
  ASSERT_EQ(sheet.ExitCode, 0) << sheet.Err;
  const std::vector<json> lines = JsonLines(sheet.Out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["query"], "07012c02 2 150 9150 302");
  EXPECT_EQ(lines[0]["tracks"], 2);

  // A missing audio file is a failure (1), not a usage error.
  const test::TCommandResult missing = Bdtag({"freedb", "--discid", folder_ / "nothing.wav"});
  EXPECT_EQ(missing.ExitCode, 1);
}

TEST_F(LookupCommandTest, FreeDBMatchesAndTheChosenRecord) {
  if (!test::ToolAvailable("sox")) GTEST_SKIP() << "sox (Debian package sox) is missing";
  // Both routes share the path and differ only in the query. Its hello field carries the CDDBEmail
  // value split at the @ into user and host, so the query must match the configured address.
  TLocalServer server(
      {Route("/~cddb/cddb.cgi", json{{"body", "211 close\r\nrock b20cd40d Adele / 21\r\nmisc c00ccd0d Adele / 21\r\n.\r\n"}},
             "cmd=cddb+query+02003c01+1+150+62&hello=me+example.org+%22Brevant+Durova%22+2.0&proto=6"),
       Route("/~cddb/cddb.cgi",
             json{{"body", "210 misc c00ccd0d\r\n" + test::ReadWholeFile(OnlineFixture("cddb/c00ccd0d.txt")) + ".\r\n"}},
             "cmd=cddb+read+misc+c00ccd0d&hello=me+example.org+%22Brevant+Durova%22+2.0&proto=6")});
  ASSERT_TRUE(server.Running());
  const std::string minute = Silence("minute.wav", 60);

  Configure(server);
  // Without CDDBEmail the run fails naming it, and the empty log shows no query was sent.
  const test::TCommandResult noEmail = Bdtag({"freedb", minute});
  EXPECT_EQ(noEmail.ExitCode, 1);
  EXPECT_NE(noEmail.Err.find("CDDBEmail"), std::string::npos) << noEmail.Err;
  EXPECT_TRUE(server.Log().empty());

  Configure(server, "CDDBEmail=me@example.org\r\n");
  const test::TCommandResult matches = Bdtag({"freedb", minute});
  ASSERT_EQ(matches.ExitCode, 0) << matches.Err;
  EXPECT_NE(matches.Out.find("1. rock b20cd40d Adele / 21\n2. misc c00ccd0d Adele / 21\n"), std::string::npos)
      << matches.Out;

  // --match 2 picks the second listed match, so the read query names misc c00ccd0d, and the record
  // prints each file with its track number, title and artist.
  const test::TCommandResult record = Bdtag({"freedb", "--match", "2", minute});
  ASSERT_EQ(record.ExitCode, 0) << record.Err;
  EXPECT_NE(record.Out.find("Альбом: 21\n"), std::string::npos) << record.Out;
  EXPECT_NE(record.Out.find("minute.wav\t1\tRolling In The Deep\tAdele\n"), std::string::npos) << record.Out;
}

}  // namespace
}  // namespace bd
