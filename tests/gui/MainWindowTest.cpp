/*
 * Drives the main window over a temporary folder holding a subfolder, a 1 MiB mp3 and a 512 KiB
 * flac. It covers settings kept across restarts, header page choice, the information panel, the
 * path bar and drops, going back up, the tag band's modes and strips, the main menu, and closing
 * during an operation. Each test erases the Main and MainForm sections first. Dialogs are answered
 * by TScriptedInterface, whose Messages records what was shown. StartedWindow stores the folder as
 * the last path and waits until the file panel has reached it.
 */
#include "gui/MainWindow.h"
#include "gui/RenameGeneratorFrame.h"
#include "gui/TagGeneratorFrame.h"

#include "ScriptedUI.h"
#include "TestSupport.h"
#include "base/BrevantDurovaConfig.h"
#include "base/Progress.h"
#include "gui/AboutWindow.h"
#include "gui/HeaderBar.h"
#include "gui/InfoPanel.h"
#include "gui/ListViewTable.h"
#include "gui/LocalFilesPanel.h"
#include "gui/TagEditorFrame.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QToolButton>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* section : {"Main", "MainForm"}) bd::Settings().EraseSection(section);
    folder = (dir.Path() / "music").string();
    dir.WriteFile("music/Rock/r1.mp3", "1");
    // The sizes give the panel a whole number to show: 1024 KiB + 512 KiB = 1536 KiB, shown as
    // 1.50 Мб.
    dir.WriteFile("music/a.mp3", std::string(1024 * 1024, 'a'));
    dir.WriteFile("music/b.flac", std::string(512 * 1024, 'b'));
  }

  // A window showing `folder`, as at a start after an exit there.
  std::unique_ptr<MainWindow> StartedWindow() {
    bd::Settings().WriteString("Main", "Path", folder);
    auto window = std::make_unique<MainWindow>();
    window->ShowAsStored();
    const bd::TfrLocalFiles& files = window->LocalFiles().Files();
    // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in functions
    // returning void.
    EXPECT_TRUE(QTest::qWaitFor([&] { return files.Path() == folder; }));
    return window;
  }

  bd::test::TTempDir dir;
  std::string folder;
  bd::test::TScriptedInterface ui;
};

TEST_F(MainWindowTest, KeepsItsSizeStateAndFolderInTheSettings) {
  bd::Settings().WriteInteger("MainForm", "Width", 1000);
  bd::Settings().WriteInteger("MainForm", "Height", 700);
  auto window = StartedWindow();
  EXPECT_EQ(window->windowTitle(), "Brevant Durova v2.0.3");
  EXPECT_EQ(window->size(), QSize(1000, 700));
  // Three rows are listed: the Rock folder, a.mp3 and b.flac.
  EXPECT_EQ(window->LocalFiles().Files().ListView1.Count(), 3);

  window->LocalFiles().Files().ShowPath(folder + "/Rock");
  // Closing writes the current folder, the normal state (0) and the size to the settings.
  EXPECT_TRUE(window->close());
  EXPECT_EQ(bd::Settings().ReadString("Main", "Path", ""), folder + "/Rock");
  EXPECT_EQ(bd::Settings().ReadInteger("MainForm", "State", -1), 0);
  EXPECT_EQ(bd::Settings().ReadInteger("MainForm", "Width", 0), 1000);
  EXPECT_EQ(bd::Settings().ReadInteger("MainForm", "Height", 0), 700);

  // Maximised, it keeps the last normal size.
  bd::Settings().WriteInteger("MainForm", "State", 2);
  auto maximised = std::make_unique<MainWindow>();
  maximised->ShowAsStored();
  // Maximising happens only after the window is shown, so the test waits for it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return maximised->isMaximized(); }));
  EXPECT_TRUE(maximised->close());
  EXPECT_EQ(bd::Settings().ReadInteger("MainForm", "State", -1), 2);
  // The stored width stays the last normal size, not the maximised one.
  EXPECT_EQ(bd::Settings().ReadInteger("MainForm", "Width", 0), 1000);
}

