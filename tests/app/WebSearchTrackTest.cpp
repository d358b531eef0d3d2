// The track search by sound against a local AcoustID and MusicBrainz, over real files
// the fingerprint calculator reads: which recording each song gets, when the choice
// window is shown, the report of the songs not found, and a cancel.

#include "LocalServer.h"
#include "SongListFixture.h"
#include "app/TagEditorFrame.h"
#include "app/WebSearchTrack.h"
#include "base/UserInterface.h"

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

namespace bd {
namespace {

using nlohmann::json;
using test::OnlineFixture;
using test::Route;
using test::TLocalServer;
using test::XmlFile;
using test::JsonFile;
using test::JsonText;

// The recording id that the lookup answer in acoustid/results.json leads the search to ask
// MusicBrainz for.
constexpr const char* kPiafRecording = "6171fb0a-f4af-4956-8964-0b55c4cf9e8c";

// The best match with two named recordings, and one without an artist that is skipped.
constexpr const char* kTwoRecordings = R"({"status": "ok", "results": [{"id": "r1", "score": 0.9, "recordings": [
    {"id": "rec-kino", "title": "Кукушка", "artists": [{"name": "Кино"}]},
    {"id": "rec-nobody", "title": "Без исполнителя"},
    {"id": "rec-fred", "title": "Fred", "artists": [{"name": "Imperiet"}]}]}]})";

// Each test starts a local server with Serve, adds generated FLAC files to the inherited song list
// and view, then runs the search through Search. online_ points the AcoustID and MusicBrainz
// settings at that server. progress_ records which files were handled and how the progress dialog
// was opened, hidden and closed.
class WebSearchTrackTest : public test::TSongListTest {
 protected:
  // Five seconds of noise the calculator can read, with tags.
  int AddFlac(const std::string& name, TSong tags = {}) {
    const std::string path = dir / name;
    // Five seconds of pink noise at 11025 Hz, mono. The length shows up as duration=5 in the
    // lookup query.
    const test::TCommandResult made =
        test::RunProgram({"sox", "-n", "-r", "11025", "-c", "1", path, "synth", "5", "pinknoise", "vol", "0.5"});
    // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a value. A
    // failed sox still adds the song.
    EXPECT_EQ(made.ExitCode, 0) << made.Err;
    // The tags go into the file too, so later reads and saves start from them.
    const TWriteResult written = WriteSong(path, tags);
    EXPECT_TRUE(written) << written.Reason();
    return AddSong(path, std::move(tags));
  }
  void Serve(std::initializer_list<json> routes) {
    // Replaces any earlier server, so a test that calls Serve again starts with an empty log and
    // fresh answer sequences.
    server_ = std::make_unique<TLocalServer>(routes);
    ASSERT_TRUE(server_->Running());
    online_.Set("AcoustID", server_->Address());
    online_.Set("AcoustIDClientKey", "Tq7LmZ2w");
    // Both services share one server, and the routes tell them apart by path.
    online_.Set("MusicBrainz", server_->Address());
  }
  // The recordings MusicBrainz was asked for, in order.
  std::vector<std::string> RecordingsAsked() const {
    std::vector<std::string> asked;
    for (const json& request : server_->Log())
      if (request["path"] == "/ws/2/recording/") asked.push_back(request["query"].get<std::string>().substr(10));
    return asked;
  }
  // show is called when the choice window would open, and its return value tells whether a
  // recording was chosen.
  int Search(TSongs& songsOut, const std::function<bool(TfWebSearchTrack&)>& show) {
    return TfWebSearchTrack::AcoustIDSearch(view, songs, songsOut, show);
  }
  static bool NoWindow(TfWebSearchTrack&) {
    // Fails the test if the window opens, and returns false as a window closed without a choice
    // would.
    ADD_FAILURE() << "no choice window expected";
    return false;
  }

  test::TOnlineSettingsScope online_;
  test::TScriptedProgress progress_;
  std::unique_ptr<TLocalServer> server_;
};

TEST_F(WebSearchTrackTest, OneRecordingGivesTheSongItsDetailsWithoutTheWindow) {
  Serve({Route("/v2/lookup", JsonFile("acoustid/results.json")),
         Route("/ws/2/recording/", XmlFile("musicbrainz/search-recording.xml"))});
  TSong tags;
  tags.Title = "track01";
  tags.Track = "7";
  tags.Genre = "Chanson";
  AddFlac("a.flac", tags);
  TSongs found;
  // Only one recording in the answer, so no window.
  ASSERT_EQ(Search(found, NoWindow), wsrOK);
  EXPECT_TRUE(ui.Messages.empty()) << (ui.Messages.empty() ? "" : ui.Messages.front().Text);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Title, "Thief of Hearts");
  EXPECT_EQ(found[0].Artist, "Dynamo Go");
  EXPECT_EQ(found[0].Album, "Folly, Vice & Madness");
  EXPECT_EQ(found[0].Year, "2006-11-03");
  EXPECT_EQ(found[0].Track, "7") << "the hit names no track number: the song keeps its own";
  EXPECT_EQ(found[0].Genre, "Chanson");
  EXPECT_EQ(found[0].FileName, songs[0].FileName);
  // Exactly one MusicBrainz request, for the single recording.
  EXPECT_EQ(RecordingsAsked(), std::vector<std::string>{kPiafRecording});
  const json lookup = server_->Log().front();
  EXPECT_EQ(lookup["path"], "/v2/lookup");
  // The parameters come in this order. The duration is the five seconds sox made, and the
  // fingerprint follows.
  EXPECT_TRUE(lookup["query"].get<std::string>().starts_with("client=Tq7LmZ2w&duration=5&meta=recordings&fingerprint=AQA"))
      << lookup["query"];
  // Each file is handled once, and every Init is matched by a Close.
  EXPECT_EQ(progress_.Handled, std::vector<std::string>{songs[0].FileName});
  EXPECT_EQ(progress_.Inits, progress_.Closes);
}

