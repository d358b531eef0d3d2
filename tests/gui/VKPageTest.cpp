// The VK page of the window, offscreen, against the VK stand-in: the sign-in by the
// pasted address where no browser can start, the albums and tracks, and a save whose
// token expires half way, which signs in again and completes.

#include "gui/VKPage.h"

#include "ScriptedUI.h"
#include "TestSupport.h"
#include "VKStandIn.h"
#include "gui/HeaderBar.h"
#include "gui/ListViewTable.h"
#include "gui/MainWindow.h"
#include "online/HttpClient.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QAction>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

class VKPageGuiTest : public ::testing::Test {
 protected:
  // The window is shown so that isVisible() can be true for its children; Qt reports a widget as
  // hidden while its window is not shown.
  void SetUp() override {
    ASSERT_TRUE(standIn.Running());
    window->show();
  }
  // Emits the header's signal directly, as a click on the VK page button does.
  void ChooseVKPage() { emit window->Header()->pageClicked(bd::pgVK); }
  VKPage& Page() { return window->VKPageWidget(); }
  // The address the stand-in's sign-in ends on.
  std::string SignInRedirect() {
    bd::THttpRequest request;
    request.Url = window->VK().SignInAddress();
    request.FollowRedirects = false;
    bd::TJobControl control;
    return bd::HttpGet(request, control).Location;
  }
  // The table shows new rows in batches, as the event loop turns.
  int ShownRows() {
    // Waits up to two seconds for the view to hold as many rows as lvVK. It returns the view's
    // count whatever the wait's outcome, so a timeout shows as a wrong number in the caller.
    static_cast<void>(QTest::qWaitFor(
        [this] { return Page().Table().model()->rowCount() == window->Form().lvVK.Count(); }, 2000));
    return Page().Table().model()->rowCount();
  }
  void PasteAddress(const std::string& address) {
    Page().AddressField().setText(QString::fromStdString(address));
    // Return submits the pasted address, as a user does after pasting.
    QTest::keyClick(&Page().AddressField(), Qt::Key_Return);
  }
  json ServerTrack(int32_t id) const {
    const json state = standIn.State();
    for (const json& track : state["tracks"])
      if (track["aid"] == id) return track;
    // A missing id gives a null json, which compares unequal to any expected value in the caller.
    return {};
  }

  bd::test::TVKStandIn standIn;
  bd::test::TVKSettings settings{standIn};
  bd::test::TScriptedInterface ui;
  std::unique_ptr<MainWindow> window = std::make_unique<MainWindow>();
};

TEST_F(VKPageGuiTest, WithoutABrowserTheAddressIsPastedAndTheListsCome) {
  // The stored token is cleared, so the page has to sign in.
  bd::StoreVKAccessToken("");
  ChooseVKPage();
  EXPECT_EQ(window->PageSelected(), bd::pgVK);
  EXPECT_FALSE(Page().BrowserShown());
  // The reason text names the offscreen platform and the sign-in address with the client id.
  EXPECT_TRUE(Page().SignInReason().text().contains("offscreen")) << Page().SignInReason().text().toStdString();
  EXPECT_TRUE(Page().SignInReason().text().contains("/authorize?client_id=1234567"));
  EXPECT_TRUE(Page().AddressField().isVisible());
  // The action button stays disabled until sign-in succeeds.
  EXPECT_FALSE(window->ActionButton()->isEnabled());

  // An address carrying an error fragment shows the error in the reason text and leaves the field
  // open.
  PasteAddress(standIn.Address() + "/blank.html#error=access_denied");
  EXPECT_EQ(Page().SignInReason().text(), "Вход не выполнен: access_denied");
  PasteAddress(SignInRedirect());
  EXPECT_FALSE(Page().AddressField().isVisible());
  // After a real sign-in the lists load: 12 tracks, and 5 albums with the all-songs entry first.
  EXPECT_EQ(ShownRows(), 12);
  EXPECT_EQ(Page().Albums().count(), 5);
  EXPECT_EQ(Page().Albums().item(0)->text(), "<Все песни>");
  EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(VKPageGuiTest, ASaveWhoseTokenExpiresSignsInAgainAndCompletes) {
  // The token is not cleared here, so the page lists the tracks without a sign-in.
  ChooseVKPage();
  ASSERT_EQ(ShownRows(), 12);
  Page().Table().selectRow(0);
  // Row 0 is selected and Shift+Down is pressed twice, so rows 0 to 2 are selected. These are the
  // three tracks whose ids are kept below.
  QTest::keyClick(&Page().Table(), Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(&Page().Table(), Qt::Key_Down, Qt::ShiftModifier);
  ASSERT_TRUE(Page().DownloadButton().isEnabled());
  EXPECT_EQ(Page().SearchArtistAction().text(), "Поиск \"Кино\"");
  bd::TCustomCheck& artist = window->Form().TagEditor().Field(bd::TEditorField::Artist);
  artist.SetText("Новый исполнитель");
  artist.SetChecked(true);
  const std::vector<int32_t> ids{window->Form().SongsFromVK[0].ID, window->Form().SongsFromVK[1].ID,
                                 window->Form().SongsFromVK[2].ID};
  // The server is told through its control path to revoke the token, so the save below meets a
  // token that stopped working.
  standIn.Get("/_control?revoke_after=1");

  QTest::mouseClick(window->ActionButton(), Qt::LeftButton);
  EXPECT_TRUE(Page().AddressField().isVisible());
  // The save waits, with the address field shown, instead of failing with a message.
  EXPECT_TRUE(window->VK().SavePending());
  EXPECT_TRUE(ui.Messages.empty());

  // Pasting a fresh sign-in address completes the pending save for all three tracks.
  PasteAddress(SignInRedirect());
  EXPECT_FALSE(window->VK().SavePending());
  for (int32_t id : ids) EXPECT_EQ(ServerTrack(id)["artist"], "Новый исполнитель") << id;
  // Column 1 of row 2, the last selected track, shows the new artist.
  EXPECT_EQ(Page().Table().model()->data(Page().Table().model()->index(2, 1)).toString(), "Новый исполнитель");
  EXPECT_TRUE(ui.Messages.empty());
}

TEST_F(VKPageGuiTest, TheArrowKeysBringEachTracksLyricsIntoTheEditor) {
  ChooseVKPage();
  ASSERT_EQ(ShownRows(), 12);
  const bd::TCustomCheck& lyrics = window->Form().TagEditor().Field(bd::TEditorField::Lyrics);
  Page().Table().selectRow(0);
  // Selecting a row loads that track's lyrics into the editor.
  EXPECT_EQ(lyrics.Text(), "Первая строка 1\r\nВторая строка");
  QTest::keyClick(&Page().Table(), Qt::Key_Down);
  EXPECT_EQ(lyrics.Text(), "");  // a track without lyrics
  // Four more presses move from row 1 to row 5. Its lyrics carry the number 6, one more than the
  // row index.
  for (int row = 2; row <= 5; ++row) QTest::keyClick(&Page().Table(), Qt::Key_Down);
  EXPECT_EQ(lyrics.Text(), "Первая строка 6\r\nВторая строка");
  EXPECT_TRUE(ui.Messages.empty());
}

}  // namespace
