// The frame "Имя файла в тег" through its widgets: a mask typed or built with the
// token buttons previews its fields in the rows, the tables and case change them,
// "Импорт" takes the lines of a text file, and the masks saved in one entry are
// offered by all.

#include "gui/TagGeneratorFrame.h"

#include "app/ReplaceTextWindow.h"
#include "app/SongListFixture.h"
#include "base/BrevantDurovaConfig.h"
#include "gui/MaskFileFrame.h"
#include "gui/ReplaceTextFrame.h"
#include "gui/ReplaceTextWindow.h"
#include "operations/ReplaceText.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDesktopServices>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>

#include <filesystem>
#include <fstream>

namespace bd::test {
namespace {

// Each page must fit the lower band less its bar: 200 − 30 = 170 pixels high.
constexpr int kLowerBandHeight = 200;
constexpr int kBandBarHeight = 30;

using Fields = std::vector<std::string>;  // track, title, artist, album, year, genre

// Only the title and artist are set; the masks below fill the other fields from the file name.
TSong Tags(std::string title) {
  TSong song;
  song.Title = std::move(title);
  song.Artist = "Кино";
  return song;
}

class TagGeneratorGuiTest : public TSongListTest {
 protected:
  TagGeneratorGuiTest() {
    // Erasing "Main" removes masks saved by earlier runs, which every entry's list would offer.
    // The replace tables are emptied before and after each test.
    Settings().EraseSection("Main");
    ReplaceTables().LoadFromText("");
  }
  ~TagGeneratorGuiTest() override { ReplaceTables().LoadFromText(""); }

  // The frame shown, reading the list as the window does on a selection.
  TagGeneratorFrame& Show() {
    // Each call builds a new frame, which replaces the previous one.
    frame = std::make_unique<TagGeneratorFrame>(generator);
    frame->show();
    generator.ReadFiles(view, songs);
    return *frame;
  }

  QLineEdit* MaskLine(TfrTagGenerator::TMaskEntry entry) { return frame->MaskEntry(entry).ComboBox()->lineEdit(); }

  // Replaces the mask by typing it, key by key, as the user does.
  void TypeMask(TfrTagGenerator::TMaskEntry entry, const QString& mask) {
    // selectAll lets the first key replace the old mask. Each character is sent as its own key
    // event with its text, so the line edit handles it as typing and every change is previewed.
    QLineEdit* line = MaskLine(entry);
    line->setFocus();
    line->selectAll();
    for (const QChar character : mask)
      QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, QString(character), Qt::NoModifier);
  }

  template <typename Button = QAbstractButton>
  static Button& ButtonIn(QWidget& parent, const QString& caption) {
    // Only buttons visible within parent count, so a button with the same caption on a hidden page
    // is skipped. A miss is recorded and then thrown, since no reference can be returned.
    for (Button* button : parent.findChildren<Button*>())
      if (button->text() == caption && button->isVisibleTo(&parent)) return *button;
    ADD_FAILURE() << caption.toStdString() << " not found";
    throw std::runtime_error("no button");
  }

  Fields Shown(int row) const {
    const TSubItems shown = view.SubItems(row);
    return {shown.begin(), shown.end()};
  }

  TSong ReadBack(int row) {
    // Reads the song's file from disk, apart from what the row shows.
    TSong song;
    EXPECT_TRUE(ReadSong(songs[static_cast<size_t>(row)].FileName, song));
    return song;
  }