TEST_F(MainWindowTest, FirstStartHasTheDesignedSize) {
  MainWindow window;
  // With the MainForm section erased, the window takes its default size and minimum.
  EXPECT_EQ(window.size(), QSize(982, 708));
  EXPECT_EQ(window.minimumSize(), QSize(945, 650));
}

TEST_F(MainWindowTest, OnlyPagesWithContentCanBeChosen) {
  auto window = StartedWindow();
  auto& header = *window->findChild<HeaderBar*>();
  const QList<QLabel*> labels = header.findChildren<QLabel*>();
  // Five labels are found in the header; the tests use the label at index 1 for the VK page and
  // those at 3 and 4 for pages 3 and 4.
  ASSERT_EQ(labels.size(), 5);
  EXPECT_EQ(labels[1]->text(), "ВКонтакте");
  EXPECT_EQ(labels[1]->toolTip(), "Редактирование тегов песен, скачивание, поиск и добавление");
  EXPECT_TRUE(labels[1]->isEnabled());
  EXPECT_TRUE(labels[4]->isEnabled());

  // Without a sign-in the VK page shows the sign-in and nothing to save.
  emit header.pageClicked(1);
  EXPECT_EQ(window->PageSelected(), 1);
  EXPECT_FALSE(window->ActionButton()->isEnabled());
  // A real click on a label also moves the header's own selection, which the emitted signal above
  // does not need to.
  QTest::mouseClick(labels[4], Qt::LeftButton);
  EXPECT_EQ(window->PageSelected(), 4);
  EXPECT_EQ(header.SelectedPage(), 4);
  QTest::mouseClick(labels[3], Qt::LeftButton);
  EXPECT_EQ(window->PageSelected(), 3);  // the audio-CD page says itself when there is no drive
}

TEST_F(MainWindowTest, TheInformationPanelDescribesTheSelectedSongs) {
  auto window = StartedWindow();
  ListViewTable& table = window->LocalFiles().CurrentTable();
  auto& info = *window->TagBandInfoPanel();
  table.Model().FlushPendingRows();

  table.selectRow(0);  // the folder
  EXPECT_EQ(info.toPlainText(), "");
  table.selectAll();
  // With every row selected, the panel's text ends with the total size of the two files.
  EXPECT_TRUE(info.toPlainText().endsWith("Размер: 1.50 Мб")) << info.toPlainText().toStdString();

  // A new folder starts with nothing selected.
  window->LocalFiles().Files().OpenRow(0);
  EXPECT_EQ(info.toPlainText(), "");
}

TEST_F(MainWindowTest, TheFolderPanelFollowsThePathBarAndDrops) {
  auto window = StartedWindow();
  auto& line = *window->LocalFiles().findChild<QLineEdit*>();
  line.selectAll();
  // Typing a path that does not exist and pressing Return shows one message, and the path bar goes
  // back to the current folder.
  QTest::keyClicks(&line, QString::fromStdString(folder + "/Pop"));
  QTest::keyClick(&line, Qt::Key_Return);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ui.Messages.size() == size_t{1}; }));
  EXPECT_EQ(ui.Messages.size(), size_t{1});
  EXPECT_EQ(ui.Messages[0].Text, "Не удается найти \"" + folder + "/Pop\"");
  EXPECT_TRUE(QTest::qWaitFor([&] { return line.text().toStdString() == folder; }));

  QMimeData dropped;
  dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(folder + "/Rock/r1.mp3"))});
  // A drag of local file URLs is accepted, and dropping a file opens the folder that contains it.
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window->LocalFiles(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&window->LocalFiles(), &drop);
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->LocalFiles().Files().Path() == folder + "/Rock"; }));
  EXPECT_EQ(window->LocalFiles().Files().Path(), folder + "/Rock");
  EXPECT_EQ(line.text().toStdString(), folder + "/Rock");
}

