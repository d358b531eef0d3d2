// The frame "Имя файла" over a folder of real files, as the window uses it: the new
// names shown in the rows while the mask is typed, the renaming, the way back from an
// imported list, the tables edited from the frame, and "Переименовать текущую папку".

#include "ScriptedUI.h"
#include "TestSupport.h"
#include "gui/ListViewTable.h"
#include "gui/LocalFilesPanel.h"
#include "gui/ListViewModel.h"
#include "gui/RenameDirWindow.h"
#include "gui/MaskFileFrame.h"
#include "gui/RenameGeneratorFrame.h"
#include "gui/ReplaceTextFrame.h"
#include "gui/ReplaceTextWindow.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"
#include "operations/ReplaceTablesFile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace bd::test {
namespace {

namespace fs = std::filesystem;

// Artist and album are fixed, so the folder mask "<artist> - <album>" gives "Кино - Группа крови".
TSong Tags(std::string track, std::string title) {
  TSong song;
  song.Artist = "Кино";
  song.Album = "Группа крови";
  song.Track = std::move(track);
  song.Title = std::move(title);
  return song;
}

// Runs `inside` on the modal window of type W once it is open.
template <typename W>
void WhenOpen(std::function<void(W&)> inside) {
  // A zero timer fires from the event loop the modal window runs, so by then that window is the
  // active modal widget.
  QTimer::singleShot(0, [inside] {
    W* modal = qobject_cast<W*>(QApplication::activeModalWidget());
    ASSERT_NE(modal, nullptr);
    inside(*modal);
    // A failed step must not leave the test waiting on the window.
    if (modal->isVisible()) modal->reject();
  });
}

// Exact caption match; on a miss it records a failure and throws, since it has no reference to
// return.
template <typename Button = QAbstractButton>
Button& ButtonIn(QWidget& parent, const QString& caption) {
  for (Button* button : parent.findChildren<Button*>())
    if (button->text() == caption) return *button;
  ADD_FAILURE() << caption.toStdString() << " not found";
  throw std::runtime_error("no button");
}

// Types the text key by key, Cyrillic too, replacing what the field held.
void Type(QLineEdit* line, const QString& text) {
  // Backspace after selectAll empties the field. Each character is sent as key text with
  // Key_unknown, so Cyrillic letters arrive as typed text.
  line->setFocus();
  line->selectAll();
  QTest::keyClick(line, Qt::Key_Backspace);
  for (const QChar character : text)
    QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, QString(character), Qt::NoModifier);
}

// Uses dir_, Settings(), TablesPath() and Reread() from ReplaceTablesFile.
class RenameGeneratorGuiTest : public ReplaceTablesFile {
 protected:
  void SetUp() override {
    ReplaceTablesFile::SetUp();
    folder = dir_ / "music";
    fs::create_directories(folder);
  }

  // A song file whose audio is its own, so that a lost or swapped file shows.
  void AddMp3(const std::string& name, const TSong& tags) {
    // The bytes are MpegFrames(4) followed by the name, so every file differs. contents keeps them
    // after the tags are written, for ExpectFiles to compare.
    const std::string path = dir_.WriteFile("music/" + name, MpegFrames(4) + name);
    const TWriteResult written = WriteSong(path, tags);
    ASSERT_TRUE(written) << written.Reason();
    contents[name] = ReadWholeFile(path);
  }

  // The panel shows the folder; the frame follows its selection, as the window wires it.
  void Start() {
    // The frame rereads the list view and songs on each filesClicked signal.
    panel = std::make_unique<LocalFilesPanel>();
    // Made after the settings of the test are in place: it reads them.
    generator = std::make_unique<TfrRenameGenerator>();
    frame = std::make_unique<RenameGeneratorFrame>(*generator);
    QObject::connect(panel.get(), &LocalFilesPanel::filesClicked, frame.get(),
                     [this] { frame->ReadFiles(Files().ListView(), Files().Songs()); });
    ShowFolder();
  }

  void ShowFolder() {
    ASSERT_TRUE(Files().ShowPath(folder));
    // Pending rows are flushed so that every row is in the model before SelectRows looks one up.
    panel->CurrentTable().Model().FlushPendingRows();
  }

  TfrLocalFiles& Files() { return panel->Files(); }
  TListView& View() { return Files().ListView(); }

