/*
 * Drives the path bar, and the local files panel that holds one, through real Qt key and click
 * events, counting its signals with QSignalSpy. PathBarTest checks how the single tool button and
 * Return switch from refreshRequested to pathEntered once the text is edited, and how Escape
 * switches back. FolderPathTest builds a temporary folder tree, types whole paths into the panel's
 * bar, and waits for the panel's path, the bar's mode and its text to agree. A scripted interface
 * collects the panel's messages, so the tests can check what the user would have been told.
 */
#include "gui/PathBar.h"

#include "ScriptedUI.h"
#include "TestSupport.h"
#include "gui/ListViewTable.h"
#include "gui/LocalFilesPanel.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace {

// The references take the first QLineEdit and QToolButton that findChild meets inside the bar.
// Members are built in declaration order, so bar exists before they and the spies are set up.
class PathBarTest : public ::testing::Test {
 protected:
  // Every test starts from the shown path "/music", not in edit mode.
  void SetUp() override { bar.SetPath("/music"); }

  PathBar bar;
  QLineEdit& line = *bar.findChild<QLineEdit*>();
  QToolButton& button = *bar.findChild<QToolButton*>();
  QSignalSpy entered{&bar, &PathBar::pathEntered};
  QSignalSpy refresh{&bar, &PathBar::refreshRequested};
};

// Before any edit, both the button and Return ask for a refresh: the count goes to 1, then 2, with
// nothing entered.
TEST_F(PathBarTest, TheButtonRefreshesUntilTheUserEdits) {
  button.click();
  EXPECT_EQ(refresh.count(), 1);
  QTest::keyClick(&line, Qt::Key_Return);
  EXPECT_EQ(refresh.count(), 2);
  EXPECT_EQ(entered.count(), 0);

  // The keys are added after "/music", so the entered text is "/music/Rock". From here on, the
  // button and Return both emit pathEntered, and refresh stays at 2.
  QTest::keyClicks(&line, "/Rock");
  EXPECT_TRUE(bar.Editing());
  button.click();
  ASSERT_EQ(entered.count(), 1);
  EXPECT_EQ(entered[0][0].toString(), "/music/Rock");
  QTest::keyClick(&line, Qt::Key_Return);
  EXPECT_EQ(entered.count(), 2);
  EXPECT_EQ(refresh.count(), 2);

  // Setting the path, as the panel does after showing it, ends edit mode.
  bar.SetPath("/music/Rock");
  EXPECT_FALSE(bar.Editing());
}

// Escape puts back "/music" and leaves edit mode, so the button refreshes again instead of
// entering "/music/Pop".
TEST_F(PathBarTest, EscapeGivesUpTheEdit) {
  QTest::keyClicks(&line, "/Pop");
  QTest::keyClick(&line, Qt::Key_Escape);
  EXPECT_FALSE(bar.Editing());
  EXPECT_EQ(line.text(), "/music");
  button.click();
  EXPECT_EQ(refresh.count(), 1);
  EXPECT_EQ(entered.count(), 0);
}

// The path bar of the local files panel, as the user types into it.
class FolderPathTest : public ::testing::Test {
 protected:
  // Two files sit in music, so a listing of it has 2 rows. Each test first asserts that this
  // folder is shown.
  void SetUp() override {
    dir.WriteFile("music/a.mp3", "1");
    dir.WriteFile("music/b.mp3", "1");
    folder = (dir.Path() / "music").string();
    Type(folder);
  }

  // selectAll makes the typed keys replace the current text instead of being appended to it, and
  // Return enters the path.
  void Type(const std::string& path) {
    line.selectAll();
    QTest::keyClicks(&line, QString::fromStdString(path));
    QTest::keyClick(&line, Qt::Key_Return);
  }

  // The panel has shown `path`, in the bar too.
  bool Shows(const std::string& path) {
    // qWaitFor keeps processing events until all three agree or its timeout passes, in which case
    // it returns false.
    return QTest::qWaitFor(
        [&] { return panel.Files().Path() == path && !bar.Editing() && line.text().toStdString() == path; });
  }

  // ui and dir are declared before panel, so both exist when the panel is built. bar and line are
  // looked up only after the panel exists.
  bd::test::TTempDir dir;
  bd::test::TScriptedInterface ui;
  LocalFilesPanel panel;
  PathBar& bar = *panel.findChild<PathBar*>();
  QLineEdit& line = *bar.findChild<QLineEdit*>();
  std::string folder;
};