  TfrTagGenerator generator;
  std::unique_ptr<TagGeneratorFrame> frame;
};

TEST_F(TagGeneratorGuiTest, ATypedMaskPreviewsTheFieldsOfTheSelectedRowsAndSaveWritesThem) {
  TScriptedProgress progress;
  const int first = AddMp3("03 - Группа крови.mp3", Tags("Old"));
  const int second = AddMp3("04 - Звезда по имени Солнце.mp3", Tags("Old"));
  // The third argument false leaves this row unselected.
  const int unselected = AddMp3("05 - Кукушка.mp3", Tags("Old"), false);
  Show();

  // "03 - Группа крови.mp3" under "<track> - <title>" gives track 03 and title Группа крови
  // without the extension; the artist keeps the tag's Кино because the mask does not name it.
  TypeMask(TfrTagGenerator::frMaskFile1, "<track> - <title>");
  EXPECT_EQ(generator.Mask(TfrTagGenerator::frMaskFile1), "<track> - <title>");
  EXPECT_EQ(Shown(first), (Fields{"03", "Группа крови", "Кино", "", "", ""}));
  EXPECT_EQ(Shown(second), (Fields{"04", "Звезда по имени Солнце", "Кино", "", "", ""}));
  EXPECT_EQ(Shown(unselected)[1], "Old");

  // Moving the text to <artist> gives the title back its tag value, Old.
  TypeMask(TfrTagGenerator::frMaskFile1, "<track> - <artist>");
  EXPECT_EQ(Shown(first), (Fields{"03", "Old", "Группа крови", "", "", ""})) << "each key shows at once";
  EXPECT_EQ(ReadBack(first).Title, "Old") << "nothing written before saving";

  TypeMask(TfrTagGenerator::frMaskFile1, "<track> - <title>");
  // SaveFiles must return an empty result; the tags then written match the preview, and the
  // unselected song keeps its title.
  ASSERT_TRUE(generator.SaveFiles(view, songs).Empty());
  for (const int row : {first, second}) {
    const TSong written = ReadBack(row);
    EXPECT_EQ(written.Track, Shown(row)[0]);
    EXPECT_EQ(written.Title, Shown(row)[1]);
    EXPECT_EQ(written.Artist, "Кино");
  }
  EXPECT_EQ(ReadBack(unselected).Title, "Old");
}

TEST_F(TagGeneratorGuiTest, TokenButtonsWriteAtTheCaretInPlaceOfTheSelection) {
  AddMp3("07 - Intro.mp3");
  Show();
  MaskFileFrame& entry = frame->MaskEntry(TfrTagGenerator::frMaskFile1);
  QLineEdit* line = MaskLine(TfrTagGenerator::frMaskFile1);

  // The first token goes into an empty line; TypeMask then replaces it all, and the next token
  // lands at the caret at the end.
  ButtonIn(entry, "<track>").click();
  TypeMask(TfrTagGenerator::frMaskFile1, "<track> - ");
  ButtonIn(entry, "<title>").click();
  EXPECT_EQ(line->text(), "<track> - <title>");
  EXPECT_EQ(line->cursorPosition(), line->text().size());
  EXPECT_EQ(Shown(0)[1], "Intro");

  // The seven characters from position 10 are replaced, so "Intro" moves to column 3, the album.
  line->setSelection(10, 7);  // "<title>"
  ButtonIn(entry, "<album>").click();
  EXPECT_EQ(line->text(), "<track> - <album>");
  EXPECT_EQ(Shown(0)[3], "Intro");

  // Characters, not bytes: a Cyrillic text before the caret.
  TypeMask(TfrTagGenerator::frMaskFile1, "Трек  - <title>");
  // "Трек  - <title>" has two spaces, and caret 5 is between them: four letters and a space.
  // Inserting the six characters of "<year>" leaves the caret at 11.
  line->setCursorPosition(5);
  ButtonIn(entry, "<year>").click();
  EXPECT_EQ(line->text(), "Трек <year> - <title>");
  EXPECT_EQ(line->cursorPosition(), 11);
  // A character outside the BMP is two units to Qt.
  line->setText(QStringLiteral("🎵 - "));
  // The emoji is two UTF-16 units, so caret 2 is just after it; "<title>" adds 7, for a caret at
  // 9, and the stored mask keeps the token in that place.
  line->setCursorPosition(2);
  ButtonIn(entry, "<title>").click();
  EXPECT_EQ(generator.Mask(TfrTagGenerator::frMaskFile1), "🎵<title> - ");
  EXPECT_EQ(line->cursorPosition(), 9);
}

TEST_F(TagGeneratorGuiTest, TheCaseChoiceAndACheckedTableChangeTheParsedFields) {
  // The table named Кино turns Группа into Банда. UpdateReplaceText comes before the frame is
  // built, so its list starts with that table.
  ReplaceTables().WriteString("Кино", "Группа", "Банда");
  generator.RegRep().UpdateReplaceText();
  AddMp3("03 - Группа крови.mp3", Tags("Old"));
  Show();
  TypeMask(TfrTagGenerator::frMaskFile1, "<track> - <title>");
  ReplaceTextFrame& regRep = frame->RegRep();

  ASSERT_EQ(regRep.Tables()->count(), 1);
  EXPECT_EQ(regRep.Tables()->item(0)->text(), "Кино");
  EXPECT_EQ(regRep.CaseButtons()->checkedId(), 0) << "КАк еСть";
  regRep.Tables()->item(0)->setCheckState(Qt::Checked);
  // Ticking the table applies it to the parsed fields at once: "Группа крови" becomes "Банда
  // крови".
  EXPECT_EQ(Shown(0)[1], "Банда крови");

  ButtonIn(regRep, "ВЕРХНИЙ РЕГИСТР").click();
  // Upper case touches only the fields named in the mask, so the artist Кино stays as it was.
  EXPECT_EQ(Shown(0), (Fields{"03", "БАНДА КРОВИ", "Кино", "", "", ""})) << "only the fields of the mask";
  ButtonIn(regRep, "Снять выделение со всех ").click();
  EXPECT_EQ(regRep.Tables()->item(0)->checkState(), Qt::Unchecked);
  // Unticking every table undoes the replacement, but the upper case stays.
  EXPECT_EQ(Shown(0)[1], "ГРУППА КРОВИ");

  // A table added in the editor joins the list at once.
  ui.Inputs.push_back("Апостроф");
  TfReplaceText editor;
  editor.AddTable();
  ASSERT_EQ(regRep.Tables()->count(), 2);
  EXPECT_EQ(regRep.Tables()->item(0)->text(), "Апостроф");
}

TEST_F(TagGeneratorGuiTest, TheEditorOpensOnTheTableChosenAndItsPairsApplyOnceItCloses) {
  // A line in brackets names a table and the lines under it are its pairs, so Кино is row 1 and
  // Апостроф, with no pairs, is row 0.
  ReplaceTables().LoadFromText("[Апостроф]\n[Кино]\nГруппа=Банда\n");
  generator.RegRep().UpdateReplaceText();
  AddMp3("03 - Группа крови.mp3");
  Show();
  TypeMask(TfrTagGenerator::frMaskFile1, "<track> - <title>");
  ReplaceTextFrame& regRep = frame->RegRep();
  regRep.Tables()->item(1)->setCheckState(Qt::Checked);
  regRep.Tables()->setCurrentRow(1);
  EXPECT_EQ(Shown(0)[1], "Банда крови");

  int selectedInEditor = -1;
  // Queued before the click as in WhenOpen. The pair is changed while the editor is open, and
  // reject still applies it once the editor closes.
  QTimer::singleShot(0, [&] {
    auto* editor = qobject_cast<ReplaceTextWindow*>(QApplication::activeModalWidget());
    ASSERT_NE(editor, nullptr);
    selectedInEditor = editor->Tables()->currentRow();
    ReplaceTables().WriteString("Кино", "Группа", "Стая");  // a pair changed there
    editor->reject();
  });
  ButtonIn(regRep, "Редактор").click();
  EXPECT_EQ(selectedInEditor, 1);
  EXPECT_EQ(Shown(0)[1], "Стая крови");
  EXPECT_EQ(regRep.Tables()->item(1)->checkState(), Qt::Checked) << "the checks stay";
}

TEST_F(TagGeneratorGuiTest, ImportTakesTheLinesOfATextFileAndReadsThemAgainWhenEdited) {
  const int first = AddMp3("a.mp3");
  const int second = AddMp3("b.mp3");
  Show();
  EXPECT_FALSE(frame->EditTextFileButton()->isEnabled()) << "no file yet";

  // The import page hides the file-name entry, so the mask goes into entry 2.
  frame->ShowPage(TfrTagGenerator::lrImport);
  EXPECT_EQ(generator.Layer(), TfrTagGenerator::lrImport);
  ASSERT_TRUE(frame->OpenTextFileButton()->isVisible());
  EXPECT_FALSE(MaskLine(TfrTagGenerator::frMaskFile1)->isVisible());
  TypeMask(TfrTagGenerator::frMaskFile2, "<track> - <title>");

  const std::string lines = dir.WriteFile("album.txt", "1 - Спокойная ночь\n2 - Муравейник\n");
  ui.FileChoices.push_back({lines});
  frame->OpenTextFileButton()->click();
  EXPECT_EQ(view.Columns()[0], "Текстовый файл album.txt");
  EXPECT_EQ(view.Caption(first), "1 - Спокойная ночь");
  EXPECT_EQ(Shown(first)[1], "Спокойная ночь");
  EXPECT_EQ(Shown(second)[1], "Муравейник");
  ASSERT_TRUE(frame->EditTextFileButton()->isEnabled());

  // The user's editor, here a text browser, opens the file; saving it there is seen.
  QTextBrowser editor;
  // The "file" URL handler is sent to the browser's setSource, so the edit button opens the file
  // there and no outside program starts.
  QDesktopServices::setUrlHandler("file", &editor, "setSource");
  frame->EditTextFileButton()->click();
  QDesktopServices::unsetUrlHandler("file");
  EXPECT_EQ(editor.source(), QUrl::fromLocalFile(QString::fromStdString(lines)));
  // Saved as editors often do, by a new file put in its place; then written over.
  std::filesystem::rename(dir.WriteFile("album.txt~", "1 - Кукушка\n"), lines);
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(first)[1] == "Кукушка"; }));
  std::ofstream(lines, std::ios::trunc) << "1 - Пачка сигарет\n2 - Муравейник\n";
  EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(first)[1] == "Пачка сигарет"; }));
  EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(TagGeneratorGuiTest, ThePageFollowsTheSourceAndAnIPodHasNoFileNames) {
  TSong tags = Tags("Время есть, а денег нет");
  tags.Track = "2";
  AddMp3("x.mp3", tags);
  Show();
  int changes = 0;
  // Counts stateChanged to show that changing the page emits it.
  QObject::connect(frame.get(), &TagGeneratorFrame::stateChanged, [&] { ++changes; });
  auto* pages = frame->findChild<QStackedWidget*>();

  frame->ShowPage(TfrTagGenerator::lrTags);
  EXPECT_EQ(pages->currentIndex(), TfrTagGenerator::lrTags);
  EXPECT_GT(changes, 0);
  QStringList labels;
  for (const QLabel* label : pages->currentWidget()->findChildren<QLabel*>()) labels << label->text();
  EXPECT_EQ(labels, (QStringList{"Создаем строку из тегов", "Маска строки"}));
  // Mask 3 builds a line from the tags, "02: Время есть, а денег нет". Mask 4 parses that line, so
  // the text before ", " becomes the artist and the rest the title.
  TypeMask(TfrTagGenerator::frMaskFile3, "<track 2d>: <title>");
  TypeMask(TfrTagGenerator::frMaskFile4, "<track>: <artist>, <title>");
  EXPECT_EQ(view.Columns()[0], "Строка из тега");
  EXPECT_EQ(view.Caption(0), "02: Время есть, а денег нет");
  EXPECT_EQ(Shown(0), (Fields{"02", "а денег нет", "Время есть", "", "", ""}));

  // In iPod mode there are two buttons; button 1 now opens lrImport, so a button index need not
  // equal a page number.
  generator.SetInterfaceMode(TInterfaceMode::imIPod);
  EXPECT_EQ(generator.ModeButtons(), (std::vector<std::string>{"Из тега", "Импорт"}));
  EXPECT_EQ(pages->currentIndex(), TfrTagGenerator::lrTags) << "the first button, now \"Из тега\"";
  frame->ShowPage(1);
  EXPECT_EQ(pages->currentIndex(), TfrTagGenerator::lrImport);
}

