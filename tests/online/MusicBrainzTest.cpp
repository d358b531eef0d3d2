/*
 * Checks the MusicBrainz client in two layers. The first layer feeds XML texts and fixture files
 * straight to the `Read…` parsers and checks every field they take. The second layer points the
 * "MusicBrainz" setting at a `TLocalServer` and drives `TMBAlbums`, `TMBAlbum` and `TMBTrack`
 * through real requests. Each route there can hold an array of answers that are served one per
 * request, which lets one test walk through success, empty, malformed and failing replies in
 * order. The server log is used to count requests and check their headers and timing.
 */
#include "LocalServer.h"
#include "MusicBrainzDiscAnswer.h"
#include "TestSupport.h"
#include "online/MusicBrainz.h"
#include "online/OnlineError.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

using nlohmann::json;
using test::OnlineFixture;
using test::Route;
using test::TLocalServer;
using test::XmlFile;

// Wraps an XML text as a route answer with an XML content type. Routes built from literal texts
// use it, while fixture files go through `XmlFile`.
json XmlText(const std::string& xml) {
  return json{{"body", xml}, {"headers", {{"Content-Type", "application/xml; charset=utf-8"}}}};
}

// Loads a file from the online fixture directory, for tests that call the parsers directly.
std::string ReadFixture(const std::string& fixture) { return test::ReadWholeFile(OnlineFixture(fixture)); }

// Two recordings of a song: the first on three releases, one of which has no artist
// credit of its own; the second on one release. Cyrillic names throughout.
constexpr const char* kTwoRecordings = R"(<?xml version="1.0" encoding="UTF-8"?>
<metadata xmlns="http://musicbrainz.org/ns/mmd-2.0#" xmlns:ns2="http://musicbrainz.org/ns/ext#-2.0">
 <recording-list count="2" offset="0">
  <recording id="r1" ns2:score="100"><title>Группа крови</title>
   <artist-credit><name-credit><artist id="a1"><name>Кино</name></artist></name-credit></artist-credit>
   <release-list>
    <release id="rel-1"><title>Группа крови</title>
     <artist-credit><name-credit><artist id="a1"><name>Кино</name></artist></name-credit></artist-credit>
     <release-group type="Album" id="g1"/><date>1988</date><country>SU</country></release>
    <release id="rel-2"><title>Легенда</title><release-group type="Compilation" id="g2"/><date>2002</date></release>
    <release id="rel-3"><title>Последний герой</title>
     <artist-credit><name-credit><artist id="a2"><name>Сборник</name></artist></name-credit></artist-credit>
     <release-group id="g3"/><country>RU</country></release>
   </release-list>
  </recording>
  <recording id="r2" ns2:score="90"><title>Группа крови</title>
   <artist-credit><name-credit><artist id="a3"><name>Кино (кавер)</name></artist></name-credit></artist-credit>
   <release-list><release id="rel-4"><title>Трибьют</title><release-group type="Single" id="g4"/></release></release-list>
  </recording>
 </recording-list>
</metadata>)";

// The fixture holds 25 releases. The first has no release type and, being a search result, carries
// no tracks.
TEST(MusicBrainzReadTest, ReleaseSearchTakesEveryFieldOfEveryRelease) {
  std::vector<TMBAlbum> albums;
  ASSERT_TRUE(ReadReleaseSearch(ReadFixture("musicbrainz/search-release.xml"), albums));
  ASSERT_EQ(albums.size(), 25u);
  const TMBAlbum& first = albums[0];
  EXPECT_EQ(first.MBID, "e94757ff-2655-4690-b369-4012beba6114");
  EXPECT_EQ(first.Title, "Affordable Pop Music");
  EXPECT_EQ(first.Artist, "Dynamo Go");
  EXPECT_EQ(first.Date, "2008-07-04");
  EXPECT_EQ(first.Country, "NZ");
  EXPECT_EQ(first.Barcode, "9421021463277");
  EXPECT_EQ(first.LabelName, "Waysafe");
  EXPECT_EQ(first.Score, 100);
  EXPECT_TRUE(first.ReleaseType.empty());
  EXPECT_EQ(first.TracksCount(), 0);
  // No date, country, barcode or label: empty texts, not an error.
  const TMBAlbum& iggy = albums[6];
  EXPECT_EQ(iggy.Artist, "Iggy Pop");
  EXPECT_EQ(iggy.ASIN, "B0000072ZP");
  EXPECT_EQ(iggy.Date, "");
  EXPECT_EQ(iggy.Country, "");
  EXPECT_EQ(iggy.Barcode, "");
  EXPECT_EQ(iggy.LabelName, "");
  EXPECT_EQ(albums[3].LabelName, "Columbia Records");
  EXPECT_EQ(albums[23].Artist, "[unknown]");
  EXPECT_EQ(albums[24].Score, 17);
}

