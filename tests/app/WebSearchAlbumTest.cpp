// The album window against a local MusicBrainz and Discogs, and the tag editor taking
// its result: the rows' preview, the fields and the save.

#include "LocalServer.h"
#include "MusicBrainzDiscAnswer.h"
#include "SongListFixture.h"
#include "app/TagEditorFrame.h"
#include "app/WebSearchAlbum.h"
#include "base/UrlUtils.h"
#include "model/MetaData.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

using nlohmann::json;
using test::OnlineFixture;
using test::Route;
using test::TLocalServer;
using test::XmlFile;
using test::JsonText;

constexpr const char* kReleaseId = "e94757ff-2655-4690-b369-4012beba6114";

// A MusicBrainz search answer with no release.
json NoRelease() {
  return json{{"body", R"(<?xml version="1.0" encoding="UTF-8"?><metadata xmlns="http://musicbrainz.org/ns/mmd-2.0#">)"
                       R"(<release-list count="0" offset="0"/></metadata>)"},
              {"headers", {{"Content-Type", "application/xml; charset=utf-8"}}}};
}

// Test fixture for the album window. Its songs hold three tagged MP3s and a fourth, "other.mp3",
// added with false; that file never appears among the window's rows, and the editor's save leaves
// it untouched.
class WebSearchAlbumTest : public test::TSongListTest {
 protected:
  // Each of the three files gets its name as the title and shares the album and the genre "Rock".
  // The shared genre is what the editor test expects to survive when no web song carries a genre.
  void SetUp() override {
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
      TSong tags;
      tags.Album = "Affordable Pop Music";
      tags.Title = name;
      tags.Genre = "Rock";
      AddMp3(name, tags);
    }
    AddMp3("other.mp3", {}, false);
  }
  // Starts one local server and points both the MusicBrainz and Discogs settings at it, so a
  // single route list answers both services. A non-empty Discogs token is set as well. A failed
  // ASSERT here returns only from this helper, not from the test that called it.
  void Serve(std::initializer_list<json> routes) {
    server_ = std::make_unique<TLocalServer>(routes);
    ASSERT_TRUE(server_->Running());
    online_.Set("MusicBrainz", server_->Address());
    online_.Set("Discogs", server_->Address());
    online_.Set("DiscogsToken", "token");
  }
  // Lists the rows' file captions in row order. A row without a file has an empty caption, so the
  // vector shows which file sits against which track.
  std::vector<std::string> Captions(const TfWebSearchAlbum& window) const {
    std::vector<std::string> captions;
    for (const TWebAlbumRow& row : window.Rows()) captions.push_back(row.Caption);
    return captions;
  }

  // Setting changes made through Set inside the tests go through this member; the search code
  // reads the service addresses from those settings.
  test::TOnlineSettingsScope online_;
  // Counts progress dialogs opened (Inits) and closed (Closes), and lets a hook cancel the one
  // that is running.
  test::TScriptedProgress progress_;
  // Kept as a member so the server outlives every window and request the test makes.
  std::unique_ptr<TLocalServer> server_;
};