// HOME is pointed inside the temporary folder, so "~/Music" expands to home + "/Music", whose
// listing has one row, and "~" alone expands to home.
TEST_F(FolderPathTest, TildeOpensTheHomeFolder) {
  ASSERT_TRUE(Shows(folder));
  const std::string home = (dir.Path() / "home").string();
  dir.WriteFile("home/Music/m.mp3", "1");
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.c_str(), 1);
  Type("~/Music");
  EXPECT_TRUE(Shows(home + "/Music"));
  EXPECT_EQ(panel.Files().ListView1.Count(), 1);
  Type("~");
  EXPECT_TRUE(Shows(home));
  ::setenv("HOME", oldHome.c_str(), 1);
  EXPECT_TRUE(ui.Messages.empty());
}

// Entering a folder that exists moves focus to the table, so Backspace there goes up to folder. A
// missing folder gives a message, keeps folder shown, and leaves focus in the bar.
TEST_F(FolderPathTest, TheShownFolderTakesTheKeysAndAMissingOneLeavesThemInTheBar) {
  ASSERT_TRUE(Shows(folder));
  // hasFocus only holds in an active window, so the panel is shown and waited on before any focus
  // check.
  panel.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  line.setFocus();
  dir.WriteFile("music/Sub/s.mp3", "1");
  Type(folder + "/Sub");
  ASSERT_TRUE(Shows(folder + "/Sub"));
  EXPECT_TRUE(panel.CurrentTable().hasFocus());
  QTest::keyClick(&panel.CurrentTable(), Qt::Key_Backspace);  // up again, by the keyboard
  EXPECT_TRUE(Shows(folder));

  line.setFocus();
  Type(folder + "/missing");
  // The message can arrive after Return has been handled, so the test waits for it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.Messages.empty(); }));
  EXPECT_TRUE(Shows(folder));
  EXPECT_TRUE(line.hasFocus());  // to type it right
}

TEST_F(FolderPathTest, UnreadableFolderLeavesTheLastGoodPathAndList) {
  // chmod 0 does not stop root from reading a folder, so the check means nothing there.
  if (::geteuid() == 0) GTEST_SKIP() << "root opens every folder; run the GUI tests as an ordinary user to check this";
  ASSERT_TRUE(Shows(folder));
  dir.WriteFile("locked/l.mp3", "1");
  // Mode 0 takes every permission away, so listing the folder fails.
  ASSERT_EQ(::chmod((dir.Path() / "locked").c_str(), 0), 0);
  Type((dir.Path() / "locked").string());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ui.Messages.empty(); }));
  // rfind with position 0 is a starts-with check: the text, "\r" as the program's line break, the
  // path, then " (" before the reason.
  EXPECT_EQ(ui.Messages[0].Text.rfind("Не удалось открыть:\r" + (dir.Path() / "locked").string() + " (", 0), 0u);
  EXPECT_TRUE(Shows(folder));
  EXPECT_EQ(panel.Files().ListView1.Count(), 2);
}

// The note is found by its exact text. It stays hidden while a listing is whole.
TEST_F(FolderPathTest, AStoppedListingIsMarkedIncompleteUntilListedWhole) {
  ASSERT_TRUE(Shows(folder));
  QLabel* note = nullptr;
  for (QLabel* label : panel.findChildren<QLabel*>())
    if (label->text().toStdString() == bd::kListIncompleteNote) note = label;
  ASSERT_NE(note, nullptr);
  EXPECT_FALSE(note->isVisibleTo(&panel));
  {
    // Only inside this block does the scripted progress cut the refresh short after one file. The
    // list then has 1 row and the note shows. Once the scope ends, a new refresh lists both files
    // and hides the note again.
    bd::test::TScriptedProgress stopAfterOne(1);
    bar.findChild<QToolButton*>()->click();  // lists the folder again
    EXPECT_TRUE(QTest::qWaitFor([&] { return note->isVisibleTo(&panel); }));
    EXPECT_EQ(panel.Files().ListView1.Count(), 1);
  }
  bar.findChild<QToolButton*>()->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !note->isVisibleTo(&panel); }));
  EXPECT_EQ(panel.Files().ListView1.Count(), 2);
}

}  // namespace
