// The cover window from the cover page's "Выбрать", against local Amazon, MusicBrainz
// and Cover Art Archive servers: the window comes up at once, candidates and their
// pictures fill it, the chosen cover goes to the page and "Сохранить" writes it.

#include "CoverSearchServers.h"
#include "EditorWindowFixture.h"
#include "gui/WebSearchCover.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace bd::test {
namespace {

class WebSearchCoverGuiTest : public TEditorWindowTest {
 protected:
  std::string AddMp3(const std::string& name) {
    TSong tags;
    tags.Artist = "Dynamo Go";
    tags.Album = "Affordable Pop Music";
    const std::string path = dir.WriteFile("music/" + name, MpegFrames(4));
    EXPECT_TRUE(WriteSong(path, tags));
    return path;
  }
  // Runs `inside` on the cover window once it is open.
  static void WhenOpen(const std::function<void(WebSearchCoverWindow&)>& inside) {
    // Unlike the album test, the window is not closed here. inside must close it itself, by
    // choosing or by reject.
    QTimer::singleShot(0, [inside] {
      auto* window = qobject_cast<WebSearchCoverWindow*>(QApplication::activeModalWidget());
      ASSERT_NE(window, nullptr);
      inside(*window);
    });
  }
  // "Выбрать" of the cover page's "Искать в интернете".
  void ChooseFromWindow() {
    // Checks that the button's menu holds exactly one action, "Выбрать", and triggers it; the
    // window then opens modally.
    QToolButton& search = ButtonIn<QToolButton>(*window->TagEditor().CoverPage(), "Искать в интернете");
    ASSERT_NE(search.menu(), nullptr);
    ASSERT_EQ(search.menu()->actions().size(), 1);
    EXPECT_EQ(search.menu()->actions().front()->text(), "Выбрать");
    search.menu()->actions().front()->trigger();
  }
  static bool Blank(const QImage& icon) {
    // Only the centre pixel is tested for white.
    return icon.pixelColor(icon.width() / 2, icon.height() / 2) == QColor(Qt::white);
  }
  static QImage Icon(const QListView& list, int row) {
    // Reads the row's picture from its DecorationRole; a row without one gives a null image.
    return list.model()->data(list.model()->index(row, 0), Qt::DecorationRole).value<QImage>();
  }

