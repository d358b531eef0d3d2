// The album window from the tag editor's button, against a local MusicBrainz: the
// window comes up at once, the search fills it, a drop pairs another file with a
// track, "Готово" hands the tracks to the editor and "Сохранить" writes them.

#include "EditorWindowFixture.h"
#include "LocalServer.h"
#include "gui/WebSearchAlbum.h"
#include "model/SongFixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMimeData>
#include <QDropEvent>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace bd::test {
namespace {

using nlohmann::json;

// The release whose recordings the second route serves. The Go button's tooltip names it.
constexpr const char* kReleaseId = "e94757ff-2655-4690-b369-4012beba6114";

class WebSearchAlbumGuiTest : public TEditorWindowTest {
 protected:
  std::string AddMp3(const std::string& name) {
    TSong tags;
    tags.Title = name;
    tags.Album = "Affordable Pop Music";
    // Each file holds four MPEG frames under music/, tagged with its own name as title and the
    // album to be searched.
    const std::string path = dir.WriteFile("music/" + name, MpegFrames(4));
    EXPECT_TRUE(WriteSong(path, tags));
    return path;
  }
  // Runs `inside` on the album window once it is open, then closes it with "Готово".
  static void WhenOpen(const std::function<void(WebSearchAlbumWindow&)>& inside) {
    // The zero-delay shot runs inside the modal window's own loop. If the ASSERT fails, it ends
    // only this lambda, so inside is not run and nothing is clicked.
    QTimer::singleShot(0, [inside] {
      auto* window = qobject_cast<WebSearchAlbumWindow*>(QApplication::activeModalWidget());
      ASSERT_NE(window, nullptr);
      inside(*window);
      window->ApplyButton()->click();
    });
  }
  static QString Cell(const WebSearchAlbumWindow& window, int row, int column) {
    const QAbstractItemModel* rows = window.Rows()->model();
    // Reads the display text of one cell of the window's table.
    return rows->data(rows->index(row, column)).toString();
  }