  // ClearAndSelect replaces the selection with whole rows, so an empty list clears it. Rows are
  // found by caption through View(), whose order the table is taken to share.
  void SelectRows(std::initializer_list<std::string> names) {
    ListViewTable& table = panel->CurrentTable();
    QItemSelection selection;
    for (const std::string& name : names) {
      const int row = RowOf(name);
      selection.select(table.model()->index(row, 0), table.model()->index(row, 0));
    }
    table.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  int RowOf(const std::string& name) {
    for (int row = 0; row < View().Count(); ++row)
      if (View().Caption(row) == name) return row;
    ADD_FAILURE() << name << " not listed";
    // Returns row 0 after recording the failure, so the test goes on.
    return 0;
  }

  std::vector<std::string> Captions() {
    std::vector<std::string> captions;
    for (int row = 0; row < View().Count(); ++row) captions.push_back(View().Caption(row));
    return captions;
  }

  // The button of the window: rename, then show the rows as they are now.
  TBatchResult Rename() {
    // RefreshSongRows makes Captions() show the names now on disk.
    const TBatchResult failures = frame->Editor().RenameFiles(View(), Files().Songs());
    RefreshSongRows(View(), Files().Songs());
    return failures;
  }

  // Each file holds the audio it had under its old name.
  void ExpectFiles(const std::map<std::string, std::string>& nameToOldName) {
    std::set<std::string> expected;
    for (const auto& [name, oldName] : nameToOldName) {
      expected.insert(name);
      EXPECT_TRUE(ReadWholeFile(folder + "/" + name) == contents.at(oldName)) << name << " lost its audio";
    }
    EXPECT_EQ(NamesIn(folder), expected);
  }

  static std::set<std::string> NamesIn(const std::string& path) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(path)) names.insert(entry.path().filename());
    return names;
  }

  std::string folder;
  std::map<std::string, std::string> contents;
  TScriptedInterface ui;
  TScriptedProgress progress;
  std::unique_ptr<TfrRenameGenerator> generator;
  std::unique_ptr<LocalFilesPanel> panel;
  std::unique_ptr<RenameGeneratorFrame> frame;
};

// "3/12" through "<track 2d>" gives "03", and "12" stays "12". The unselected "c.MP3" shows as
// "c.mp3".
TEST_F(RenameGeneratorGuiTest, TypedMaskShowsTheNewNamesOfTheSelectedRowsAtOnce) {
  AddMp3("a.mp3", Tags("3/12", "Звезда по имени Солнце"));
  AddMp3("b.mp3", Tags("12", "Кукушка"));
  AddMp3("c.MP3", Tags("1", "Пачка сигарет"));
  Start();
  SelectRows({"a.mp3", "b.mp3"});

  Type(frame->MaskEntry().ComboBox()->lineEdit(), QStringLiteral("<track 2d> - <title>"));
  EXPECT_EQ(Captions(), (std::vector<std::string>{"03 - Звезда по имени Солнце.mp3", "12 - Кукушка.mp3", "c.mp3"}))
      << "unselected rows keep their names, extension in lower case";

  // After "001" is clicked, track 3 gives "003".
  ButtonIn(*frame, QStringLiteral("001")).click();
  EXPECT_EQ(Captions().front(), "003 - Звезда по имени Солнце.mp3") << "the format button's width wins";
  ExpectFiles({{"a.mp3", "a.mp3"}, {"b.mp3", "b.mp3"}, {"c.MP3", "c.MP3"}});  // a preview renames nothing
}

TEST_F(RenameGeneratorGuiTest, RenamingMovesTheSelectedFilesAndTheirSongsFollow) {
  // "/", ":" and "?" each become "_", so "AC/DC: Back?" is renamed "AC_DC_ Back_".
  AddMp3("a.mp3", Tags("1", "AC/DC: Back?"));
  AddMp3("b.mp3", Tags("2", "Кукушка"));
  AddMp3("z.mp3", Tags("9", "Не выбрана"));
  Start();
  SelectRows({"a.mp3", "b.mp3"});
  Type(frame->MaskEntry().ComboBox()->lineEdit(), QStringLiteral("<track 2d> - <title>"));

  EXPECT_TRUE(Rename().Empty());
  ExpectFiles({{"01 - AC_DC_ Back_.mp3", "a.mp3"}, {"02 - Кукушка.mp3", "b.mp3"}, {"z.mp3", "z.mp3"}});
  // An item's Data is one more than the index of its song in Songs(), and that song's file name
  // follows the rename.
  EXPECT_EQ(Files().Songs().at(View().Item(RowOf("02 - Кукушка.mp3")).Data - 1).FileName,
            folder + "/02 - Кукушка.mp3");
  EXPECT_TRUE(ui.Messages.empty());
}

