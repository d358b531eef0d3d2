// The iPod page of the window, offscreen, with device trees made by libgpod: the
// plain word without a device, the device's button, artists and tracks, and an edit
// saved through the tag editor below.

#include "gui/IPodPage.h"

#include "IPodFixtures.h"
#include "ScriptedUI.h"
#include "TestSupport.h"
#include "base/BrevantDurovaConfig.h"
#include "gui/HeaderBar.h"
#include "gui/ListViewTable.h"
#include "gui/MainWindow.h"
#include "gui/TagEditorFrame.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Each test gets a new window whose iPod scanner reads a mount table listing only /proc, so no
// device of the machine it runs on can appear. Devices come only from the temporary trees that
// tests pass to SetExtraMountPoints.
class IPodPageGuiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears the Main, MainForm and iPod sections so that values stored by another test do not
    // carry over into this one.
    for (const char* section : {"Main", "MainForm", "iPod"}) bd::Settings().EraseSection(section);
    window.IPod().SetMountTablePath(dir.WriteFile("mounts", "proc /proc proc rw 0 0\n"));
  }

  // Emits the header's signal directly, as a click on the iPod label would, so the label's
  // position is never needed.
  void ChooseIPodPage() { emit window.Header()->pageClicked(bd::pgIPod); }
  IPodPage& Page() { return window.IPodPageWidget(); }

  bd::test::TTempDir dir;
  bd::test::TScriptedInterface ui;
  MainWindow window;
};

TEST_F(IPodPageGuiTest, WithoutADeviceThePageSaysSoAndNothingCanBeSaved) {
  ChooseIPodPage();
  EXPECT_EQ(window.PageSelected(), bd::pgIPod);
  EXPECT_EQ(Page().MessageLabel().text(), "Нет подключенных устройств");
  EXPECT_TRUE(Page().DeviceButtons().buttons().isEmpty());
  EXPECT_FALSE(window.ActionButton()->isEnabled());
  // Two items on an iPod: nothing there to rename.
  EXPECT_EQ(window.TagEditModeBox()->count(), 2);
}

TEST_F(IPodPageGuiTest, TheDevicesArtistsAndTracksAreShownAndAnEditIsSaved) {
  const std::string mount = dir / "ipod";
  ASSERT_TRUE(bd::test::MakeIPodTree(mount, bd::test::kIPodVideo, "Мой iPod"));
  ASSERT_TRUE(bd::test::AddDeviceTracks(mount, {{"Первая", "Артист", "Альбом", "Rock", 1, 2001},
                                                {"Вторая", "", "Сборник", "", 2, 0}}));
  // The temporary tree is added next to the mount table's entries, and since the table lists only
  // /proc it is the one device found.
  window.IPod().SetExtraMountPoints({mount});
  ChooseIPodPage();
  ASSERT_EQ(Page().DeviceButtons().buttons().size(), 1);
  EXPECT_EQ(Page().DeviceButtons().button(0)->text(), "Мой iPod");
  EXPECT_TRUE(Page().DeviceButtons().button(0)->isChecked());
  EXPECT_TRUE(Page().AddButton().isEnabled());
  QListWidget& artists = Page().ArtistList();
  ASSERT_EQ(artists.count(), 2);
  // The second track has an empty artist, so it is grouped under the placeholder entry listed
  // after the named artist.
  EXPECT_EQ(artists.item(1)->text(), "<неизвесный иполнитель>");
  // No artist is current yet, so the track table stays empty until one is chosen.
  EXPECT_EQ(Page().Table().model()->rowCount(), 0);

  artists.setCurrentRow(0);
  // Rows reach the model in batches, and flushing makes the chosen artist's one track countable at
  // once.
  Page().Table().Model().FlushPendingRows();
  ASSERT_EQ(Page().Table().model()->rowCount(), 1);
  EXPECT_EQ(Page().Table().model()->index(0, 0).data().toString(), "#0001");

  Page().Table().selectRow(0);
  ASSERT_TRUE(window.ActionButton()->isEnabled());
  window.Form().TagEditor().Field(bd::TEditorField::Title).SetText("Исправленная");
  QTest::mouseClick(window.ActionButton(), Qt::LeftButton);
  // Saving showed no message; if it had, the streamed text would name the first one.
  EXPECT_TRUE(ui.Messages.empty()) << ui.Messages.front().Text;
  std::string error;
  // Reopening the database from the tree shows the title reached the device's database and not
  // only the table.
  EXPECT_EQ(bd::TIPodDatabase::Open(mount, error)->Song(1).Title, "Исправленная");
  // The table's third column is refreshed with the saved title without choosing the artist again.
  EXPECT_EQ(Page().Table().model()->index(0, 2).data().toString(), "Исправленная");
}

TEST_F(IPodPageGuiTest, AReadOnlyDeviceSaysWhyAndOffersNoAdding) {
  const std::string mount = dir / "phone";
  ASSERT_TRUE(bd::test::MakeIPodTree(mount, bd::test::kIPhone, "Телефон"));
  window.IPod().SetExtraMountPoints({mount});
  ChooseIPodPage();
  EXPECT_FALSE(Page().AddButton().isEnabled());
  // The disabled button still carries a tooltip that explains why nothing can be added to this
  // device.
  EXPECT_FALSE(Page().AddButton().toolTip().isEmpty());
}

}  // namespace
