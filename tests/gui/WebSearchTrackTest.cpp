// The editor's "Поиск по аудио отпечатку" against local AcoustID and MusicBrainz
// servers replaying real answers: the recordings found become the fields, the window
// "AcoustID" offers the choice for one song, a cancel leaves the window usable and
// "Сохранить" writes what was found, as mutagen reads it.

#include "OnlineEditorFixture.h"
#include "gui/WebSearchTrack.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>

#include <gtest/gtest.h>

namespace bd::test {
namespace {

using nlohmann::json;

// A best match with two named recordings (the real answers name one at most).
constexpr const char* kTwoRecordings = R"({"status": "ok", "results": [{"id": "r1", "recordings": [
    {"id": "rec-kino", "title": "Кукушка", "artists": [{"name": "Кино"}]},
    {"id": "rec-fred", "title": "Fred", "artists": [{"name": "Imperiet"}]}]}]})";

class WebSearchTrackGuiTest : public TOnlineEditorTest {
 protected:
  // The AcoustID and MusicBrainz services both point at the one server, whose routes tell their
  // requests apart by path, and a client key is set.
  void Serve(std::initializer_list<json> routes) {
    server_ = std::make_unique<TLocalServer>(routes);
    ASSERT_TRUE(server_->Running());
    online_.Set("AcoustID", server_->Address());
    online_.Set("AcoustIDClientKey", "Tq7LmZ2w");
    online_.Set("MusicBrainz", server_->Address());
  }
  QToolButton& AcoustIDButton() { return ButtonIn<QToolButton>(window->TagEditor(), "Поиск по аудио отпечатку"); }

  std::unique_ptr<TLocalServer> server_;
};

TEST_F(WebSearchTrackGuiTest, TwoSongsGetTheirOwnRecordingsAndSaveThem) {
  // Skips the test where mutagen is not available to read the saved files back.
  BD_REQUIRE_MUTAGEN_OR_SKIP();
  // Each array gives its route's answers in turn: the first lookup answer and the first recording
  // search serve one song, the second ones the other.
  Serve({Route("/v2/lookup", json::array({JsonFile("acoustid/results.json"),
                                          json{{"body", kTwoRecordings}, {"headers", {{"Content-Type", "application/json"}}}}})),
         Route("/ws/2/recording/",
               json::array({XmlFile("musicbrainz/search-recording.xml"), XmlFile("musicbrainz/SearchRecording.xml")}))});
  TSong tags;
  tags.Title = "Без названия";
  tags.Album = "Старый";
  const std::string a = AddFlac("a.flac", tags);
  const std::string b = AddFlac("b.flac", tags);
  Start();
  SelectRows({RowOf("a.flac"), RowOf("b.flac")});
  bool windowShown = false;
  // A choice window would be noted and rejected. With two songs none is expected.
  QTimer::singleShot(0, [&windowShown] {
    if (auto* choice = qobject_cast<WebSearchTrackWindow*>(QApplication::activeModalWidget())) {
      windowShown = true;
      choice->reject();
    }
  });
  AcoustIDButton().click();
  QCoreApplication::processEvents();
  EXPECT_FALSE(windowShown) << "several songs take each one's first recording";
  EXPECT_TRUE(ui.Messages.empty()) << (ui.Messages.empty() ? "" : ui.Messages.front().Text);
  EXPECT_EQ(Field(TEditorField::Title).LineEdit()->text(), "<title fromweb>");
  EXPECT_EQ(Field(TEditorField::Artist).LineEdit()->text(), "<artist fromweb>");
  // The artist box is checked, so Save writes the found artists.
  EXPECT_TRUE(Field(TEditorField::Artist).CheckBox()->isChecked());
  EXPECT_EQ(View().SubItems(RowOf("a.flac"))[1], "Thief of Hearts");
  EXPECT_EQ(View().SubItems(RowOf("b.flac"))[2], "Imperiet") << "MusicBrainz names the artist, not AcoustID";
  Save();
  // Each call returns the tag per path, read by mutagen from the saved files.
  const auto titles = MutagenField({a, b}, "title");
  const auto artists = MutagenField({a, b}, "artist");
  const auto albums = MutagenField({a, b}, "album");
  EXPECT_EQ(titles.at(a), "Thief of Hearts");
  EXPECT_EQ(artists.at(a), "Dynamo Go");
  EXPECT_EQ(albums.at(a), "Folly, Vice & Madness");
  EXPECT_EQ(titles.at(b), "Fred") << "MusicBrainz's details of the recording";
  EXPECT_EQ(artists.at(b), "Imperiet");
  EXPECT_EQ(albums.at(b), "Fred");
}