// The score attribute is found whatever namespace prefix it carries. A missing, non-numeric or
// negative score reads as 255. The lambda returns -1 only when no release was read at all.
TEST(MusicBrainzReadTest, ScoreWithAnyPrefixOrNone) {
  const auto scoreOf = [](const std::string& attributes) {
    std::vector<TMBAlbum> albums;
    const std::string xml = "<metadata xmlns:a='x' xmlns:ns2='y'><release-list><release id='1' " + attributes +
                            "><title>T</title></release></release-list></metadata>";
    EXPECT_TRUE(ReadReleaseSearch(xml, albums));
    return albums.empty() ? -1 : int{albums[0].Score};
  };
  EXPECT_EQ(scoreOf("ext:score='42'"), 42);
  EXPECT_EQ(scoreOf("ns2:score='7'"), 7);
  EXPECT_EQ(scoreOf(""), 255);
  EXPECT_EQ(scoreOf("ext:score='high'"), 255);
  EXPECT_EQ(scoreOf("ext:score='-3'"), 255);
}

TEST(MusicBrainzReadTest, EmptyReleaseListAndTextThatIsNoXml) {
  // The vector starts with two entries, so the empty-list check shows the reader replaces the
  // contents rather than appending.
  std::vector<TMBAlbum> albums(2);
  ASSERT_TRUE(ReadReleaseSearch("<metadata><release-list count='0' offset='0'/></metadata>", albums));
  EXPECT_TRUE(albums.empty());
  EXPECT_FALSE(ReadReleaseSearch("<html><body>Service unavailable", albums));
  TMBTrack track;
  EXPECT_FALSE(ReadRecording("not xml at all <", track));
}

// Releases of every recording are flattened in document order: r1's three, then r2's one, for 4 in
// all. Recording-search releases carry no score of their own, so each reads 0.
TEST(MusicBrainzReadTest, SongReleasesInDocumentOrderWithTheRecordingArtistAsFallback) {
  std::vector<TMBAlbum> albums;
  ASSERT_TRUE(ReadRecordingReleases(kTwoRecordings, albums));
  ASSERT_EQ(albums.size(), 4u);
  EXPECT_EQ(albums[0].MBID, "rel-1");
  EXPECT_EQ(albums[0].Artist, "Кино");
  EXPECT_EQ(albums[0].ReleaseType, "Album");
  EXPECT_EQ(albums[0].Date, "1988");
  EXPECT_EQ(albums[0].Country, "SU");
  EXPECT_EQ(albums[1].Title, "Легенда");
  EXPECT_EQ(albums[1].Artist, "Кино");  // no credit of its own: the recording's
  EXPECT_EQ(albums[2].Artist, "Сборник");
  EXPECT_EQ(albums[2].ReleaseType, "");
  EXPECT_EQ(albums[3].Title, "Трибьют");
  EXPECT_EQ(albums[3].Artist, "Кино (кавер)");
  for (const TMBAlbum& album : albums) EXPECT_EQ(album.Score, 0);

  // The same vector is reused, and the size of 10 shows the earlier 4 were discarded.
  ASSERT_TRUE(ReadRecordingReleases(ReadFixture("musicbrainz/search_bound_for_the_floor_local_h.xml"), albums));
  ASSERT_EQ(albums.size(), 10u);
  EXPECT_EQ(albums[0].Title, "Blackrock");
  EXPECT_EQ(albums[0].Artist, "Various Artists");
  EXPECT_EQ(albums[0].ReleaseType, "Soundtrack");
  EXPECT_EQ(albums[6].Title, "Live In Europe");
  EXPECT_EQ(albums[6].Artist, "Local H");
  EXPECT_EQ(albums[6].Date, "2018-02-06");
}

