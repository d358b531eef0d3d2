// "Отменить сохранение" in the window: a save names itself on the button, Ctrl+Z puts
// the files back and the list shows their old tags again; the menu lists the saves.

#include "EditorWindowFixture.h"
#include "gui/UndoButton.h"
#include "model/SongFixtures.h"

#include <QCheckBox>
#include <QComboBox>

#include <QMenu>
#include <QToolButton>

#include <cstdlib>

namespace bd::test {
namespace {

class UndoButtonTest : public TEditorWindowTest {
 protected:
  UndoButtonTest() { ::setenv("XDG_STATE_HOME", (dir.Path() / "state").c_str(), 1); }
  ~UndoButtonTest() override { ::unsetenv("XDG_STATE_HOME"); }

  std::string AddMp3(const std::string& name, const std::string& title) {
    const std::string path = dir.WriteFile("music/" + name, MpegFrames(4));
    TSong song;
    song.Title = title;
    EXPECT_TRUE(WriteSong(path, song));
    return path;
  }

  std::string Title(int row) { return View().SubItems(row).at(1); }

  TScriptedInterface ui;
};

TEST_F(UndoButtonTest, CtrlZPutsTheSavedFilesBackAndTheListShowsThem) {
  const std::string a = AddMp3("a.mp3", "Первая");
  const std::string b = AddMp3("b.mp3", "Вторая");
  const std::string before = ReadWholeFile(a);
  Start();
  UndoButton* undo = window->UndoSaves();
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_EQ(undo->text(), "Отменить сохранение");
  const int idleWidth = undo->sizeHint().width();

  SelectRows({RowOf("a.mp3"), RowOf("b.mp3")});
  CheckEdit& title = Field(TEditorField::Title);
  title.CheckBox()->click();
  title.ComboBox()->setEditText("Общая");
  Save();
  ASSERT_EQ(ReadBack(b).Title, "Общая");
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_TRUE(undo->text().startsWith("Отменить: сохранение 2 файлов, ")) << undo->text().toStdString();
  // The longer name shows cut short rather than squeezing the band, and whole in the tooltip.
  EXPECT_LE(undo->sizeHint().width(), idleWidth);
  EXPECT_TRUE(undo->toolTip().startsWith(undo->text()));

  ui.Answers = {true};
  QTest::keyClick(&Table(), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(ReadWholeFile(a), before);
  EXPECT_EQ(ReadBack(b).Title, "Вторая");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Title(RowOf("b.mp3")) == "Вторая"; }));
  EXPECT_EQ(Title(RowOf("a.mp3")), "Первая");
  EXPECT_FALSE(undo->isEnabled());
}

// An undo reads again every list that shows the file: the free list in view and the
// folder tab out of it.
TEST_F(UndoButtonTest, AnUndoOnTheFreeListReadsItAndTheFolderTabAgain) {
  const std::string a = AddMp3("a.mp3", "Первая");
  Start();
  SelectRows({RowOf("a.mp3")});
  Type(Field(TEditorField::Title).LineEdit(), QStringLiteral("Новая"));
  Save();
  ASSERT_EQ(ReadBack(a).Title, "Новая");
  ButtonIn<QToolButton>(window->LocalFiles(), "Произвольные файлы").click();
  window->LocalFiles().Files().AddArbitraryFile(a);
  Table().Model().FlushPendingRows();
  ASSERT_EQ(Title(RowOf("a.mp3")), "Новая");

  ui.Answers = {true};
  QTest::keyClick(&Table(), Qt::Key_Z, Qt::ControlModifier);
  ASSERT_EQ(ReadBack(a).Title, "Первая");
  EXPECT_EQ(Title(RowOf("a.mp3")), "Первая");
  ButtonIn<QToolButton>(window->LocalFiles(), "Папки").click();
  EXPECT_EQ(Title(RowOf("a.mp3")), "Первая");
}

TEST_F(UndoButtonTest, TheMenuListsTheRecentSavesAndUndoesUpToTheChosenOne) {
  const std::string a = AddMp3("a.mp3", "Первая");
  const std::string before = ReadWholeFile(a);
  Start();
  for (const char* text : {"Раз", "Два", "Три"}) {
    SelectRows({RowOf("a.mp3")});
    Type(Field(TEditorField::Title).LineEdit(), QString::fromUtf8(text));
    Save();
  }
  ASSERT_EQ(ReadBack(a).Title, "Три");
  UndoButton* undo = window->UndoSaves();
  emit undo->menu()->aboutToShow();
  const QList<QAction*> items = undo->menu()->actions();
  ASSERT_EQ(items.size(), 3);
  for (QAction* item : items) EXPECT_TRUE(item->text().startsWith("сохранение 1 файла, ")) << item->text().toStdString();

  ui.Answers = {true};
  items[2]->trigger();
  EXPECT_EQ(ReadWholeFile(a), before);
  EXPECT_FALSE(undo->isEnabled());
}

}  // namespace
}  // namespace bd::test