  TOnlineSettingsScope online_;
};

TEST_F(WebSearchCoverGuiTest, TheChosenCandidateBecomesTheCoverAndIsSaved) {
  TCoverSearchServers servers(online_);
  ASSERT_TRUE(servers.Running());
  const std::string a = AddMp3("a.mp3");
  const std::string b = AddMp3("b.mp3");
  Start();
  SelectRows({RowOf("a.mp3"), RowOf("b.mp3")});
  ShowEditorPage(TEditorPage::Cover);
  SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
  WhenOpen([&](WebSearchCoverWindow& cover) {
    // Up before any answer.
    EXPECT_EQ(cover.windowTitle(), "Обложки");
    EXPECT_EQ(cover.Candidates()->model()->rowCount(), 0);
    EXPECT_FALSE(cover.ChooseButton()->isEnabled());
    // Waits up to a minute until 11 candidates are counted and the progress has stopped, so all
    // pictures have arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cover.FoundLabel()->text() == "Найдено: 11" && !progress.Running(); },
                                60'000));
    QListView& list = *cover.Candidates();
    for (int row = 0; row < list.model()->rowCount(); ++row) {
      const QImage icon = Icon(list, row);
      EXPECT_EQ(icon.size(), QSize(75, 75));
      EXPECT_FALSE(Blank(icon)) << "the picture of row " << row << " is drawn";
    }
    // A 60 by 30 picture is fitted to the width and centred: blank above it.
    EXPECT_TRUE(Blank(Icon(list, 0).copy(0, 0, 75, 5)));
    EXPECT_FALSE(cover.MessageLabel()->isVisible());
    list.setCurrentIndex(list.model()->index(0, 0));
    EXPECT_TRUE(cover.ChooseButton()->isEnabled());
    // With the selection cleared, the choose button is disabled, though the current index stays.
    list.clearSelection();
    EXPECT_FALSE(cover.ChooseButton()->isEnabled()) << "nothing selected, nothing to choose";
    // Row 10 is the last of the 11 candidates.
    list.setCurrentIndex(list.model()->index(10, 0));
    EXPECT_TRUE(cover.ChooseButton()->isEnabled());
    // "Просмотр": the large picture in a window of its own.
    EXPECT_EQ(cover.PreviewButton()->toolTip(), "Просмотр");
    cover.PreviewButton()->click();
    const auto previews = cover.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    // The preview is found as a direct QLabel child shown as its own window.
    const auto preview = std::find_if(previews.begin(), previews.end(), [](QLabel* label) { return label->isWindow(); });
    ASSERT_NE(preview, previews.end());
    EXPECT_EQ((*preview)->windowTitle(), "Обложка 640x640");
    // The preview shows the archive's large picture, not the list's icon.
    EXPECT_EQ((*preview)->pixmap().width(), TCoverSearchServers::kArchiveLargeSide);
    // Choosing closes the window and hands the cover to the page.
    cover.ChooseButton()->click();
  });
  ChooseFromWindow();
  SetProcessMessagesHook({});
  EXPECT_TRUE(ui.Messages.empty()) << (ui.Messages.empty() ? "" : ui.Messages.front().Text);
  TagEditorFrame& frame = window->TagEditor();
  EXPECT_EQ(frame.CoverCaption()->text(), "Обложка 640x640");
  EXPECT_TRUE(frame.CoverCheckBox()->isChecked());
  Save();
  EXPECT_EQ(frame.CoverCaption()->text(), "Обложка 640x640") << "the page shows the saved cover";
  for (const std::string& path : {a, b}) {
    TCoverImage written;
    ASSERT_TRUE(LoadCover(path, written)) << path;
    // Both selected files were written with the large picture.
    EXPECT_EQ(written.Width(), TCoverSearchServers::kArchiveLargeSide);
  }
}

TEST_F(WebSearchCoverGuiTest, ACancelledSearchLeavesTheWindowUsableAndADoubleClickChooses) {
  TCoverSearchServers servers(online_);
  ASSERT_TRUE(servers.Running());
  AddMp3("a.mp3");
  Start();
  SelectRows({RowOf("a.mp3")});
  ShowEditorPage(TEditorPage::Cover);
  WebSearchCoverWindow* open = nullptr;
  // The user cancels as soon as Amazon's products are listed, before their pictures.
  SetProcessMessagesHook([&] {
    QCoreApplication::processEvents();
    if (open != nullptr && open->Candidates()->model()->rowCount() > 0) progress.Cancel();
  });
  WhenOpen([&](WebSearchCoverWindow& cover) {
    open = &cover;
    // Waits for the stop to take effect and the progress to end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress.Stop() && !progress.Running(); }, 60'000));
    open = nullptr;
    QListView& list = *cover.Candidates();
    // The 10 candidates that arrived before the cancel stay listed, one fewer than the full
    // search's 11, and their pictures are not loaded.
    EXPECT_EQ(list.model()->rowCount(), 10) << "what arrived stays";
    EXPECT_EQ(cover.FoundLabel()->text(), "Найдено: 10");
    EXPECT_TRUE(Blank(Icon(list, 1)));
    // No request reached the MusicBrainz release search, so the cancel stopped the search before
    // that stage.
    for (const auto& request : servers.Services().Log()) EXPECT_NE(request["path"], "/ws/2/release/");
    const QRect first = list.visualRect(list.model()->index(0, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, first.center());
    // A click selects the first row and a double click chooses it, closing the window with its 500
    // by 500 cover.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, first.center());
  });
  ChooseFromWindow();
  SetProcessMessagesHook({});
  EXPECT_TRUE(ui.Messages.empty()) << (ui.Messages.empty() ? "" : ui.Messages.front().Text);
  EXPECT_EQ(window->TagEditor().CoverCaption()->text(), "Обложка 500x500");
}

TEST_F(WebSearchCoverGuiTest, AServiceWithoutItsKeysSaysSoInTheWindow) {
  TCoverSearchServers servers(online_);
  ASSERT_TRUE(servers.Running());
  // Without the Amazon key only one candidate is found, and the window names the missing setting.
  online_.Set("AmazonAccessKey", "");
  const std::string a = AddMp3("a.mp3");
  Start();
  SelectRows({RowOf("a.mp3")});
  ShowEditorPage(TEditorPage::Cover);
  SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
  WhenOpen([&](WebSearchCoverWindow& cover) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return cover.FoundLabel()->text() == "Найдено: 1" && !progress.Running(); },
                                60'000));
    EXPECT_TRUE(cover.MessageLabel()->isVisible());
    EXPECT_TRUE(cover.MessageLabel()->text().contains("AmazonAccessKey")) << cover.MessageLabel()->text().toStdString();
    // Rejecting closes the window with no cover chosen, so the page keeps "Нет обложки".
    cover.reject();
  });
  ChooseFromWindow();
  SetProcessMessagesHook({});
  EXPECT_TRUE(ui.Messages.empty()) << "closing the window is no error";
  EXPECT_EQ(window->TagEditor().CoverCaption()->text(), "Нет обложки");
}

}  // namespace
}  // namespace bd::test