TEST_F(MainWindowTest, GoingBackUpSelectsTheFolderWeCameFrom) {
  auto window = StartedWindow();
  ListViewTable& table = window->LocalFiles().CurrentTable();
  const bd::TfrLocalFiles& files = window->LocalFiles().Files();
  table.Model().FlushPendingRows();
  const QPoint rock = table.visualRect(table.model()->index(0, 0)).center();
  // A click selects the Rock row and a double click on it opens that folder.
  QTest::mouseClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, rock);
  QTest::mouseDClick(table.viewport(), Qt::LeftButton, Qt::NoModifier, rock);
  EXPECT_TRUE(QTest::qWaitFor([&] { return files.Path() == folder + "/Rock"; }));

  // Backspace goes up one level, and the folder just left becomes the only selected row and the
  // current one.
  QTest::keyClick(&table, Qt::Key_Backspace);
  EXPECT_TRUE(QTest::qWaitFor([&] { return files.Path() == folder; }));
  EXPECT_TRUE(table.selectionModel()->isRowSelected(0));
  EXPECT_EQ(table.selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(table.currentIndex().row(), 0);
}

// Buttons are counted only if visible relative to their parent, so hidden buttons of a strip are
// left out even when the window itself is not shown.
QStringList Captions(QButtonGroup* strip) {
  QStringList captions;
  for (QAbstractButton* button : strip->buttons())
    if (button->isVisibleTo(button->parentWidget())) captions << button->text();
  return captions;
}

// The text of the band's layer that stands for a mode still to come.
TEST_F(MainWindowTest, TheTagBandFollowsTheModeChosen) {
  auto window = StartedWindow();
  ListViewTable& table = window->LocalFiles().CurrentTable();
  table.Model().FlushPendingRows();
  QComboBox& modes = *window->TagEditModeBox();
  QPushButton& action = *window->ActionButton();
  EXPECT_EQ(modes.toolTip(), "Режим редактора тегов");
  ASSERT_EQ(modes.count(), 3);
  EXPECT_EQ(modes.itemText(0), "Ручной");
  EXPECT_EQ(modes.itemText(1), "Имя файла в тег");
  EXPECT_EQ(modes.itemText(2), "Имя файла");

  table.selectRow(1);  // a.mp3
  QButtonGroup* manual = window->Strip(bd::TModeStrip::Manual);
  EXPECT_TRUE(manual->buttons().first()->isVisible());
  EXPECT_EQ(Captions(manual), (QStringList{"Стандартные поля", "Слова песни", "Обложка"}));
  EXPECT_EQ(action.text(), "Сохранить");
  EXPECT_TRUE(action.isEnabled());
  EXPECT_TRUE(window->TagEditor().isVisible());

  // The strip chooses the editor's page.
  manual->button(2)->click();
  EXPECT_EQ(window->Form().TagEditor().CurrentPage(), bd::TEditorPage::Cover);
  EXPECT_TRUE(window->TagEditor().CoverPage()->isVisible());

  modes.setCurrentIndex(2);
  // setCurrentIndex alone does not emit activated, which Qt raises only for a user's choice, so
  // the test emits it as a user's pick would.
  emit modes.activated(2);
  EXPECT_FALSE(manual->buttons().first()->isVisible());
  QButtonGroup* filename = window->Strip(bd::TModeStrip::Filename);
  EXPECT_TRUE(filename->buttons().first()->isVisible());
  EXPECT_EQ(Captions(filename), (QStringList{"Тег файла", "Импорт"}));
  EXPECT_EQ(action.text(), "Переименовать");
  EXPECT_TRUE(action.isEnabled());
  EXPECT_TRUE(window->RenameGenerator().isVisible());
  filename->button(1)->click();
  EXPECT_EQ(window->Form().RenameGenerator().Layer(), 1) << "the strip chooses the source";
  EXPECT_TRUE(filename->button(1)->isChecked());

  modes.setCurrentIndex(1);
  emit modes.activated(1);
  QButtonGroup* fromName = window->Strip(bd::TModeStrip::Auto);
  EXPECT_TRUE(fromName->buttons().first()->isVisible());
  EXPECT_FALSE(filename->buttons().first()->isVisible());
  EXPECT_EQ(Captions(fromName), (QStringList{"Имя файла", "Из тега", "Импорт"}));
  EXPECT_EQ(action.text(), "Сохранить");
  EXPECT_TRUE(action.isEnabled());
  EXPECT_TRUE(window->TagGenerator().isVisible());
  EXPECT_FALSE(window->RenameGenerator().isVisible());
  fromName->button(2)->click();
  // The third button of the Auto strip switches the tag generator to its import layer.
  EXPECT_EQ(window->Form().TagGenerator().Layer(), bd::TfrTagGenerator::lrImport);

  modes.setCurrentIndex(0);
  emit modes.activated(0);
  EXPECT_TRUE(manual->buttons().first()->isVisible());
  EXPECT_TRUE(action.isEnabled());
  EXPECT_TRUE(window->TagEditor().isVisible());
}

