// The report designer through its widgets, and the report buttons and menu of the local
// files panel: what the user types and clicks reaches the templates file and the
// report files.

#include "ScriptedUI.h"
#include "TestSupport.h"
#include "base/BrevantDurovaConfig.h"
#include "gui/LocalFilesPanel.h"
#include "gui/ReportDesignerWindow.h"
#include "model/SongFixtures.h"
#include "model/SongListView.h"


#include <algorithm>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <gtest/gtest.h>

namespace bd::test {
namespace {

class ReportDesignerGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loading the settings from a fresh temporary directory comes first, so the templates file
    // written below is this test's own and no earlier run's templates show in the combo or the
    // menu.
    LoadSettings({settings_.Path().string(), "", settings_ / "settings.ini"});
    TReportTemplates store;
    // Each template is three texts: a header, a line repeated for each song and a footer. With
    // empty footers, the window and the panel menu each start with exactly these two entries.
    store.Write("Список", {"<album>\n", "<num>. <title>\n", ""});
    store.Write("Страница (html)", {"<h1><album></h1>\n", "<p><title></p>\n", ""});
    ASSERT_TRUE(store.Save());
    MarkReportTemplatesChanged();
  }

  // A fresh store read from disk, so the checks see what was saved and not what the window holds
  // in memory.
  static TReportTemplates Stored() {
    TReportTemplates store;
    store.Load();
    return store;
  }

  TTempDir settings_;
  TTempDir dir_;
  TScriptedInterface ui;
};

TEST_F(ReportDesignerGuiTest, TypedTemplatesPreviewSaveAndWriteTheirReport) {
  // Both rows are selected, and the preview lists both songs, numbered 1 and 2 in list order.
  TListView view(FileSongColumns());
  TSongs songs(2);
  songs[0].Title = "Rock & Roll";
  songs[1].Title = "Blues";
  for (TSong& song : songs) song.Album = "Album";
  for (int i = 1; i <= 2; ++i) {
    TListItem row;
    row.Data = i;
    row.Selected = true;
    view.Add(row);
  }

  ReportDesignerWindow window(view, songs);
  ASSERT_EQ(window.Templates()->count(), 2);
  // At first no template is chosen, so every button that acts on a template is off.
  EXPECT_EQ(window.Templates()->currentIndex(), -1);
  for (const char* button : {"save", "rename", "delete", "saveResult"})
    EXPECT_FALSE(window.Button(button)->isEnabled()) << button;

  window.Templates()->setCurrentIndex(0);
  // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the test
  // emits it to load the template as a click would.
  emit window.Templates()->activated(0);
  EXPECT_EQ(window.Editor(TfReportDesigner::edBody)->toPlainText(), QStringLiteral("<num>. <title>\n"));
  // Header "<album>\n" gives "Album\n", the body gives "1. Rock & Roll\n" and "2. Blues\n", and
  // the empty footer adds nothing; the & stays as typed in the text preview.
  EXPECT_EQ(window.PreviewText()->toPlainText(), QStringLiteral("Album\n1. Rock & Roll\n2. Blues\n"));
  EXPECT_FALSE(window.Button("save")->isEnabled());
  EXPECT_TRUE(window.Button("delete")->isEnabled());

  // The token menu types into the editor of the open tab, at its caret.
  window.EditorTabs()->setCurrentIndex(TfReportDesigner::edFooter);
  QPlainTextEdit* footer = window.Editor(TfReportDesigner::edFooter);
  QTest::keyClicks(footer, "Total: ");
  // The token is looked up by its caption, not by its place in the menu.
  const QList<QAction*> tokens = window.TokenButton()->menu()->actions();
  const auto count = std::find_if(tokens.begin(), tokens.end(),
                                  [](QAction* action) { return action->text() == QStringLiteral("<count>"); });
  ASSERT_NE(count, tokens.end());
  (*count)->trigger();
  EXPECT_EQ(footer->toPlainText(), QStringLiteral("Total: <count>"));
  // <count> gives 2 for the two rows, so the footer reads "Total: 2".
  EXPECT_TRUE(window.PreviewText()->toPlainText().endsWith(QStringLiteral("Total: 2")));
  EXPECT_TRUE(window.Button("save")->isEnabled());

  // Button 1 of the switch shows the HTML page.
  window.ViewSwitch()->button(1)->click();
  EXPECT_EQ(window.PreviewPages()->currentWidget(), window.PreviewHtml());
  QTest::keyClicks(footer, ".");
  EXPECT_EQ(window.PreviewPages()->currentWidget(), window.PreviewText()) << "an edit shows the text again";

  window.Button("save")->click();
  // The saved footer keeps the "." typed while the HTML page was shown.
  EXPECT_EQ(Stored().Read("Список").Footer, "Total: <count>.");
  EXPECT_FALSE(window.Button("save")->isEnabled());

  const std::string report = dir_ / "list.txt";
  // The scripted save dialog answers with this path. Nothing was typed after the dot, so the
  // report ends without a newline.
  ui.SaveChoices = {report};
  window.Button("saveResult")->click();
  EXPECT_EQ(ReadWholeFile(report), "Album\n1. Rock & Roll\n2. Blues\nTotal: 2.");

  // One true answer confirms the delete prompt; the editors then clear and the template is gone
  // from the file as well.
  ui.Answers = {true};
  window.Button("delete")->click();
  EXPECT_EQ(window.Templates()->count(), 1);
  EXPECT_TRUE(footer->toPlainText().isEmpty());
  EXPECT_FALSE(Stored().Exists("Список"));
}

TEST_F(ReportDesignerGuiTest, PanelButtonsFollowTheSelectionAndTheirMenuWritesAReport) {
  LocalFilesPanel panel;
  panel.Files().SetTab(TfrLocalFiles::tabArbitraryFiles);
  const std::string song = dir_.WriteFile("song.mp3", MpegFrames(4));
  TSong tags;
  tags.Title = "Группа крови";
  ASSERT_TRUE(WriteSong(song, tags));
  panel.Files().AddArbitraryFile(song);
  // UpdateButtons is called after each change to the list or the selection, and the buttons are
  // checked only after it runs.
  panel.Files().UpdateButtons();
  ASSERT_EQ(panel.ReportButtons().size(), 2u);
  for (QToolButton* button : panel.ReportButtons()) EXPECT_FALSE(button->isEnabled()) << "nothing selected";

  panel.Files().lvArbitraryFiles.Select(0, true);
  panel.Files().UpdateButtons();
  for (QToolButton* button : panel.ReportButtons()) EXPECT_TRUE(button->isEnabled());

  // The menu is filled as it is about to show, so the signal goes out before its actions are read;
  // entry 1 is the HTML template written second in SetUp.
  emit panel.ReportMenu()->aboutToShow();
  const QList<QAction*> actions = panel.ReportMenu()->actions();
  ASSERT_EQ(actions.size(), 2);
  EXPECT_EQ(actions[1]->text(), QStringLiteral("Страница (html)"));
  const std::string page = dir_ / "page.html";
  ui.SaveChoices = {page};
  actions[1]->trigger();
  // The song has no album tag, so "<album>" gives an empty heading.
  EXPECT_EQ(ReadWholeFile(page), "\xEF\xBB\xBF<h1></h1>\n<p>Группа крови</p>\n");
}

}  // namespace
}  // namespace bd::test