// Album title and date are not in the answer. They are copied from the passed `album` into every
// track.
TEST(MusicBrainzReadTest, TrackListOfTheFirstMediumOnly) {
  TMBAlbum album;
  album.Title = "Urk";
  album.Date = "2007-02-02";
  std::vector<TMBTrack> tracks;
  // Three media of 14, 15 and 19 tracks.
  ASSERT_TRUE(ReadReleaseTracks(ReadFixture("musicbrainz/fe29e7f0-eb46-44ba-9348-694166f47885-recordings.xml"), album,
                                tracks));
  // Only the first medium's 14 tracks are taken, not all 14 + 15 + 19 = 48.
  ASSERT_EQ(tracks.size(), 14u);
  EXPECT_EQ(tracks[0].Title, "The Train");
  EXPECT_EQ(tracks[0].Number, "1");
  EXPECT_EQ(tracks[1].Title, "Adieu Sweet Bahnhof");
  for (const TMBTrack& track : tracks) {
    EXPECT_EQ(track.Album, "Urk");
    EXPECT_EQ(track.Date, "2007-02-02");
  }

  // The count grows from 14 to 21, which shows the track vector is replaced on each call.
  ASSERT_TRUE(ReadReleaseTracks(
      ReadFixture("musicbrainz/833d4c3a-2635-4b7a-83c4-4e560588f23a-recordings+artist-credits.xml"), album, tracks));
  ASSERT_EQ(tracks.size(), 21u);
  EXPECT_EQ(tracks[0].Title, "Pollux");
  EXPECT_EQ(tracks[0].Artist, "JT Bruce");
  // Track 7's own title differs; the recording's is the one taken.
  EXPECT_EQ(tracks[6].Title, "In The Clounds");

  // Only data tracks: an empty list.
  ASSERT_TRUE(ReadReleaseTracks(ReadFixture("musicbrainz/9ce41d09-40e4-4d33-af0c-7fed1e558dba-recordings.xml"), album,
                                tracks));
  EXPECT_TRUE(tracks.empty());
}

// No recording found is success, not failure. Every field is cleared, which is why the "old" title
// becomes empty.
TEST(MusicBrainzReadTest, RecordingWithoutResultsReadsAsEmptyFields) {
  TMBTrack track;
  track.Title = "old";
  ASSERT_TRUE(ReadRecording("<metadata><recording-list count='0'/></metadata>", track));
  EXPECT_EQ(track.Title, "");
  EXPECT_EQ(track.Artist, "");
  EXPECT_EQ(track.Album, "");
  EXPECT_EQ(track.Date, "");
  EXPECT_EQ(track.Number, "");
}

// The same identifier is used in the built answer, the route path and the `ReadDiscReleases`
// argument.
constexpr const char* kDiscID = "lwHl8fGzJyLXQR33ug60E8jhf4k-";

// A double album whose second medium is the disc, and a single-disc edition of it.
std::string TwoReleasesOfTheDisc() {
  // In the first release, the disc is listed second on its second medium, so the reader must
  // search each medium's whole disc list. That medium has 3 tracks. The single edition has one
  // medium of 2 tracks.
  return test::MBDiscAnswer(
      kDiscID, {{"rel-double", "Звезда по имени Солнце", "Кино", "1989",
                 {{{"other-disc"}, {"Заколдованный круг"}}, {{"another-id", kDiscID}, {"Звезда", "Апрель", "Невесёлая песня"}}}},
                {"rel-single", "Звезда", "Кино", "1991", {{{kDiscID}, {"Звезда", "Апрель"}}}}});
}

TEST(MusicBrainzReadTest, DiscReleasesTakeTheTracksOfTheMediumHoldingTheDisc) {
  std::vector<TMBAlbum> albums;
  // The first medium of "rel-double" has one track. The expected count of 3 proves the medium
  // holding the disc was chosen.
  ASSERT_TRUE(ReadDiscReleases(TwoReleasesOfTheDisc(), kDiscID, albums));
  ASSERT_EQ(albums.size(), 2u);
  const TMBAlbum& double_ = albums[0];
  EXPECT_EQ(double_.MBID, "rel-double");
  EXPECT_EQ(double_.Title, "Звезда по имени Солнце");
  EXPECT_EQ(double_.Artist, "Кино");
  EXPECT_EQ(double_.Date, "1989");
  // "RU" is the country the answer builder always writes.
  EXPECT_EQ(double_.Country, "RU");
  ASSERT_EQ(double_.TracksCount(), 3);
  EXPECT_EQ(double_.GetTMBTrack(0).Title, "Звезда");
  EXPECT_EQ(double_.GetTMBTrack(2).Title, "Невесёлая песня");
  // Index 2 is the third track, and the builder numbers it "3".
  EXPECT_EQ(double_.GetTMBTrack(2).Number, "3");
  EXPECT_EQ(double_.GetTMBTrack(2).Artist, "Кино");
  EXPECT_EQ(double_.GetTMBTrack(2).Album, "Звезда по имени Солнце");
  EXPECT_EQ(double_.GetTMBTrack(2).Date, "1989");
  ASSERT_EQ(albums[1].TracksCount(), 2);
  EXPECT_EQ(albums[1].GetTMBTrack(1).Title, "Апрель");
  EXPECT_EQ(albums[1].GetTMBTrack(1).Album, "Звезда");
}