// "Два.mp3" already exists, so only b.mp3 fails. a and c are still renamed, and the single message
// names only b.
TEST_F(RenameGeneratorGuiTest, NameTakenInTheMiddleFailsOnlyThatFileWithItsReason) {
  AddMp3("a.mp3", Tags("1", "Один"));
  AddMp3("b.mp3", Tags("2", "Два"));
  AddMp3("c.mp3", Tags("3", "Три"));
  AddMp3("Два.mp3", Tags("", "Уже здесь"));
  Start();
  SelectRows({"a.mp3", "b.mp3", "c.mp3"});
  Type(frame->MaskEntry().ComboBox()->lineEdit(), QStringLiteral("<title>"));

  const TBatchResult failures = Rename();
  ASSERT_EQ(failures.Failures().size(), 1u);
  EXPECT_EQ(failures.Failures().front().Name, "b.mp3");
  ExpectFiles({{"Один.mp3", "a.mp3"}, {"b.mp3", "b.mp3"}, {"Три.mp3", "c.mp3"}, {"Два.mp3", "Два.mp3"}});
  ASSERT_EQ(ui.Messages.size(), 1u);
  const std::string& message = ui.Messages.front().Text;
  EXPECT_TRUE(message.starts_with("Не удалось переименовать \rb.mp3 (")) << message;
  EXPECT_EQ(message.find("a.mp3"), std::string::npos) << message;
  EXPECT_EQ(message.find("c.mp3"), std::string::npos) << message;
  EXPECT_EQ(ui.Messages.front().Caption, "Ошибка");
}

TEST_F(RenameGeneratorGuiTest, ImportedListOfTheOldNamesRenamesTheFilesBack) {
  AddMp3("a.mp3", Tags("1", "Группа крови"));
  AddMp3("b.mp3", Tags("2", "Закрой за мной дверь"));
  AddMp3("c.mp3", Tags("3", "Война"));
  // Old names without extensions, one per CRLF line, given to the rows in their order; each row
  // keeps its ".mp3".
  const std::string list = dir_.WriteFile("names.txt", "a\r\nb\r\nc\r\n");
  Start();
  SelectRows({"a.mp3", "b.mp3", "c.mp3"});
  Type(frame->MaskEntry().ComboBox()->lineEdit(), QStringLiteral("<track 2d> - <title>"));
  ASSERT_TRUE(Rename().Empty());
  ExpectFiles({{"01 - Группа крови.mp3", "a.mp3"}, {"02 - Закрой за мной дверь.mp3", "b.mp3"},
               {"03 - Война.mp3", "c.mp3"}});

  // The folder is listed again so the rows carry the new names before they are selected.
  ShowFolder();
  SelectRows({"01 - Группа крови.mp3", "02 - Закрой за мной дверь.mp3", "03 - Война.mp3"});
  frame->ShowPage(TfrRenameGenerator::lrImport);
  QPushButton& edit = ButtonIn<QPushButton>(*frame, QStringLiteral("Изменить"));
  EXPECT_FALSE(edit.isEnabled()) << "no file to edit yet";
  // The scripted interface answers the open-file dialog with the list.
  ui.FileChoices.push_back({list});
  ButtonIn(*frame, QStringLiteral("Открыть текстовый файл")).click();
  EXPECT_TRUE(edit.isEnabled());
  EXPECT_EQ(Captions(), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));

  ASSERT_TRUE(Rename().Empty());
  ExpectFiles({{"a.mp3", "a.mp3"}, {"b.mp3", "b.mp3"}, {"c.mp3", "c.mp3"}});
}

