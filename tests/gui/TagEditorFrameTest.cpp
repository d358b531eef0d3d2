// The manual tag editor through its widgets: what the fields show for the songs
// selected, the preview in the rows while typing, and what "Сохранить" writes.

#include "EditorWindowFixture.h"
#include "LocalServer.h"
#include "gui/GenreWindow.h"
#include "gui/TrackNumberWindow.h"
#include "model/CoverImage.h"
#include "model/SongFixtures.h"
#include "operations/Genres.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace bd::test {
namespace {

// Indexes into a row's sub-items as SubItem reads them: the track is first, the title second.
constexpr int kTrackColumn = 0;
constexpr int kTitleColumn = 1;

// Every song built here has the same artist, so a test can check a field on which the selection
// agrees.
TSong Tags(std::string title, std::string track = "") {
  TSong song;
  song.Title = std::move(title);
  song.Artist = "Кино";
  song.Track = std::move(track);
  return song;
}

class TagEditorGuiTest : public TEditorWindowTest {
 protected:
  std::string AddMp3(const std::string& name, const TSong& tags) {
    // A failed tag write is reported with its reason, but the path is still returned so the test
    // goes on.
    const std::string path = dir.WriteFile("music/" + name, MpegFrames(4));
    const TWriteResult written = WriteSong(path, tags);
    EXPECT_TRUE(written) << written.Reason();
    return path;
  }

  // at() throws for a column past the row's sub-items instead of reading past them.
  std::string SubItem(int row, int column) { return View().SubItems(row).at(static_cast<size_t>(column)); }