TEST_F(WebSearchTrackTest, OnlyASingleSongWithSeveralRecordingsShowsTheChoice) {
  const struct {
    int Songs;
    int Click;  // -1: the window is closed without a choice
    bool WindowShown;
    int Result;
    std::vector<std::string> Asked;
  } cases[] = {
      {1, 1, true, wsrOK, {"rec-fred"}},
      {1, -1, true, wsrCancelled, {}},
      {3, -1, false, wsrOK, {"rec-kino", "rec-kino", "rec-kino"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Songs << " songs, click " << c.Click);
    // Clearing the songs and the view lets each case start with only its own songs.
    songs.clear();
    view.Clear();
    Serve({Route("/v2/lookup", JsonText(kTwoRecordings)),
           Route("/ws/2/recording/", XmlFile("musicbrainz/SearchRecording.xml"))});
    for (int i = 0; i < c.Songs; ++i) AddFlac("song" + std::to_string(i) + ".flac");
    bool shown = false;
    TSongs found;
    const int result = Search(found, [&](TfWebSearchTrack& window) {
      shown = true;
      EXPECT_TRUE(progress_.Unvisable()) << "the progress dialog gives way to the window";
      // The window opens with nothing chosen.
      EXPECT_EQ(window.Chosen(), -1);
      std::vector<std::string> listed;
      for (const TAcoustIDTrack& track : window.Tracks()) listed.push_back(track.Title + " / " + track.Artist);
      // The recording without an artist isn't listed, so index 1 is "Fred".
      EXPECT_EQ(listed, (std::vector<std::string>{"Кукушка / Кино", "Fred / Imperiet"}));
      window.Choose(c.Click);
      return c.Click >= 0;
    });
    EXPECT_EQ(shown, c.WindowShown);
    EXPECT_EQ(result, c.Result);
    EXPECT_EQ(RecordingsAsked(), c.Asked);
    // Each recording asked yields one found song, and a cancel yields none.
    EXPECT_EQ(found.size(), c.Asked.size());
    for (const TSong& song : found) {
      // SearchRecording.xml answers every request, so each song gets the same details whichever id
      // was asked.
      EXPECT_EQ(song.Title, "Fred");
      EXPECT_EQ(song.Artist, "Imperiet");
      EXPECT_EQ(song.Track, "A");
      EXPECT_EQ(song.Album, "Fred");
      EXPECT_EQ(song.Year, "1984-12-01");
    }
    EXPECT_TRUE(ui.Messages.empty());
    EXPECT_FALSE(progress_.Running());
  }
}

TEST_F(WebSearchTrackTest, SongsNotFoundAreReportedOnceAtTheEndAndKeepTheirTags) {
  // Successive lookups get successive answers: results for the first file, none for the second,
  // and a closed connection for the third. The fourth file holds text, not audio.
  Serve({Route("/v2/lookup", json::array({JsonFile("acoustid/results.json"), JsonText(R"({"status": "ok", "results": []})"),
                                          json{{"close", true}}})),
         // Not XML: MusicBrainz cannot tell the recording.
         Route("/ws/2/recording/", json{{"body", "<html>busy"}, {"headers", {{"Content-Type", "text/html"}}}})});
  TSong tags;
  tags.Title = "Своё";
  AddFlac("a.flac", tags);
  AddFlac("b.flac", tags);
  AddFlac("c.flac", tags);
  AddSong(dir.WriteFile("d.flac", "no audio in here"), tags);
  TSongs found;
  // The search ran to the end, but with no song changed the result is a cancel.
  EXPECT_EQ(Search(found, NoWindow), wsrCancelled) << "no song was changed";
  ASSERT_EQ(found.size(), 4u);
  // Songs that weren't found keep their own tags.
  for (const TSong& song : found) EXPECT_EQ(song.Title, "Своё");
  // One message at the end collects every failure, each line ending in CR LF.
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text,
            "MB error\r\n"
            "b.flac - не найдено\r\n"
            "c.flac - ошибка: AcoustID: Соединение разорвано сервером\r\n"
            "d.flac - не найдено\r\n");
}