TEST(MusicBrainzReadTest, DiscAnswersWithoutTheDiscOrReleasesOrXml) {
  std::vector<TMBAlbum> albums;
  // A medium list that names no disc (a fuzzy match): the first medium.
  ASSERT_TRUE(ReadDiscReleases(
      test::MBDiscAnswer(kDiscID, {{"rel", "A", "B", "", {{{}, {"first"}}, {{"x"}, {"second", "third"}}}}}), kDiscID,
      albums));
  ASSERT_EQ(albums.size(), 1u);
  ASSERT_EQ(albums[0].TracksCount(), 1);
  EXPECT_EQ(albums[0].GetTMBTrack(0).Title, "first");

  ASSERT_TRUE(ReadDiscReleases(test::MBDiscAnswer(kDiscID, {}), kDiscID, albums));
  EXPECT_TRUE(albums.empty());
  EXPECT_FALSE(ReadDiscReleases("<html>not found", kDiscID, albums));
}

// Each test starts its own server through `Serve` and points the "MusicBrainz" setting at it.
// `settings_` is the scope those setting changes are made in.
class MusicBrainzClientTest : public ::testing::Test {
 protected:
  void Serve(std::initializer_list<json> routes) {
    server_ = std::make_unique<TLocalServer>(routes);
    ASSERT_TRUE(server_->Running());
    settings_.Set("MusicBrainz", server_->Address());
  }
  // Returns the requests the server has received so far, with their headers, query and time.
  json Log() const { return server_->Log(); }

  test::TOnlineSettingsScope settings_;
  std::unique_ptr<TLocalServer> server_;
};

TEST_F(MusicBrainzClientTest, ReleaseSearchThenTracksAsTheAlbumWindowAsks) {
  // The third `Route` argument is the query the request must carry. The search text contains a
  // slash and a non-ASCII letter, so the route checks their percent-encoding.
  Serve({Route("/ws/2/release/", XmlFile("musicbrainz/search-release.xml"), "query=release:Pop%20Music%20%2F%20%D0%A2"),
         Route("/ws/2/release/e94757ff-2655-4690-b369-4012beba6114",
               XmlFile("musicbrainz/fe29e7f0-eb46-44ba-9348-694166f47885-recordings.xml"),
               "inc=recordings+labels+artist-credits")});
  TMusicBrainz musicBrainz;
  musicBrainz.Albums.Lookup("Pop Music / Т");
  ASSERT_EQ(musicBrainz.Albums.Count(), 25);
  TMBAlbum& album = musicBrainz.Albums.GetMBAlbum(0);
  // Asks for the tracks of release index 0 by its MBID, which is the second of the two requests.
  album.LookupTracks();
  EXPECT_EQ(album.TracksCount(), 14);
  EXPECT_EQ(album.GetTMBTrack(0).Album, "Affordable Pop Music");
  // The release link is built from the configured host and port plus "/release/" and the MBID,
  // with no scheme in front.
  EXPECT_EQ(album.ReleaseURL(), "127.0.0.1:" + std::to_string(server_->Port()) + "/release/" + album.MBID);

  const json log = Log();
  ASSERT_EQ(log.size(), 2u);
  for (const json& request : log)
    EXPECT_EQ(request["headers"]["User-Agent"], "Brevant Durova/" BD_VERSION_TEXT " ( https://example.org/brevant-durova-tests )");
  // One request a second.
  EXPECT_GE(log[1]["time"].get<double>() - log[0]["time"].get<double>(), 0.95);
}

TEST_F(MusicBrainzClientTest, DiscLookUpFindsReleasesAndTakesAnUnknownDiscForNone) {
  // Five answers in order: the built disc answer, 404, 500, a dropped connection, and an HTML page
  // sent with status 200.
  Serve({Route(std::string("/ws/2/discid/") + kDiscID,
               json::array({XmlText(TwoReleasesOfTheDisc()), json{{"status", 404}, {"body", "<error/>"}},
                            json{{"status", 500}}, json{{"close", true}}, XmlText("<html>oops")}),
               "inc=recordings+artist-credits")});
  TMBAlbums albums;
  albums.LookupDisc(kDiscID);
  ASSERT_EQ(albums.Count(), 2);
  EXPECT_EQ(albums.GetMBAlbum(0).GetTMBTrack(1).Title, "Апрель");

  // A 404 clears the earlier two releases instead of throwing.
  albums.LookupDisc(kDiscID);  // 404: the service does not know the disc
  EXPECT_EQ(albums.Count(), 0);

  const struct {
    const char* name;
    // A code of 0 is expected for a 200 answer that is not XML.
    int code;  // of the failure; -1: any
  } kFailures[] = {{"server error", 500}, {"connection closed", -1}, {"not XML", 0}};
  for (const auto& failure : kFailures) {
    SCOPED_TRACE(failure.name);
    try {
      albums.LookupDisc(kDiscID);
      ADD_FAILURE() << "a failure taken for an answer";
    } catch (const EOnlineError& error) {
      if (failure.code >= 0) EXPECT_EQ(error.Code(), failure.code);
      else EXPECT_NE(error.Code(), 0);
    }
  }
  // All five answers were asked for, so none of the failures is retried or skipped.
  EXPECT_EQ(Log().size(), 5u);
}