TEST_F(WebSearchAlbumTest, AReleaseFillsTheRowsAndADraggedRowChangesWhichFileGetsWhichTrack) {
  // The search route answers the release search, and the second route answers the lookup of
  // kReleaseId's recordings that the window makes once it has picked that release.
  Serve({Route("/ws/2/release/", XmlFile("musicbrainz/search-release.xml")),
         Route(std::string("/ws/2/release/") + kReleaseId,
               XmlFile("musicbrainz/fe29e7f0-eb46-44ba-9348-694166f47885-recordings.xml"))});
  // The queued input becomes the album name the window starts with, as AlbumName() confirms below.
  ui.Inputs.push_back("Affordable Pop Music");
  TSongs songsOut;
  // The callback stands in for showing the window. Returning true confirms it, and songsOut is
  // then built from the window's rows and fields as they are when the callback returns.
  const int result = TfWebSearchAlbum::SearchByAlbumName(view, songs, songsOut, [&](TfWebSearchAlbum& window) {
    EXPECT_EQ(window.Caption(), "Поиск по названию альбома");
    EXPECT_EQ(window.AlbumName(), "Affordable Pop Music");
    EXPECT_EQ(Captions(window), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
    // Before this call the window has only the three file rows. Search asks the local MusicBrainz
    // and fills the album list, the fields and the track rows.
    window.Search();
    // Scores 100 then 29: the list ends before the first one under 50.
    EXPECT_EQ(window.Albums(), std::vector<std::string>{"Dynamo Go / Affordable Pop Music (2008-07-04)"});
    EXPECT_EQ(window.AlbumIndex(), 0);
    EXPECT_EQ(window.eAlbum, "Affordable Pop Music");
    EXPECT_EQ(window.eYear, "2008-07-04");
    EXPECT_TRUE(window.GoEnabled());
    const std::string page = "127.0.0.1:" + std::to_string(server_->Port()) + "/release/" + kReleaseId;
    EXPECT_EQ(window.GoHint(), "Go to " + page);
    EXPECT_EQ(window.GoAddress(), "http://" + page);
    // 14 tracks for three files: the extra tracks have rows without a file.
    EXPECT_EQ(window.Rows().size(), 14u);
    // The row count is the larger of the track count and the file count: 14 tracks against 3 files
    // gives 14 rows. Rows 3 to 13 have no file.
    EXPECT_EQ(window.Rows()[0].Title, "The Train");
    EXPECT_EQ(window.Rows()[2].Title, "J.O.S. Days");
    EXPECT_EQ(window.Rows()[3].Caption, "");
    EXPECT_EQ(window.Rows()[3].Title, "Sketches of Spain");

    // Dropping row 0 onto row 2 swaps the two files, from a, b, c to c, b, a. The track titles
    // keep their rows, and the selection follows the dropped file to row 2.
    window.DropRow(0, 2);
    EXPECT_EQ(Captions(window)[0], "c.mp3");
    EXPECT_EQ(Captions(window)[2], "a.mp3");
    EXPECT_EQ(window.Rows()[0].Title, "The Train") << "the tracks stay in place";
    EXPECT_EQ(window.SelectedRow(), 2);
    // A field edited before confirming is what gets written: every song gets "Pop" instead of the
    // files' "Rock".
    window.eGenre = "Pop";
    return true;
  });
  ASSERT_EQ(result, wsrOK);
  EXPECT_TRUE(ui.Messages.empty());
  ASSERT_EQ(songsOut.size(), 3u) << "the extra tracks are no songs";
  // songsOut keeps the files' order, traced from the drop. a.mp3 now sits at row 2 and so gets
  // track 3; b.mp3 stays on row 1; c.mp3 moved to row 0 and gets "The Train".
  EXPECT_EQ(songsOut[0].Title, "J.O.S. Days");
  EXPECT_EQ(songsOut[0].Track, "3");
  EXPECT_EQ(songsOut[1].Title, "Adieu Sweet Bahnhof");
  EXPECT_EQ(songsOut[2].Title, "The Train");
  for (const TSong& song : songsOut) {
    EXPECT_EQ(song.Album, "Affordable Pop Music");
    EXPECT_EQ(song.Genre, "Pop");
    // The year is the release's full date, as in eYear, not just the year part.
    EXPECT_EQ(song.Year, "2008-07-04");
    EXPECT_TRUE(song.Comment.empty());
  }
}

// No server is needed here: the web songs are built by hand and handed straight to the editor.
TEST_F(WebSearchAlbumTest, TheEditorPreviewsAndSavesTheFoundTracks) {
  TfrTagEditor editor;
  // The editor reads the fixture's songs. The save below writes only the three selected ones.
  editor.ReadFiles(view, songs);
  // Three web songs, one for each selected file. They share the album and year, and differ in
  // title and track; only index 1 has a different artist, which is enough to turn Artist into a
  // token.
  TSongs web(3);
  const char* titles[] = {"Один", "Два", "Три"};
  for (size_t i = 0; i < web.size(); ++i) {
    web[i].Title = titles[i];
    web[i].Track = std::to_string(i + 1);
    web[i].Artist = i == 1 ? "Гость" : "Группа";
    web[i].Album = "Альбом";
    web[i].Year = "2008";
  }
  editor.ApplyWebResults(web);
  // Values that differ become tokens; shared values are written as they are.
  EXPECT_EQ(editor.Field(TEditorField::Title).Text(), "<title fromweb>");
  EXPECT_EQ(editor.Field(TEditorField::Artist).Text(), "<artist fromweb>");
  EXPECT_EQ(editor.Field(TEditorField::Number).Text(), "<track fromweb>");
  EXPECT_EQ(editor.Field(TEditorField::Album).Text(), "Альбом");
  EXPECT_EQ(editor.Field(TEditorField::Year).Text(), "2008");
  // Album is checked because the web songs give it a value. Genre stays unchecked below because
  // none of them does.
  EXPECT_TRUE(editor.Field(TEditorField::Album).Checked());
  // No web song has a genre: the songs keep theirs.
  EXPECT_FALSE(editor.Field(TEditorField::Genre).Checked());
  EXPECT_EQ(editor.Field(TEditorField::Genre).Text(), "Rock");
  // The preview: row i shows web song i (sub-items: number, title, artist, album).
  for (int row = 0; row < 3; ++row) {
    // Sub-item 0 is the number; 1 to 3 are the title, artist and album taken from web song `row`.
    EXPECT_EQ(view.SubItems(row)[1], titles[row]);
    EXPECT_EQ(view.SubItems(row)[2], web[static_cast<size_t>(row)].Artist);
    EXPECT_EQ(view.SubItems(row)[3], "Альбом");
  }
  // SaveFiles returns the failures, so Empty() means every selected file was written.
  EXPECT_TRUE(editor.SaveFiles(view, songs).Empty());
  for (int row = 0; row < 3; ++row) {
    TSong saved;
    // ReadSong reads the tags back from disk, so these checks see what the save actually wrote.
    ASSERT_TRUE(ReadSong(songs[static_cast<size_t>(row)].FileName, saved));
    EXPECT_EQ(saved.Title, titles[row]);
    // The track token expands to each web song's own number: 1, 2, 3.
    EXPECT_EQ(saved.Track, std::to_string(row + 1));
    EXPECT_EQ(saved.Artist, web[static_cast<size_t>(row)].Artist);
    EXPECT_EQ(saved.Album, "Альбом");
    EXPECT_EQ(saved.Genre, "Rock");
  }
  TSong unselected;
  ASSERT_TRUE(ReadSong(songs[3].FileName, unselected));
  EXPECT_TRUE(unselected.Title.empty()) << "the unselected song is left alone";
  EXPECT_TRUE(editor.SongsFromWeb().empty()) << "the fields were read again after the save";
}

TEST_F(WebSearchAlbumTest, NothingOnMusicBrainzAsksDiscogs) {
  // MusicBrainz answers successfully but with zero releases. The Discogs search returns one
  // result, and the /releases/7 route answers the release that result names, with a release-level
  // artist and one track-level artist.
  Serve({Route("/ws/2/release/", NoRelease()),
         Route("/database/search", JsonText(R"({"results":[{"title":"Группа - Альбом","year":"1999","genre":["Rock"],)"
                                            R"("uri":"/release/7","resource_url":"https://api.discogs.com/releases/7"}]})")),
         Route("/releases/7", JsonText(R"({"title":"Альбом","uri":"https://www.discogs.com/release/7",)"
                                       R"("artists":[{"name":"Группа"}],"tracklist":[)"
                                       R"({"position":"A1","title":"Первая"},)"
                                       R"({"position":"A2","title":"Вторая","artists":[{"name":"Гость"}]}]})"))});
  // The window is built directly with the album name; Search is then called by hand, with no
  // callback.
  TfWebSearchAlbum window(view, songs, "Альбом");
  window.Search();
  // The empty answer disables the MusicBrainz button with a hint instead of showing a message, and
  // the window moves on to Discogs by itself.
  EXPECT_FALSE(window.SourceEnabled(TAlbumSource::MusicBrainz));
  EXPECT_EQ(window.SourceHint(TAlbumSource::MusicBrainz), "Не найдено");
  EXPECT_EQ(window.Source(), TAlbumSource::Discogs);
  // The Discogs caption is the result's title followed by its year in parentheses.
  EXPECT_EQ(window.Albums(), std::vector<std::string>{"Группа - Альбом (1999)"});
  EXPECT_TRUE(ui.Messages.empty()) << (ui.Messages.empty() ? "" : ui.Messages.front().Text);
  // The track artist, or the release's when the track names none; the release's year.
  ASSERT_EQ(window.Rows().size(), 3u);
  // The Discogs position, here "A1", is kept as the number as it is.
  EXPECT_EQ(window.Rows()[0].Number, "A1");
  EXPECT_EQ(window.Rows()[0].Artist, "Группа");
  EXPECT_EQ(window.Rows()[1].Artist, "Гость");
  EXPECT_EQ(window.Rows()[2].Title, "");
  EXPECT_EQ(window.eAlbum, "Альбом");
  EXPECT_EQ(window.eYear, "1999");
  // The genre comes from the search result's genre list; the release answer carries none.
  EXPECT_EQ(window.eGenre, "Rock");
  // The Go address is the release's uri exactly as Discogs gives it.
  EXPECT_EQ(window.GoAddress(), "https://www.discogs.com/release/7");
}

// Opened by a disc identifier, the window lists that disc's releases without asking
// again: MusicBrainz looks the disc up once more, Discogs searches the first
// release's title, and a chosen release's tracks come from the disc's answer.
TEST_F(WebSearchAlbumTest, ByDiscIDTheSourcesKeepToTheDisc) {
  const std::string id = "lwHl8fGzJyLXQR33ug60E8jhf4k-";
  // The disc answer holds two releases. rel-1 has a medium with another id plus a medium carrying
  // this disc's id; rel-2 has one medium carrying it. Row 2 being the third track of the matching
  // medium shows that only that medium's tracks are listed.
  const std::string answer = test::MBDiscAnswer(
      id, {{"rel-1", "Двойной", "Группа", "1989", {{{"other"}, {"Пролог"}}, {{id}, {"Раз", "Два", "Три"}}}},
           {"rel-2", "Переиздание", "Группа", "2001", {{{id}, {"One", "Two", "Three"}}}}});
  // The Discogs search route is only matched when the query asks for the first release's title
  // with type=release.
  Serve({Route("/ws/2/discid/" + id, json{{"body", answer}, {"headers", {{"Content-Type", "application/xml"}}}}),
         Route("/database/search", JsonText(R"({"results":[{"title":"Группа - Двойной","year":"1989",)"
                                            R"("uri":"/release/7","resource_url":"https://api.discogs.com/releases/7"}]})"),
               "q=" + URLEncode("Двойной") + "&type=release"),
         Route("/releases/7", JsonText(R"({"title":"Двойной","artists":[{"name":"Группа"}],)"
                                       R"("tracklist":[{"position":"1","title":"Раз"}]})"))});
  TSongs songsOut;
  // This entry point starts with the disc's releases already loaded, so the callback sees filled
  // rows without calling Search.
  const int result = TfWebSearchAlbum::MusicBrainzDiscSearch(view, id, songsOut, [&](TfWebSearchAlbum& window) {
    EXPECT_EQ(window.Caption(), "Поиск по идентификатору диска");
    EXPECT_EQ(window.Rows()[2].Title, "Три");
    // Switching to Discogs runs its title search now; switching back to MusicBrainz lists both
    // releases again.
    window.SelectSource(TAlbumSource::Discogs);
    EXPECT_EQ(window.Albums(), std::vector<std::string>{"Группа - Двойной (1989)"});
    window.SelectSource(TAlbumSource::MusicBrainz);
    EXPECT_EQ(window.Albums().size(), 2u);
    // Choosing rel-2 fills the rows from the disc answer already held, so songsOut[1] below is
    // rel-2's "Two".
    window.ChooseAlbum(1);
    EXPECT_TRUE(window.GoEnabled());
    return true;
  });
  ASSERT_EQ(result, wsrOK);
  EXPECT_TRUE(ui.Messages.empty()) << ui.Messages.front().Text;
  // Only a lower bound is checked: the three tracks of the disc's medium have to be there.
  ASSERT_GE(songsOut.size(), 3u);
  EXPECT_EQ(songsOut[1].Title, "Two");
  EXPECT_EQ(songsOut[1].Album, "Переиздание");
  EXPECT_EQ(songsOut[1].Year, "2001");
  std::vector<std::string> paths;
  // The server logs each request in the order it arrived.
  for (const json& request : server_->Log()) paths.push_back(request["path"]);
  // Only the opening lookup, the Discogs pair and one MusicBrainz lookup on switching back are
  // made. Choosing a release adds no request.
  EXPECT_EQ(paths, (std::vector<std::string>{"/ws/2/discid/" + id, "/database/search", "/releases/7",
                                             "/ws/2/discid/" + id}));
}

TEST_F(WebSearchAlbumTest, AFailingServiceSaysSoAndTheWindowStaysUsable) {
  // A route given an array answers successive requests in turn: the first search gets status 400,
  // the next one gets the fixture.
  Serve({Route("/ws/2/release/", json::array({json{{"status", 400}}, XmlFile("musicbrainz/search-release.xml")})),
         Route(std::string("/ws/2/release/") + kReleaseId,
               XmlFile("musicbrainz/fe29e7f0-eb46-44ba-9348-694166f47885-recordings.xml"))});
  TfWebSearchAlbum window(view, songs, "Affordable Pop Music");
  window.Search();
  ASSERT_EQ(ui.Messages.size(), 1u);
  // rfind(prefix, 0) == 0 is a starts-with test: the message begins with the service name and a
  // CRLF.
  EXPECT_EQ(ui.Messages.front().Text.rfind("MusicBrainz Error\r\n", 0), 0u) << ui.Messages.front().Text;
  EXPECT_TRUE(window.Albums().empty());
  // Unlike the empty answer in the Discogs test, the button stays enabled, which is what lets the
  // second press below work.
  EXPECT_TRUE(window.SourceEnabled(TAlbumSource::MusicBrainz)) << "an error is not \"nothing found\"";
  // Equal counts mean each progress dialog opened was closed, including the one whose request
  // failed.
  EXPECT_EQ(progress_.Inits, progress_.Closes) << "the progress dialog is closed";

  // Pressing the source button again searches anew.
  window.SelectSource(TAlbumSource::MusicBrainz);
  EXPECT_EQ(window.Albums().size(), 1u);
  EXPECT_EQ(window.Rows()[0].Title, "The Train");

  // Discogs fails too (no route): MusicBrainz's album is no longer listed, so it is
  // never read as a Discogs result.
  ui.Messages.clear();
  // This server has no Discogs routes, so the Discogs request fails. Its message starts with
  // "Error\r\n" and no service name.
  window.SelectSource(TAlbumSource::Discogs);
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages.front().Text.rfind("Error\r\n", 0), 0u) << ui.Messages.front().Text;
  EXPECT_TRUE(window.Albums().empty());
  // With no album listed, the rows fall back to the three files with empty titles.
  EXPECT_EQ(window.Rows().size(), 3u);
  EXPECT_EQ(window.Rows()[0].Title, "");
  EXPECT_FALSE(window.GoEnabled());
  // Choosing index 0 from an empty list keeps AlbumIndex at -1, so no album is taken.
  window.ChooseAlbum(0);
  EXPECT_EQ(window.AlbumIndex(), -1);
}

TEST_F(WebSearchAlbumTest, ACancelledSearchLeavesTheWindowAsItWas) {
  // The answer is held back by the delay, giving the hook time to cancel before it arrives. The
  // "file" key serves a fixture file from disk.
  Serve({Route("/ws/2/release/", json{{"delay", 5}, {"file", OnlineFixture("musicbrainz/search-release.xml")}})});
  TfWebSearchAlbum window(view, songs, "Affordable Pop Music");
  // The hook runs while the search processes messages during its wait, and cancels the running
  // progress. It is cleared right after so nothing later gets cancelled.
  SetProcessMessagesHook([this] { progress_.Cancel(); });
  window.Search();
  SetProcessMessagesHook({});
  EXPECT_TRUE(ui.Messages.empty()) << "a cancel shows nothing";
  EXPECT_TRUE(window.Albums().empty());
  // The rows are exactly those from before the search.
  EXPECT_EQ(Captions(window), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
  EXPECT_FALSE(progress_.Running());
}

// The CDDB answer to a read of `record` of the fixtures.
json CddbRecord(const std::string& record) {
  // A CDDB read answer: the 210 status line, the fixture record, then a line holding only a
  // period, all ended by CRLF.
  return json{{"body", "210 misc CD database entry follows (until terminating `.')\r\n" +
                           test::ReadWholeFile(OnlineFixture("cddb/" + record)) + ".\r\n"}};
}

// Its SetUp does not call WebSearchAlbumTest::SetUp, so songs hold only the three files added
// here, with no album tags.
class FreeDBAlbumTest : public WebSearchAlbumTest {
 protected:
  void SetUp() override {
    for (int i = 0; i < 3; ++i) {
      TSong tags;
      tags.Genre = "Rock";
      // The durations 180, 200 and 220 are the only per-track data. The CDDB query is computed
      // from them, as the log check in the first test shows.
      tags.Performance.Duration = 180.0 + 20 * i;
      AddSong((dir.Path() / ("t" + std::to_string(i) + ".mp3")).string(), tags);
    }
    // A CDDB e-mail setting is configured for the FreeDB searches below.
    online_.Set("CDDBEmail", "me@example.org");
  }
};

TEST_F(FreeDBAlbumTest, TheFirstServerThatKnowsTheDiscGivesTheFirstMatchWithoutTheWindow) {
  TLocalServer first({Route("/~cddb/cddb.cgi", json{{"body", "202 No match\r\n"}})});
  // The second server answers the query with two close matches, then answers the following request
  // with the record of the first match.
  TLocalServer second({Route("/~cddb/cddb.cgi", json::array({json{{"body", "211 close matches\r\nmisc c00ccd0d Adele / 21\r\n"
                                                                                 "rock b20cd40d Adele / 21\r\n.\r\n"}},
                                                             CddbRecord("c00ccd0d.txt")}))});
  ASSERT_TRUE(first.Running() && second.Running());
  online_.Set("FreeDB", first.Address());
  online_.Set("FreeDB2", second.Address());
  TSongs songsOut;
  bool shown = false;
  // With the fourth argument true, the first match is taken straight away and the callback never
  // runs.
  const int result = TfWebSearchAlbum::FreeDBSearch(view, songs, songsOut, true, [&](TfWebSearchAlbum&) {
    shown = true;
    return true;
  });
  ASSERT_EQ(result, wsrOK);
  EXPECT_FALSE(shown);
  EXPECT_TRUE(ui.Messages.empty()) << (ui.Messages.empty() ? "" : ui.Messages.front().Text);
  ASSERT_EQ(songsOut.size(), 3u);
  // Titles follow the record's track order: file 0 gets track 1 and file 2 gets track 3.
  EXPECT_EQ(songsOut[0].Title, "Rolling In The Deep");
  EXPECT_EQ(songsOut[2].Title, "Turning Tables");
  EXPECT_EQ(songsOut[2].Track, "3");
  EXPECT_EQ(songsOut[0].Artist, "Adele");
  EXPECT_EQ(songsOut[0].Album, "21");
  EXPECT_EQ(songsOut[0].Year, "2011");
  // The genre "Pop" comes from the record, not from the "misc" category or the files' "Rock".
  EXPECT_EQ(songsOut[0].Genre, "Pop");
  // The query named the disc of the three durations.
  const json log = second.Log();
  // The second server saw the query and then a read of category misc and id c00ccd0d, the first of
  // the two matches.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_NE(log[0]["query"].get<std::string>().find("cmd=cddb+query+"), std::string::npos);
  EXPECT_NE(log[1]["query"].get<std::string>().find("cmd=cddb+read+misc+c00ccd0d"), std::string::npos);
}

TEST_F(FreeDBAlbumTest, TheWindowShowsTheServersAndAServerThatKnowsNothingIsDisabled) {
  // The first server answers in turn: an exact 200 match, its record, and then "No match" for any
  // later query.
  TLocalServer first({Route("/~cddb/cddb.cgi", json::array({json{{"body", "200 misc c00ccd0d Adele / 21\r\n"}},
                                                            CddbRecord("c00ccd0d.txt"), json{{"body", "202 No match\r\n"}}}))});
  TLocalServer second({Route("/~cddb/cddb.cgi", json{{"body", "202 No match\r\n"}})});
  ASSERT_TRUE(first.Running() && second.Running());
  online_.Set("FreeDB", first.Address());
  online_.Set("FreeDB2", second.Address());
  TSongs songsOut;
  const int result = TfWebSearchAlbum::FreeDBSearch(view, songs, songsOut, false, [&](TfWebSearchAlbum& window) {
    EXPECT_EQ(window.Caption(), "Поиск по трекам");
    // The window arrives with the first server's result already loaded, so it does not search
    // again when shown.
    EXPECT_FALSE(window.SearchesWhenShown());
    EXPECT_EQ(window.Servers().size(), 2u);
    EXPECT_EQ(window.ServerIndex(), 0);
    EXPECT_EQ(window.Albums(), std::vector<std::string>{"misc c00ccd0d Adele / 21"});
    EXPECT_EQ(window.Rows()[1].Title, "Rumour Has It");
    // For FreeDB the Go address is the answering server's address.
    EXPECT_EQ(window.GoAddress(), "http://127.0.0.1:" + std::to_string(first.Port()));
    // Asked again, the server no longer knows the disc.
    window.SelectServer(0);
    EXPECT_FALSE(window.ServerEnabled(0));
    EXPECT_EQ(window.ServerHint(0), "Не найдено");
    EXPECT_EQ(window.ServerHint(1), "");
    EXPECT_TRUE(window.Albums().empty());
    EXPECT_EQ(window.Rows()[1].Title, "");
    // Returning false dismisses the window, which gives wsrCancelled even though a result was
    // found earlier.
    return false;
  });
  EXPECT_EQ(result, wsrCancelled);
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages.front().Text, "Не найдено");
}

TEST_F(FreeDBAlbumTest, NoServerKnowsTheDisc) {
  // Only the "FreeDB" setting is pointed at this server, and it answers every query with "No
  // match".
  TLocalServer server({Route("/~cddb/cddb.cgi", json{{"body", "202 No match\r\n"}})});
  ASSERT_TRUE(server.Running());
  online_.Set("FreeDB", server.Address());
  TSongs songsOut;
  // When no server knows the disc, the search returns wsrNotFound and shows a message; the
  // window's callback does not decide the result.
  EXPECT_EQ(TfWebSearchAlbum::FreeDBSearch(view, songs, songsOut, false, [](TfWebSearchAlbum&) { return true; }),
            wsrNotFound);
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages.front().Text, "Не найдено");
  EXPECT_TRUE(songsOut.empty());
}

}  // namespace
}  // namespace bd