TEST_F(WebSearchTrackTest, AMissingKeyOrCalculatorIsSaidInRussian) {
  Serve({Route("/v2/lookup", JsonFile("acoustid/results.json"))});
  AddFlac("a.flac");
  // Cleared after Serve, which sets the key.
  online_.Set("AcoustIDClientKey", "");
  TSongs found;
  EXPECT_EQ(Search(found, NoWindow), wsrCancelled);
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_NE(ui.Messages[0].Text.find("AcoustIDClientKey"), std::string::npos) << ui.Messages[0].Text;

  online_.Set("AcoustIDClientKey", "Tq7LmZ2w");
  const std::string savedPath = std::getenv("PATH");
  // PATH then holds only the test folder, where fpcalc isn't found.
  setenv("PATH", dir.Path().c_str(), 1);
  EXPECT_EQ(Search(found, NoWindow), wsrCancelled);
  // Restored before any ASSERT can leave the test with PATH changed.
  setenv("PATH", savedPath.c_str(), 1);
  ASSERT_EQ(ui.Messages.size(), 2u);
  EXPECT_EQ(ui.Messages[1].Text, "a.flac - ошибка: Не найдена программа fpcalc: установите пакет libchromaprint-tools\r\n");
  // Neither failure got as far as the server.
  EXPECT_TRUE(server_->Log().empty());
}

TEST_F(WebSearchTrackTest, ACancelDuringTheLookUpEndsTheSearchAtOnce) {
  // The server holds its answer for 20 s.
  Serve({Route("/v2/lookup", json{{"delay", 20}, {"file", OnlineFixture("acoustid/results.json")}})});
  AddFlac("a.flac");
  AddFlac("b.flac");
  using Clock = std::chrono::steady_clock;
  // A zero time point means no cancel yet, so the hook cancels only once.
  Clock::time_point cancelled{};
  // Runs whenever the search processes messages, so the cancel arrives while the lookup is
  // waiting.
  SetProcessMessagesHook([&] {
    // Once the first file's request is waiting at the server.
    if (cancelled == Clock::time_point{} && !server_->Log().empty()) {
      cancelled = Clock::now();
      progress_.Cancel();
    }
  });
  TSongs found;
  const int result = Search(found, NoWindow);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - cancelled);
  // Cleared before the checks, so the hook can't run with this test's locals after it ends.
  SetProcessMessagesHook({});
  EXPECT_EQ(result, wsrCancelled);
  EXPECT_TRUE(found.empty());
  EXPECT_TRUE(ui.Messages.empty()) << "a cancel is no failure";
  EXPECT_FALSE(progress_.Running());
  // Only the first file was reached, and the second never started.
  EXPECT_EQ(progress_.Handled.size(), 1u);
  // The server holds its answer for 20 s; the search must not wait for it.
  EXPECT_LT(took.count(), 5000);
  std::printf("cancel to return: %lld ms\n", static_cast<long long>(took.count()));
}

TEST_F(WebSearchTrackTest, TheEditorTakesTheSongsFoundAsFieldsAndSavesThem) {
  // Answers go in order, to a.flac first and then to b.flac. b.flac gets two recordings, but as
  // one of two songs it gets no window and takes the first one that has an artist.
  Serve({Route("/v2/lookup", json::array({JsonFile("acoustid/results.json"), JsonText(kTwoRecordings)})),
         Route("/ws/2/recording/",
               json::array({XmlFile("musicbrainz/search-recording.xml"), XmlFile("musicbrainz/SearchRecording.xml")}))});
  TSong tags;
  tags.Album = "Old";
  AddFlac("a.flac", tags);
  AddFlac("b.flac", tags);
  TfrTagEditor editor;
  editor.ReadFiles(view, songs);
  ASSERT_EQ(editor.SearchAcoustID(NoWindow), wsrOK);
  // The two songs got different titles and artists, so the fields show placeholders and not one
  // value.
  EXPECT_EQ(editor.Field(TEditorField::Title).Text(), "<title fromweb>");
  EXPECT_EQ(editor.Field(TEditorField::Artist).Text(), "<artist fromweb>");
  EXPECT_TRUE(editor.Field(TEditorField::Artist).FEditing());
  EXPECT_EQ(view.SubItems(1)[1], "Fred");
  // Saving reports no errors, and each file is read back to show what was written.
  EXPECT_TRUE(editor.SaveFiles(view, songs).Empty());
  TSong a, b;
  ASSERT_TRUE(ReadSong(songs[0].FileName, a));
  ASSERT_TRUE(ReadSong(songs[1].FileName, b));
  EXPECT_EQ(a.Title, "Thief of Hearts");
  EXPECT_EQ(a.Artist, "Dynamo Go");
  EXPECT_EQ(a.Album, "Folly, Vice & Madness");
  EXPECT_EQ(b.Title, "Fred");
  EXPECT_EQ(b.Track, "A");
  EXPECT_EQ(b.Year, "1984-12-01");
}

}  // namespace
}  // namespace bd