TEST_F(RenameGeneratorGuiTest, TableMadeInTheEditorCanBeCheckedAndChangesTheNames) {
  AddMp3("a.mp3", Tags("1", "Live at Moscow"));
  Start();
  SelectRows({"a.mp3"});
  Type(frame->MaskEntry().ComboBox()->lineEdit(), QStringLiteral("<title>"));

  // The name asked for the new table is answered "Концерт".
  ui.Inputs.push_back("Концерт");
  WhenOpen<ReplaceTextWindow>([](ReplaceTextWindow& window) {
    window.AddTableButton()->click();
    window.Tables()->setCurrentRow(0);
    window.AddRowButton()->click();
    ASSERT_EQ(window.Grid()->rowCount(), 1);
    window.Grid()->item(0, 0)->setText(QStringLiteral("Live at"));
    window.Grid()->item(0, 1)->setText(QStringLiteral("Концерт в"));
    window.SaveChangesButton()->click();
    window.accept();
  });
  ButtonIn(*frame, QStringLiteral("Редактор")).click();

  EXPECT_EQ(Captions().front(), "Live at Moscow.mp3") << "not checked yet";
  QListWidget* tables = frame->RegRep().Tables();
  ASSERT_EQ(tables->count(), 1) << "the new table is listed at once";
  // Only a checked table applies: "Live at Moscow" becomes "Концерт в Moscow".
  tables->item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(Captions().front(), "Концерт в Moscow.mp3");
  // The pair is stored under the section named after the table.
  EXPECT_EQ(Reread(TablesPath()).ReadString("Концерт", "Live at", ""), "Концерт в");

  WhenOpen<ReplaceTextWindow>([](ReplaceTextWindow& window) {
    window.Tables()->setCurrentRow(0);
    window.Grid()->item(0, 1)->setText(QStringLiteral("Запись"));
    window.SaveChangesButton()->click();
    window.accept();
  });
  ButtonIn(*frame, QStringLiteral("Редактор")).click();
  EXPECT_EQ(Captions().front(), "Запись Moscow.mp3") << "a checked table's new pairs apply at once";
}

TEST_F(RenameGeneratorGuiTest, EveryLayerFitsTheLowerBand) {
  // A band 200 high, less its 30-high bar, leaves 170 for each page.
  constexpr int kRoomUnderTheBandBar = 200 - 30;
  AddMp3("a.mp3", Tags("1", "Группа крови"));
  Start();
  frame->show();
  for (int page : {TfrRenameGenerator::lrTags, TfrRenameGenerator::lrImport}) {
    frame->ShowPage(page);
    EXPECT_LE(frame->minimumSizeHint().height(), kRoomUnderTheBandBar) << page;
  }
}

class RenameFolderGuiTest : public RenameGeneratorGuiTest {
 protected:
  QPushButton& RenameFolderButton() { return ButtonIn<QPushButton>(*panel, QStringLiteral("Переименовать текущую папку")); }
};

// The button is enabled only while a row is selected, and its tooltip says why when it is not.
TEST_F(RenameFolderGuiTest, ButtonWaitsForASelectedSong) {
  AddMp3("a.mp3", Tags("1", "Группа крови"));
  Start();
  EXPECT_FALSE(RenameFolderButton().isEnabled());
  EXPECT_TRUE(RenameFolderButton().toolTip().startsWith("Выделите")) << "a disabled button says why";
  SelectRows({"a.mp3"});
  EXPECT_TRUE(RenameFolderButton().isEnabled());
  SelectRows({});
  EXPECT_FALSE(RenameFolderButton().isEnabled());
}

TEST_F(RenameFolderGuiTest, DialogRenamesTheFolderFromTheSongsTagsAndThePanelFollows) {
  AddMp3("a.mp3", Tags("1", "Группа крови"));
  Start();
  SelectRows({"a.mp3"});

  // The ':' in "<artist>: <album>" becomes '_', giving "Кино_ Группа крови". An empty name
  // disables the button.
  WhenOpen<RenameDirWindow>([](RenameDirWindow& window) {
    Type(window.MaskEntry().ComboBox()->lineEdit(), QStringLiteral("<artist>: <album>"));
    EXPECT_EQ(window.NewNameEntry()->text(), QStringLiteral("Кино_ Группа крови"));
    Type(window.NewNameEntry(), QStringLiteral(""));
    EXPECT_FALSE(window.RenameButton()->isEnabled()) << "no name, no renaming";
    Type(window.MaskEntry().ComboBox()->lineEdit(), QStringLiteral("<artist> - <album>"));
    ASSERT_TRUE(window.RenameButton()->isEnabled());
    window.RenameButton()->click();
  });
  RenameFolderButton().click();

  // The folder is renamed where it stands, inside dir_, and the panel moves to the new path.
  const std::string renamed = dir_ / "Кино - Группа крови";
  ASSERT_TRUE(QTest::qWaitFor([&] { return Files().Path().starts_with(renamed); }));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(ReadWholeFile(renamed + "/a.mp3") == contents.at("a.mp3"));
  // The mask used is saved under Main/MaskDir.
  EXPECT_EQ(Settings().ReadString("Main", "MaskDir", ""), "<artist> - <album>");
  EXPECT_TRUE(ui.Messages.empty());
}

}  // namespace
}  // namespace bd::test