  // Drags row `from` onto row `to` of the window's table, as the mouse does.
  static void Drop(WebSearchAlbumWindow& window, int from, int to) {
    QTableView& table = *window.Rows();
    // The dragged row is made current first, since the drop moves the current row along with its
    // data.
    table.setCurrentIndex(table.model()->index(from, 0));
    // The model's mimeData returns a new object; the unique_ptr frees it, since the events only
    // use it.
    std::unique_ptr<QMimeData> data(table.model()->mimeData({table.model()->index(from, 0)}));
    // The target is the centre of column 1 of the target row.
    const QPoint target = table.visualRect(table.model()->index(to, 1)).center();
    // A drop reaches only the widget that took the drag's entry.
    QDragEnterEvent enter(target, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table.viewport(), &enter);
    QDragMoveEvent move(target, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table.viewport(), &move);
    QDropEvent drop(target, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(table.viewport(), &drop);
  }

  TOnlineSettingsScope online_;
};

TEST_F(WebSearchAlbumGuiTest, TheFoundReleaseIsPairedWithTheFilesAndSaved) {
  TLocalServer server({Route("/ws/2/release/", XmlFile("musicbrainz/search-release.xml")),
                       Route(std::string("/ws/2/release/") + kReleaseId,
                             XmlFile("musicbrainz/fe29e7f0-eb46-44ba-9348-694166f47885-recordings.xml"))});
  ASSERT_TRUE(server.Running());
  online_.Set("MusicBrainz", server.Address());
  const std::string a = AddMp3("a.mp3");
  const std::string b = AddMp3("b.mp3");
  const std::string c = AddMp3("c.mp3");
  Start();
  SelectRows({RowOf("a.mp3"), RowOf("b.mp3"), RowOf("c.mp3")});
  // Queued as the answer to the first input the program asks for during the search.
  ui.Inputs.push_back("Affordable Pop Music");
  // The hook turns the event loop during the program's waits, so the window can appear and its
  // table can fill while the search runs.
  SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
  WhenOpen([&](WebSearchAlbumWindow& window) {
    // Up before any answer: the files are listed, the album list is still empty.
    EXPECT_EQ(window.AlbumList()->count(), 0);
    EXPECT_EQ(window.Rows()->model()->rowCount(), 3);
    EXPECT_EQ(Cell(window, 0, 0), "a.mp3");
    // Waits up to 20 seconds for the table to grow from the three file rows to 14.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Rows()->model()->rowCount() == 14; }, 20'000));
    EXPECT_EQ(window.windowTitle(), "Поиск по названию альбома");
    EXPECT_EQ(window.AlbumList()->currentText(), "Dynamo Go / Affordable Pop Music (2008-07-04)");
    EXPECT_TRUE(window.SourceButton(TAlbumSource::MusicBrainz)->isChecked());
    EXPECT_TRUE(window.GoButton()->isEnabled());
    EXPECT_EQ(window.GoButton()->toolTip().toStdString(),
              "Go to 127.0.0.1:" + std::to_string(server.Port()) + "/release/" + kReleaseId);
    EXPECT_EQ(Cell(window, 0, 2), "The Train");
    EXPECT_EQ(Cell(window, 3, 0), "");
    EXPECT_EQ(window.AlbumEdit()->text(), "Affordable Pop Music");
    // Dragging row 0 onto row 2 swaps the files: c.mp3 moves to row 0, a.mp3 to row 2, and the
    // current row follows to 2.
    Drop(window, 0, 2);
    EXPECT_EQ(Cell(window, 0, 0), "c.mp3");
    EXPECT_EQ(Cell(window, 2, 0), "a.mp3");
    EXPECT_EQ(window.Rows()->currentIndex().row(), 2);
    window.YearEdit()->setText("2008");
  });
  // The click opens the modal album window and returns only after WhenOpen's lambda has clicked
  // "Готово".
  ButtonIn(window->TagEditor(), "Поиск по названию альбома").click();
  SetProcessMessagesHook({});
  EXPECT_TRUE(ui.Messages.empty()) << (ui.Messages.empty() ? "" : ui.Messages.front().Text);

  EXPECT_EQ(Field(TEditorField::Title).LineEdit()->text(), "<title fromweb>");
  EXPECT_EQ(Field(TEditorField::Album).LineEdit()->text(), "Affordable Pop Music");
  // After the swap, a.mp3 is paired with row 2's track and c.mp3 with row 0's; b.mp3 stays on row
  // 1.
  EXPECT_EQ(View().SubItems(RowOf("a.mp3"))[1], "J.O.S. Days");
  EXPECT_EQ(View().SubItems(RowOf("c.mp3"))[1], "The Train");
  Save();
  EXPECT_EQ(ReadBack(a).Title, "J.O.S. Days");
  // a.mp3 sits on row 2, so it gets track number 3.
  EXPECT_EQ(ReadBack(a).Track, "3");
  EXPECT_EQ(ReadBack(b).Title, "Adieu Sweet Bahnhof");
  EXPECT_EQ(ReadBack(c).Title, "The Train");
  EXPECT_EQ(ReadBack(c).Year, "2008");
  EXPECT_EQ(ReadBack(c).Album, "Affordable Pop Music");
}

TEST_F(WebSearchAlbumGuiTest, TheFreeDBButtonTakesTheFirstMatchWithoutAWindow) {
  // The CDDB record is its 210 header line, the fixture's text and a closing "." line, each ending
  // in CRLF.
  const std::string record = "210 misc c00ccd0d CD database entry follows (until terminating `.')\r\n" +
                             ReadWholeFile(OnlineFixture("cddb/c00ccd0d.txt")) + ".\r\n";
  // The array gives the route's answers in turn: first the query's match line, then the record.
  // This is why two requests are logged below.
  TLocalServer server({Route("/~cddb/cddb.cgi", json::array({json{{"body", "200 misc c00ccd0d Adele / 21\r\n"}},
                                                             json{{"body", record}}}))});
  ASSERT_TRUE(server.Running());
  online_.Set("FreeDB", server.Address());
  online_.Set("CDDBEmail", "me@example.org");
  const std::string a = AddMp3("a.mp3");
  AddMp3("b.mp3");
  Start();
  SelectRows({RowOf("a.mp3"), RowOf("b.mp3")});
  bool windowShown = false;
  // If an album window does open, it is noted and rejected, so the click can still return.
  QTimer::singleShot(0, [&windowShown] {
    if (auto* album = qobject_cast<WebSearchAlbumWindow*>(QApplication::activeModalWidget())) {
      windowShown = true;
      album->reject();
    }
  });
  ButtonIn<QToolButton>(window->TagEditor(), "FreeDB").click();
  // Runs the pending shot after the click has returned. If no modal window came up, nothing is
  // noted.
  QCoreApplication::processEvents();
  EXPECT_FALSE(windowShown) << "the first match is taken without the window";
  EXPECT_TRUE(ui.Messages.empty()) << (ui.Messages.empty() ? "" : ui.Messages.front().Text);
  EXPECT_EQ(server.Log().size(), 2u);
  EXPECT_EQ(Field(TEditorField::Title).LineEdit()->text(), "<title fromweb>");
  EXPECT_EQ(Field(TEditorField::Artist).LineEdit()->text(), "Adele");
  // b.mp3 gets its own track title from the same record.
  EXPECT_EQ(View().SubItems(RowOf("b.mp3"))[1], "Rumour Has It");
  Save();
  EXPECT_EQ(ReadBack(a).Title, "Rolling In The Deep");
  EXPECT_EQ(ReadBack(a).Album, "21");
}

}  // namespace
}  // namespace bd::test