// The fields hold several songs' values when the results come: the songs not found
// keep their own, and the one found shows its own number, which the service lacks.
TEST_F(WebSearchTrackGuiTest, SongsNotFoundKeepTheirValuesBesideTheOneFound) {
  // Three songs are looked up. The second lookup answer has no results, and only song 01 is
  // matched to the recording search's answer.
  Serve({Route("/v2/lookup", json::array({JsonFile("acoustid/results.json"),
                                          json{{"body", R"({"status": "ok", "results": []})"}}})),
         Route("/ws/2/recording/", XmlFile("musicbrainz/search-recording.xml"))});
  for (const char* track : {"1", "2", "3"}) {
    TSong tags;
    tags.Title = std::string("Песня ") + track;
    tags.Artist = "Dynamo Go";
    tags.Track = track;
    AddFlac(std::string("0") + track + ".flac", tags);
  }
  Start();
  SelectRows({RowOf("01.flac"), RowOf("02.flac"), RowOf("03.flac")});
  AcoustIDButton().click();
  // Exactly one message is reported for the search.
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(window->TagEditor().Editor().Field(TEditorField::Number).Text(), "<track fromweb>");
  const std::vector<std::vector<std::string>> rows = {
      {"1", "Thief of Hearts", "Dynamo Go", "Folly, Vice & Madness"},
      {"2", "Песня 2", "Dynamo Go", ""},
      {"3", "Песня 3", "Dynamo Go", ""},
  };
  for (int row = 0; row < 3; ++row) {
    // Rows are found by file name: row index 0 becomes "01.flac", and so on.
    const std::vector<TCompactText>& shown = View().Item(RowOf("0" + std::to_string(row + 1) + ".flac")).SubItems;
    // Compares the first four columns of each row, in the order of the expected rows above:
    // number, title, artist, album.
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 4), rows[static_cast<size_t>(row)]) << row;
  }
}

TEST_F(WebSearchTrackGuiTest, OneSongWithSeveralRecordingsIsChosenInTheWindow) {
  Serve({Route("/v2/lookup", json{{"body", kTwoRecordings}, {"headers", {{"Content-Type", "application/json"}}}}),
         Route("/ws/2/recording/", XmlFile("musicbrainz/SearchRecording.xml"))});
  AddFlac("a.flac", {});
  Start();
  SelectRows({RowOf("a.flac")});
  // One song with two recordings opens the choice window; the lambda runs inside its modal loop.
  WhenOpen<WebSearchTrackWindow>([&](WebSearchTrackWindow& choice) {
    EXPECT_EQ(choice.windowTitle(), "AcoustID");
    QTableView& list = *choice.Recordings();
    ASSERT_EQ(list.model()->rowCount(), 2);
    EXPECT_EQ(list.model()->headerData(0, Qt::Horizontal).toString(), "Название");
    EXPECT_EQ(list.model()->headerData(1, Qt::Horizontal).toString(), "Исполнитель");
    EXPECT_EQ(list.model()->index(0, 0).data().toString(), "Кукушка");
    EXPECT_EQ(list.model()->index(1, 1).data().toString(), "Imperiet");
    EXPECT_TRUE(progress.Unvisable()) << "the progress dialog is hidden under the window";
    // Clicking the second row chooses the Imperiet recording and closes the window.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualRect(list.model()->index(1, 0)).center());
  });
  AcoustIDButton().click();
  EXPECT_TRUE(ui.Messages.empty()) << (ui.Messages.empty() ? "" : ui.Messages.front().Text);
  // The chosen recording's id is then looked up on MusicBrainz, which supplies the number and date
  // checked below.
  EXPECT_EQ(server_->Log().back()["query"], "query=rid:rec-fred");
  EXPECT_EQ(Field(TEditorField::Title).LineEdit()->text(), "Fred");
  EXPECT_EQ(Field(TEditorField::Number).LineEdit()->text(), "A");
  EXPECT_EQ(Field(TEditorField::Year).LineEdit()->text(), "1984-12-01");
}

TEST_F(WebSearchTrackGuiTest, ACancelLeavesTheWindowUsableForTheNextSearch) {
  // The first lookup is held back for its delay, so the cancel lands while it waits. The second
  // call is answered with the real results.
  Serve({Route("/v2/lookup", json::array({json{{"delay", 20}, {"body", "{}"}}, JsonFile("acoustid/results.json")})),
         Route("/ws/2/recording/", XmlFile("musicbrainz/search-recording.xml"))});
  AddFlac("a.flac", {});
  Start();
  SelectRows({RowOf("a.flac")});
  SetProcessMessagesHook([&] {
    QCoreApplication::processEvents();
    // Cancels once the request has been logged and the progress is running. The Stop check keeps
    // it from cancelling again after the first time.
    if (!progress.Stop() && progress.Running() && !server_->Log().empty()) progress.Cancel();
  });
  AcoustIDButton().click();
  SetProcessMessagesHook({});
  EXPECT_FALSE(progress.Running());
  EXPECT_TRUE(ui.Messages.empty()) << "a cancel is no failure";
  // After the cancel the window is enabled again, and the title field stays empty.
  EXPECT_TRUE(window->isEnabled());
  EXPECT_EQ(Field(TEditorField::Title).LineEdit()->text(), "");
  // The same button searches again, and the server's second answer is taken.
  AcoustIDButton().click();
  EXPECT_EQ(Field(TEditorField::Title).LineEdit()->text(), "Thief of Hearts");
}

TEST_F(WebSearchTrackGuiTest, AServerThatClosesTheConnectionIsNamedInTheReport) {
  // The route closes the connection without answering.
  Serve({Route("/v2/lookup", json{{"close", true}})});
  AddFlac("a.flac", {});
  Start();
  SelectRows({RowOf("a.flac")});
  AcoustIDButton().click();
  ASSERT_EQ(ui.Messages.size(), 1u);
  // The report names the file and the service, with the connection error text.
  EXPECT_EQ(ui.Messages[0].Text, "a.flac - ошибка: AcoustID: Соединение разорвано сервером\r\n");
  // The button is enabled again after the failure.
  EXPECT_TRUE(AcoustIDButton().isEnabled());
}

}  // namespace
}  // namespace bd::test