  // Runs `inside` on the modal window of type W once it is open.
  template <typename W>
  static void WhenOpen(std::function<void(W&)> inside) {
    // The click that opens a modal window only returns once that window closes. So WhenOpen is
    // called first and queues the callback on a zero timer; it runs inside the window's own event
    // loop, finds the window as the active modal widget, and must close it. A failed ASSERT there
    // only leaves the lambda.
    QTimer::singleShot(0, [inside] {
      W* modal = qobject_cast<W*>(QApplication::activeModalWidget());
      ASSERT_NE(modal, nullptr);
      inside(*modal);
    });
  }
};

TEST_F(TagEditorGuiTest, SongsThatDisagreeShowTheTokenAndTheirValuesUntilOneIsChosen) {
  const std::string a = AddMp3("a.mp3", Tags("A", "1"));
  const std::string b = AddMp3("b.mp3", Tags("B", "2"));
  Start();
  SelectRows({RowOf("a.mp3"), RowOf("b.mp3")});

  // The titles "A" and "B" differ, so the field shows a combo with the "<title>" token and each
  // song's value as an item, not a line edit.
  CheckEdit& title = Field(TEditorField::Title);
  ASSERT_TRUE(title.ComboBox()->isVisible());
  EXPECT_FALSE(title.LineEdit()->isVisible());
  EXPECT_EQ(title.ComboBox()->currentText(), "<title>");
  ASSERT_EQ(title.ComboBox()->count(), 2);
  EXPECT_EQ(title.ComboBox()->itemText(0), "A");
  EXPECT_EQ(title.ComboBox()->itemText(1), "B");
  EXPECT_FALSE(title.ComboBox()->isEnabled()) << "not ticked: not written";
  EXPECT_EQ(Field(TEditorField::Artist).LineEdit()->text(), "Кино") << "they agree";

  // Ticking enables the combo. Choosing item 0 shows "A" in row b at once, but the file keeps "B"
  // until Save.
  title.CheckBox()->click();
  EXPECT_TRUE(title.ComboBox()->isEnabled());
  title.ComboBox()->setCurrentIndex(0);
  EXPECT_EQ(SubItem(RowOf("b.mp3"), kTitleColumn), "A") << "the preview";
  EXPECT_EQ(ReadBack(b).Title, "B") << "nothing written yet";
  Save();
  EXPECT_EQ(ReadBack(a).Title, "A");
  EXPECT_EQ(ReadBack(b).Title, "A");
  // The track field was never ticked, so b keeps its own "2".
  EXPECT_EQ(ReadBack(b).Track, "2") << "an unticked field is not written";
}

TEST_F(TagEditorGuiTest, ATrackMaskTypedIntoNumberPreviewsAndSavesPaddedNumbers) {
  const std::string song = AddMp3("song.mp3", Tags("Звезда", "7"));
  Start();
  const int row = RowOf("song.mp3");
  SelectRows({row});
  // With a single song every field is on without a tick.
  QLineEdit* number = Field(TEditorField::Number).LineEdit();
  ASSERT_TRUE(number->isEnabled()) << "one song: every field is written";
  // "<track 2d>" pads the song's own track 7 to two digits: "07", in the row at once and in the
  // file after Save; the title stays as it was.
  Type(number, "<track 2d>");
  EXPECT_EQ(number->text(), "<track 2d>");
  EXPECT_EQ(number->cursorPosition(), number->text().size()) << "the cursor stayed where the typing was";
  EXPECT_EQ(SubItem(row, kTrackColumn), "07");
  Save();
  EXPECT_EQ(ReadBack(song).Track, "07");
  EXPECT_EQ(ReadBack(song).Title, "Звезда");
}

TEST_F(TagEditorGuiTest, NumberingThreeSongsPreviewsAndSavesThemInListOrder) {
  const std::vector<std::string> paths = {AddMp3("1.mp3", Tags("x", "9")), AddMp3("2.mp3", Tags("y", "3")),
                                          AddMp3("3.mp3", Tags("z", ""))};
  Start();
  SelectRows({0, 1, 2});
  CheckEdit& number = Field(TEditorField::Number);
  number.CheckBox()->click();
  // "<num 2d>" numbers the selected songs by list position from 1, padded to two digits. It gives
  // 01, 02 and 03 whatever their old tracks (9, 3 and none) were.
  Type(number.ComboBox()->lineEdit(), "<num 2d>");
  for (int row = 0; row < 3; ++row) EXPECT_EQ(SubItem(row, kTrackColumn), "0" + std::to_string(row + 1));
  Save();
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(ReadBack(paths[i]).Track, "0" + std::to_string(i + 1));
}

TEST_F(TagEditorGuiTest, TheNumberingWindowBuildsTheMaskAndOnlyDoneKeepsIt) {
  AddMp3("1.mp3", Tags("x", "9"));
  AddMp3("2.mp3", Tags("y", "3"));
  AddMp3("3.mp3", Tags("z", "4"));
  Start();
  SelectRows({0, 1, 2});
  CheckEdit& number = Field(TEditorField::Number);

  WhenOpen<TrackNumberWindow>([](TrackNumberWindow& numbering) {
    EXPECT_EQ(numbering.windowTitle(), "Номер трека");
    // A width is changed before rejecting, so the check below shows a dropped window leaves both
    // the mask and the preview ("9") as they were.
    numbering.WidthButton(3)->click();
    numbering.reject();  // the window's close button
  });
  // Clicking the field's label opens the numbering window.
  QTest::mouseClick(number.Label(), Qt::LeftButton);
  EXPECT_EQ(number.ComboBox()->currentText(), "<track>") << "closing puts the old text back";
  EXPECT_EQ(SubItem(0, kTrackColumn), "9");

  WhenOpen<TrackNumberWindow>([](TrackNumberWindow& numbering) {
    numbering.WidthButton(2)->click();
    // With width 2 and start 5 ticked, the three rows get 05, 06 and 07, and Done ticks the field
    // so the numbering is written.
    numbering.StartBox()->setValue(5);
    numbering.StartCheckBox()->click();
    numbering.DoneButton()->click();
  });
  QTest::mouseClick(number.Label(), Qt::LeftButton);
  EXPECT_TRUE(number.CheckBox()->isChecked()) << "the numbering is to be written";
  EXPECT_EQ(SubItem(0, kTrackColumn), "05");
  EXPECT_EQ(SubItem(2, kTrackColumn), "07");
}

TEST_F(TagEditorGuiTest, ACommentIsWrittenLiterallyAndATitleAsAMask) {
  const std::string song = AddMp3("song.mp3", Tags("Кукушка", "1"));
  Start();
  SelectRows({RowOf("song.mp3")});
  // The comment memo takes "<title>" as plain text, while the title line expands it. With title
  // Кукушка and artist Кино, "<title> (<artist>)" is saved as "Кукушка (Кино)".
  TypeInto(Field(TEditorField::Comment).Memo(), "<title>");
  Type(Field(TEditorField::Title).LineEdit(), "<title> (<artist>)");
  Save();
  const TSong saved = ReadBack(song);
  EXPECT_EQ(saved.Comment, "<title>");
  EXPECT_EQ(saved.Title, "Кукушка (Кино)");
}

TEST_F(TagEditorGuiTest, ACoverLoadedOnTheCoverPageGoesToEverySelectedSongAndCanBeDeleted) {
  const std::string a = AddMp3("a.mp3", Tags("A"));
  const std::string b = AddMp3("b.mp3", Tags("B"));
  const std::string picture = dir.WriteFile("cover.jpg", Jpeg(4, 3));
  Start();
  SelectRows({RowOf("a.mp3"), RowOf("b.mp3")});
  ShowEditorPage(TEditorPage::Cover);
  TagEditorFrame& frame = window->TagEditor();
  ASSERT_TRUE(frame.CoverPage()->isVisible());
  EXPECT_EQ(frame.CoverCaption()->text(), "Нет обложки");

  // The scripted file dialog answers with the picture, and the caption then gives its size, 4x3.
  ui.FileChoices.push_back({picture});
  ButtonIn<QToolButton>(*frame.CoverPage(), "Загрузить из файла").click();
  EXPECT_EQ(frame.CoverCaption()->text(), "Обложка 4x3");
  EXPECT_TRUE(frame.CoverCheckBox()->isVisible());
  EXPECT_TRUE(frame.CoverCheckBox()->isChecked()) << "a loaded cover is to be written";
  EXPECT_FALSE(frame.CoverPreview()->pixmap().isNull());
  EXPECT_TRUE(window->ActionButton()->isEnabled());
  Save();
  // Both selected songs get the very bytes of the file.
  for (const std::string& song : {a, b}) {
    TCoverImage cover;
    EXPECT_TRUE(LoadCover(song, cover)) << song;
    EXPECT_EQ(cover.Bytes(), ReadWholeFile(picture)) << song;
  }

  // Selecting b alone reads the cover back from b's file, still 4x3.
  SelectRows({RowOf("b.mp3")});
  ShowEditorPage(TEditorPage::Cover);
  EXPECT_EQ(frame.CoverCaption()->text(), "Обложка 4x3");
  // The cover is removed only from the songs selected now, so after Save a still has its cover and
  // b has none.
  ButtonIn<QPushButton>(*frame.CoverPage(), "Удалить").click();
  EXPECT_EQ(frame.CoverCaption()->text(), "Нет обложки");
  EXPECT_TRUE(frame.CoverPreview()->pixmap().isNull());
  Save();
  TCoverImage cover;
  EXPECT_FALSE(LoadCover(b, cover));
  EXPECT_TRUE(LoadCover(a, cover)) << "only the selected song lost its cover";
}

TEST_F(TagEditorGuiTest, AJpegDroppedOnTheCoverPageIsTakenAndOpensFullSize) {
  AddMp3("song.mp3", Tags("Song"));
  const std::string picture = dir.WriteFile("drop/cover.jpeg", Jpeg(200, 180));
  const std::string text = dir.WriteFile("drop/notes.txt", "not a picture");
  Start();
  SelectRows({RowOf("song.mp3")});
  ShowEditorPage(TEditorPage::Cover);
  TagEditorFrame& frame = window->TagEditor();
  // Sends a drag-enter and then a drop with the file's URL. The enter is accepted for the text
  // file too, so the file type is only checked on the drop.
  const auto drop = [&](const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame.CoverPage(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(frame.CoverPage(), &dropped);
  };

  drop(text);
  EXPECT_EQ(frame.CoverCaption()->text(), "Нет обложки") << "only a .jpg or .jpeg file is a cover";
  drop(picture);
  EXPECT_EQ(frame.CoverCaption()->text(), "Обложка 200x180");
  // Button 2 of the manual strip gains " *" once the page holds an unsaved cover.
  EXPECT_EQ(window->Strip(TModeStrip::Manual)->button(2)->text(), "Обложка *");
  // The preview is scaled to fit its label; the full size shows only in the window opened by a
  // click.
  EXPECT_LE(frame.CoverPreview()->pixmap().width(), frame.CoverPreview()->width()) << "made to fit";

  QTest::mouseClick(frame.CoverPreview(), Qt::LeftButton);
  QLabel* fullSize = nullptr;
  // The full-size view is found as a visible top-level QLabel; if there are several, the last one
  // found wins.
  for (QWidget* shown : QApplication::topLevelWidgets())
    if (auto* label = qobject_cast<QLabel*>(shown); label && label->isVisible()) fullSize = label;
  ASSERT_NE(fullSize, nullptr);
  EXPECT_EQ(fullSize->pixmap().size(), QSize(200, 180));
  // Closing it leaves no top-level label behind.
  fullSize->close();
}

TEST_F(TagEditorGuiTest, AnUntickedCoverOfSeveralSongsIsShownInGrey) {
  // A plain red 8x8 JPEG made in memory, so the grey check below has a known colour to compare.
  QImage red(8, 8, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray jpeg;
  {
    QBuffer buffer(&jpeg);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(red.save(&buffer, "JPG"));
  }
  TCoverImage cover;
  ASSERT_TRUE(cover.LoadFromBytes(jpeg.toStdString()));
  const std::string a = AddMp3("a.mp3", Tags("A"));
  AddMp3("b.mp3", Tags("B"));
  ASSERT_TRUE(SetCover(a, cover));
  Start();
  // Reads the centre pixel of the preview as shown.
  const auto centre = [this] {
    const QImage shown = window->TagEditor().CoverPreview()->pixmap().toImage();
    return shown.pixelColor(shown.width() / 2, shown.height() / 2);
  };

  SelectRows({RowOf("a.mp3"), RowOf("b.mp3")});
  ShowEditorPage(TEditorPage::Cover);
  QCheckBox* write = window->TagEditor().CoverCheckBox();
  ASSERT_TRUE(write->isVisible());
  // Only a has the cover, so the two songs disagree and the box starts unticked.
  EXPECT_FALSE(write->isChecked());
  EXPECT_EQ(centre().red(), centre().green()) << "grey: not the cover to be written";
  write->click();
  EXPECT_GT(centre().red(), centre().green() + 100) << "ticked: in colour";
}

TEST_F(TagEditorGuiTest, ANewGenreJoinsTheUserGenresAfterSaving) {
  // Saving of genres is on and the user list starts empty, so the typed genre is the only one
  // added.
  SetGenreSave(true);
  SetUserGenres({});
  const std::string song = AddMp3("song.mp3", Tags("Song"));
  Start();
  SelectRows({RowOf("song.mp3")});
  QComboBox* genre = Field(TEditorField::Genre).ComboBox();
  EXPECT_GE(genre->findText("Rock"), 0) << "the standard genres are offered";
  // A genre that is not among the standard ones is written to the song and, after Save, joins the
  // user genres and the combo.
  Type(genre->lineEdit(), "Сибирский панк");
  Save();
  EXPECT_EQ(ReadBack(song).Genre, "Сибирский панк");
  EXPECT_EQ(UserGenres(), std::vector<std::string>{"Сибирский панк"});
  EXPECT_GE(genre->findText("Сибирский панк"), 0);
}

TEST_F(TagEditorGuiTest, TheGenreLabelEditsTheUserGenres) {
  SetGenreSave(true);
  SetUserGenres({"Old"});
  AddMp3("song.mp3", Tags("Song"));
  Start();
  SelectRows({RowOf("song.mp3")});
  // The window opens on the stored list and tick. Its memo is then replaced by two names, a blank
  // line and a line of spaces.
  WhenOpen<GenreWindow>([](GenreWindow& genres) {
    EXPECT_EQ(genres.windowTitle(), "Свои жанры");
    EXPECT_EQ(genres.Memo()->toPlainText(), "Old");
    EXPECT_TRUE(genres.GenreSaveCheckBox()->isChecked());
    genres.Memo()->setPlainText("Шансон-2\n\n  \nАнтифолк");
    genres.GenreSaveCheckBox()->click();
    // Closing the window applies the memo and the tick.
    genres.close();
  });
  QTest::mouseClick(Field(TEditorField::Genre).Label(), Qt::LeftButton);
  // The blank and whitespace-only lines are dropped, and the result is sorted: Антифолк comes
  // before Шансон-2. Old is gone because the memo replaced it.
  EXPECT_EQ(UserGenres(), (std::vector<std::string>{"Антифолк", "Шансон-2"}));
  EXPECT_FALSE(GenreSave());
  QComboBox* genre = Field(TEditorField::Genre).ComboBox();
  EXPECT_GE(genre->findText("Шансон-2"), 0);
  EXPECT_EQ(genre->findText("Old"), -1);
  // Turned back on so this test does not leave the setting off.
  SetGenreSave(true);
}

// The look-ups need their settings; without them they say which, and search nothing.
TEST_F(TagEditorGuiTest, OnlineLookUpsWithoutTheirSettingsSaySo) {
  // The AcoustID client key is set empty, so the look-up has to stop before any search.
  TOnlineSettingsScope online;
  online.Set("AcoustIDClientKey", "");
  AddMp3("song.mp3", Tags("Song"));
  Start();
  SelectRows({RowOf("song.mp3")});
  ButtonIn(window->TagEditor(), "Поиск по аудио отпечатку").click();
  // A single error message names the missing key, and the fields and the modified flag stay as
  // they were.
  ASSERT_EQ(ui.Messages.size(), size_t{1});
  EXPECT_NE(ui.Messages[0].Text.find("AcoustIDClientKey"), std::string::npos) << ui.Messages[0].Text;
  EXPECT_EQ(ui.Messages[0].Kind, TMessageKind::Error);
  EXPECT_EQ(Field(TEditorField::Title).LineEdit()->text(), "Song");
  EXPECT_FALSE(window->TagEditor().Editor().Modified());
}

}  // namespace
}  // namespace bd::test