TEST_F(MusicBrainzClientTest, SongSearchQuotesTheTitleOnly) {
  // The expected query puts only the title in quotes and joins it to the artist with AND.
  Serve({Route("/ws/2/recording/", XmlText(kTwoRecordings),
               "query=recording:%22%D0%93%D1%80%D1%83%D0%BF%D0%BF%D0%B0%20%D0%BA%D1%80%D0%BE%D0%B2%D0%B8%22%20AND%20"
               "artist:%D0%9A%D0%B8%D0%BD%D0%BE")});
  TMBAlbums albums;
  albums.WhereIsThisSong("Кино", "Группа крови");
  // Four releases come from both recordings of `kTwoRecordings`, in document order.
  ASSERT_EQ(albums.Count(), 4);
  EXPECT_EQ(albums.GetMBAlbum(3).Title, "Трибьют");
}

TEST_F(MusicBrainzClientTest, FailuresReachTheCallerExceptOnTheRecordingLookup) {
  // The release route answers in order: the full search, an empty 200 body, an HTML 200 body, then
  // a 500. The recording route answers with two recordings, then garbage, then an empty list.
  Serve({Route("/ws/2/release/", json::array({XmlFile("musicbrainz/search-release.xml"),
                                              json{{"status", 200}, {"body", ""}},
                                              json{{"status", 200}, {"body", "<html>oops"}},
                                              json{{"status", 500}}})),
         Route("/ws/2/recording/", json::array({XmlText(kTwoRecordings), json{{"body", "garbage <"}},
                                                XmlText("<metadata><recording-list/></metadata>")}))});
  TMBAlbums albums;
  albums.Lookup("x");
  ASSERT_EQ(albums.Count(), 25);
  // An empty body is neither an error nor an empty result: the 25 releases stay.
  albums.Lookup("x");  // an empty answer keeps the last result
  EXPECT_EQ(albums.Count(), 25);
  // A non-XML body throws and also leaves the earlier result in place.
  EXPECT_THROW(albums.Lookup("x"), EOnlineError);
  EXPECT_EQ(albums.Count(), 25);
  try {
    albums.Lookup("x");
    FAIL() << "500 taken for an answer";
  } catch (const EOnlineError& error) {
    EXPECT_EQ(error.Code(), 500);
  }

  TMBTrack track;
  // The song look-up takes the first recording and its first release, "rel-1", for album and date.
  ASSERT_TRUE(track.LookupSongByID("b1a9c0e9-d987-4042-ae91-78d6a3267d69"));
  EXPECT_EQ(track.Title, "Группа крови");
  EXPECT_EQ(track.Artist, "Кино");
  EXPECT_EQ(track.Album, "Группа крови");
  EXPECT_EQ(track.Date, "1988");
  // Here a failure is reported as `false` and the fields are cleared; no exception is thrown,
  // unlike `Lookup`.
  EXPECT_FALSE(track.LookupSongByID("b1a9c0e9-d987-4042-ae91-78d6a3267d69"));  // not XML
  EXPECT_EQ(track.Title, "");
  EXPECT_TRUE(track.LookupSongByID("b1a9c0e9-d987-4042-ae91-78d6a3267d69"));  // no recording
  EXPECT_EQ(track.Title, "");
  // The recording ID is sent as a `rid:` search query.
  EXPECT_EQ(Log().back()["query"], "query=rid:b1a9c0e9-d987-4042-ae91-78d6a3267d69");

  settings_.Set("MusicBrainz", "http://127.0.0.1:1");  // nothing listens there
  // An unreachable service is reported as `false` here rather than thrown.
  EXPECT_FALSE(track.LookupSongByID("b1a9c0e9-d987-4042-ae91-78d6a3267d69"));
}

}  // namespace
}  // namespace bd