TEST_F(TagGeneratorGuiTest, AMaskSavedInOneEntryIsOfferedByEveryEntry) {
  AddMp3("a.mp3");
  Show();
  MaskFileFrame& fileNames = frame->MaskEntry(TfrTagGenerator::frMaskFile1);
  // With the line empty there is nothing to save.
  EXPECT_FALSE(ButtonIn(fileNames, "Сохранить").isEnabled()) << "nothing to save";
  TypeMask(TfrTagGenerator::frMaskFile1, "<artist> - <title>");
  ASSERT_TRUE(ButtonIn(fileNames, "Сохранить").isEnabled());
  ButtonIn(fileNames, "Сохранить").click();
  // The mask is stored in quotes under Main/Masks, and every entry offers it.
  EXPECT_EQ(Settings().ReadString("Main", "Masks", ""), "\"<artist> - <title>\"");

  QComboBox* lines = frame->MaskEntry(TfrTagGenerator::frMaskFile2).ComboBox();
  // Opening and closing the list leaves the entry's text empty.
  lines->showPopup();
  ASSERT_EQ(lines->count(), 1);
  EXPECT_EQ(lines->itemText(0), "<artist> - <title>");
  lines->hidePopup();
  EXPECT_EQ(lines->currentText(), "") << "opening the list changes no text";

  // Chosen from the list, the mask is the entry's and previews.
  lines->setCurrentIndex(0);
  EXPECT_EQ(generator.Mask(TfrTagGenerator::frMaskFile2), "<artist> - <title>");

  // Delete removes the selected mask from the settings, clears the line and then turns itself off.
  TypeMask(TfrTagGenerator::frMaskFile1, "<artist> - <title>");
  MaskLine(TfrTagGenerator::frMaskFile1)->selectAll();
  ButtonIn(fileNames, "Удалить").click();
  EXPECT_EQ(Settings().ReadString("Main", "Masks", "none"), "");
  EXPECT_EQ(MaskLine(TfrTagGenerator::frMaskFile1)->text(), "");
  EXPECT_FALSE(ButtonIn(fileNames, "Удалить").isEnabled());

  TypeMask(TfrTagGenerator::frMaskFile1, "<title>");
  // Очистить empties the entry's mask.
  ButtonIn(fileNames, "Очистить").click();
  EXPECT_EQ(generator.Mask(TfrTagGenerator::frMaskFile1), "");
}

TEST_F(TagGeneratorGuiTest, EveryPageFitsTheLowerBand) {
  Show();
  // Pages 0 to 2 are each shown in turn, and each one's minimum height must be at most 170.
  for (int page = 0; page < 3; ++page) {
    frame->ShowPage(page);
    EXPECT_LE(frame->minimumSizeHint().height(), kLowerBandHeight - kBandBarHeight) << page;
  }
}

}  // namespace
}  // namespace bd::test