TEST_F(MainWindowTest, OnlyFolderRowsSelectedLeaveNothingToSave) {
  auto window = StartedWindow();
  ListViewTable& table = window->LocalFiles().CurrentTable();
  table.Model().FlushPendingRows();
  table.selectRow(1);
  ASSERT_TRUE(window->ActionButton()->isEnabled());
  // Selecting only the folder row replaces the file selection, so nothing can be saved and the tag
  // band is empty.
  table.selectRow(0);  // the folder
  EXPECT_FALSE(window->ActionButton()->isEnabled());
  EXPECT_FALSE(window->TagEditor().isVisible());
  EXPECT_FALSE(window->Strip(bd::TModeStrip::Manual)->buttons().first()->isVisible());
  EXPECT_EQ(window->TagBandInfoPanel()->toPlainText(), "");
}

TEST_F(MainWindowTest, TheSongListHasTheKeyboardFocusAfterStart) {
  auto window = StartedWindow();
  EXPECT_EQ(window->focusWidget(), &window->LocalFiles().CurrentTable());
}

TEST_F(MainWindowTest, TheMainMenuChecksForUpdatesAndTellsAboutTheProgram) {
  auto window = StartedWindow();
  auto& header = *window->findChild<HeaderBar*>();
  const QList<QAction*> items = header.MainMenu()->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), "Проверить обновление");
  EXPECT_EQ(items[1]->text(), "О программе");

  // Without an update service in the settings the check names the missing setting.
  bd::Settings().DeleteKey("Online", "UpdateService");
  items[0]->trigger();
  ASSERT_EQ(ui.Messages.size(), size_t{1});
  EXPECT_EQ(ui.Messages[0].Kind, bd::TMessageKind::Error);
  EXPECT_NE(ui.Messages[0].Text.find("UpdateService"), std::string::npos) << ui.Messages[0].Text;

  items[1]->trigger();
  QPointer<AboutWindow> about = window->findChild<AboutWindow*>();
  ASSERT_TRUE(about);
  EXPECT_TRUE(about->isVisible());
  // The about window is not modal, so the main window stays usable while it is open.
  EXPECT_FALSE(about->isModal());
  EXPECT_EQ(about->windowTitle(), "О программе");
  EXPECT_EQ(about->size(), QSize(525, 321));
  EXPECT_EQ(about->SwitchButton(0)->text(), "Brevant");
  EXPECT_EQ(about->SwitchButton(1)->text(), "ПО 3-й стороны");
  EXPECT_EQ(about->ShownPanel(), 0);
  about->SwitchButton(1)->click();
  EXPECT_EQ(about->ShownPanel(), 1);
  const QString tools = about->ThirdPartyText()->toPlainText();
  EXPECT_TRUE(tools.contains("FFmpeg (ffmpeg, ffprobe)\nhttps://ffmpeg.org/\n\n")) << tools.toStdString();
  EXPECT_TRUE(tools.contains("Chromaprint fpcalc"));
  // The third-party list names only tools the program runs.
  EXPECT_FALSE(tools.contains("TagLib")) << "the program does not use it";
  EXPECT_TRUE(about->ThirdPartyText()->openExternalLinks());

  // Another window activated: it is gone.
  QEvent deactivate(QEvent::WindowDeactivate);
  QApplication::sendEvent(about, &deactivate);
  // QPointer becomes null once the about window is deleted, which shows that deactivating it
  // closed and destroyed it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return about.isNull(); }));
}

TEST_F(MainWindowTest, ClosingWaitsForTheRunningOperation) {
  MainWindow window;
  window.show();
  // While the progress runs, close is refused; after Close ends it, the window closes.
  bd::Progress().Init();
  EXPECT_FALSE(window.close());
  bd::Progress().Close();
  EXPECT_TRUE(window.close());
}

}  // namespace
