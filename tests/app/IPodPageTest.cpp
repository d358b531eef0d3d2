// The iPod page against device trees made by libgpod: the devices found, the artist
// list and its rows, files added, edits made through the tag editor, the unmount.

#include "app/IPodPage.h"

#include "IPodFixtures.h"
#include "ScriptedUI.h"
#include "TestSupport.h"
#include "model/SongFixtures.h"

#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace bd {
namespace {

namespace fs = std::filesystem;

// The page reads a mount table file from the temporary folder and fills the form's iPod list. The
// tag editor is given the page, so its edits of device tracks go through it.
class IPodPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The table starts with only /proc, so a Scan before Mounted finds no device.
    page.SetMountTablePath(dir.WriteFile("mounts", "proc /proc proc rw 0 0\n"));
    form.TagEditor().SetIPodTracks(&page);
  }

  // The tree is first built as an iPod Video so AddDeviceTracks can write the tracks. DescribeAs
  // then turns it into `model`, so even a phone tree holds those tracks.
  std::string Device(const std::string& name, const std::vector<test::TDeviceTrack>& tracks,
                     const char* model = test::kIPodVideo) {
    const std::string mount = dir / name;
    // Tracks go on as libgpod writes them, before the tree may become a phone's.
    EXPECT_TRUE(test::MakeIPodTree(mount, test::kIPodVideo, name));
    EXPECT_TRUE(test::AddDeviceTracks(mount, tracks));
    EXPECT_TRUE(test::DescribeAs(mount, model));
    return mount;
  }
  // The mount table lists `mounts` as mounted devices.
  void Mounted(const std::vector<std::string>& mounts) {
    // The mounts get block devices sdb1, sdc1 and so on, in order. The eject test expects its only
    // device to be /dev/sdb1.
    std::string table = "proc /proc proc rw 0 0\n";
    for (size_t i = 0; i < mounts.size(); ++i)
      table += "/dev/sd" + std::string(1, static_cast<char>('b' + i)) + "1 " + mounts[i] + " vfat rw 0 0\n";
    dir.WriteFile("mounts", table);
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    // The caption is "#" and a four-digit track number, and SubItems[1] holds the title, as in
    // "#0001 Первая".
    for (const TListItem& row : form.lvIPod.Items()) captions.push_back(row.Caption + " " + row.SubItems[1]);
    return captions;
  }
  int ArtistIndex(const std::string& artist) const {
    const auto& artists = page.Artists();
    // When the artist is absent, the result equals Artists().size(); the editing test relies on
    // this.
    return static_cast<int>(std::find(artists.begin(), artists.end(), artist) - artists.begin());
  }
  std::unique_ptr<TIPodDatabase> Reopen(const std::string& mount) const {
    std::string error;
    // Opening the database afresh reads what reached the disk rather than the page's own copies.
    return TIPodDatabase::Open(mount, error);
  }

  test::TTempDir dir;
  test::TScriptedInterface ui;
  test::TScriptedProgress progress;
  TfrLocalFiles files;
  TMainForm form{files};
  TIPodPage page{form};
};

// The second track is the video that the page keeps as an empty song. The third has no artist and
// is listed under the unknown-artist entry.
const std::vector<test::TDeviceTrack> kLibrary = {
    {"Первая", "Артист", "Альбом", "Rock", 1, 2001},
    {"Клип", "Артист", "", "", 0, 0, true},
    {"Без имени", "", "Сборник", "", 0, 0},
    {"Вторая", "Артист", "Альбом", "Rock", 2, 2001},
};

TEST_F(IPodPageTest, NoDeviceIsSaidPlainlyAndLeavesTheEditorEmpty) {
  // The first Scan reports a change because the message is set. The second Scan returns false
  // because nothing changed.
  EXPECT_TRUE(page.Scan());
  EXPECT_EQ(page.Message(), "Нет подключенных устройств");
  EXPECT_EQ(page.DeviceCount(), 0);
  form.ChoosePage(pgIPod);
  EXPECT_EQ(form.iPodIndex, -1);
  EXPECT_FALSE(form.ActionEnabled());
  EXPECT_FALSE(form.EditorPagesVisible());
  EXPECT_FALSE(page.Scan());  // nothing changed
}

TEST_F(IPodPageTest, OneDeviceIsReadAtOnceAndItsRowsFollowTheChosenArtist) {
  Mounted({Device("ipod", kLibrary)});
  ASSERT_TRUE(page.Scan());
  EXPECT_EQ(page.Message(), "");
  // A single device is chosen at once.
  ASSERT_EQ(form.iPodIndex, 0);
  EXPECT_EQ(page.Artists(), (std::vector<std::string>{"Артист", "<неизвесный иполнитель>"}));
  // Every track has its song, the video an empty one, so positions stay.
  ASSERT_EQ(form.SongsFromIPod[0].size(), 4u);
  EXPECT_TRUE(form.SongsFromIPod[0][1].FileName.empty());
  EXPECT_TRUE(form.lvIPod.Items().empty());  // no artist chosen yet

  page.ChooseArtist(ArtistIndex("Артист"));
  EXPECT_EQ(Captions(), (std::vector<std::string>{"#0001 Первая", "#0004 Вторая"}));
  // Data holds the track id, so the second row under "Артист" carries 4.
  EXPECT_EQ(form.lvIPod.Item(1).Data, 4);
  page.ChooseArtist(ArtistIndex("<неизвесный иполнитель>"));
  EXPECT_EQ(Captions(), (std::vector<std::string>{"#0003 Без имени"}));

  // Refresh clears the artist choice and the rows but keeps the device's songs.
  page.Refresh();
  EXPECT_TRUE(form.lvIPod.Items().empty());
  EXPECT_EQ(page.SelectedArtist(), -1);
  EXPECT_EQ(form.SongsFromIPod[0].size(), 4u);
}

TEST_F(IPodPageTest, TwoDevicesWaitForAChoiceAndDevicesComeAndGo) {
  const std::string first = Device("first", kLibrary);
  const std::string second = Device("second", {{"Одна", "Другой", "", "", 0, 0}}, test::kIPodNano);
  Mounted({first, second});
  ASSERT_TRUE(page.Scan());
  EXPECT_EQ(page.DeviceCount(), 2);
  EXPECT_EQ(page.Device(1).Name(), "second");
  EXPECT_EQ(page.Message(), "Выберите устройство");
  // With two devices none is chosen, and neither device's songs are read until SelectDevice.
  EXPECT_EQ(form.iPodIndex, -1);
  EXPECT_TRUE(form.SongsFromIPod[0].empty());
  EXPECT_TRUE(form.SongsFromIPod[1].empty());

  page.SelectDevice(1);
  EXPECT_EQ(page.Artists(), (std::vector<std::string>{"Другой"}));
  // Choosing device 1 reads only that device's songs.
  EXPECT_TRUE(form.SongsFromIPod[0].empty());

  // The device left becomes index 0 and is chosen automatically.
  Mounted({second});  // the first was pulled out
  ASSERT_TRUE(page.Scan());
  EXPECT_EQ(page.DeviceCount(), 1);
  EXPECT_EQ(page.Device(0).Name(), "second");
  EXPECT_EQ(form.iPodIndex, 0);

  Mounted({});
  page.SetExtraMountPoints({first});  // a folder named by the user counts as well
  ASSERT_TRUE(page.Scan());
  EXPECT_EQ(page.Device(0).MountPoint(), first);
}

TEST_F(IPodPageTest, AddedSongsJoinTheListsAndARejectedFileIsToldOnce) {
  const std::string mount = Device("ipod", {{"Первая", "Артист", "Альбом", "Rock", 1, 2001}});
  Mounted({mount});
  page.Scan();
  TSong song;
  song.Title = "Новая";
  song.Artist = "Новый артист";
  // The text file sits between the two MP3s. It is the only failure, reported in a single message,
  // and the MP3s still become tracks 2 and 3.
  const std::vector<std::string> added = {test::MakeTaggedMp3(dir / "a.mp3", song, 64),
                                          dir.WriteFile("notes.txt", "text"),
                                          test::MakeTaggedMp3(dir / "b.mp3", song)};
  const TBatchResult failures = page.AddSongs(added);
  ASSERT_EQ(failures.Failures().size(), 1u);
  EXPECT_EQ(failures.Failures()[0].Name, "notes.txt не добавлен");
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Caption, "Ошибка");
  EXPECT_NE(ui.Messages[0].Text.find("notes.txt не добавлен"), std::string::npos);

  ASSERT_EQ(form.SongsFromIPod[0].size(), 3u);
  // A device song's FileName is "#" and its track id, not a path.
  EXPECT_EQ(form.SongsFromIPod[0][2].FileName, "#0003");
  EXPECT_EQ(page.Artists(), (std::vector<std::string>{"Артист", "Новый артист"}));
  page.ChooseArtist(1);
  EXPECT_EQ(Captions(), (std::vector<std::string>{"#0002 Новая", "#0003 Новая"}));
  // A fresh read of the database shows the added tracks were written to the device.
  EXPECT_EQ(Reopen(mount)->TrackCount(), 3);
}

TEST_F(IPodPageTest, TheTagEditorWritesTagsAndCoverToTheDevice) {
  const std::string mount = Device("ipod", kLibrary);
  Mounted({mount});
  page.Scan();
  form.ChoosePage(pgIPod);
  page.ChooseArtist(ArtistIndex("Артист"));
  // Row 1 under "Артист" is track 4, because rows follow track number.
  form.lvIPod.SelectOnly(1);  // #0004 Вторая
  form.SelectionChanged();
  ASSERT_TRUE(form.EditorPagesVisible());
  EXPECT_EQ(form.TagEditor().Field(TEditorField::Title).Text(), "Вторая");

  form.TagEditor().Field(TEditorField::Title).SetText("Исправленная");
  form.TagEditor().Field(TEditorField::Artist).SetText("Новый");
  TCoverImage cover;
  ASSERT_TRUE(cover.LoadFromBytes(test::Jpeg(90, 90, true)));
  form.TagEditor().SetCoverToWrite(cover);
  // RunAction saves the editor's title, artist and cover through the page to the device.
  form.RunAction();
  EXPECT_TRUE(ui.Messages.empty()) << ui.Messages[0].Text;
  EXPECT_EQ(form.SongsFromIPod[0][3].Title, "Исправленная");
  // Inequality with Artists().size() means the new artist is now listed.
  EXPECT_NE(ArtistIndex("Новый"), static_cast<int>(page.Artists().size()));

  const std::unique_ptr<TIPodDatabase> device = Reopen(mount);
  EXPECT_EQ(device->Song(4).Title, "Исправленная");
  EXPECT_EQ(device->Song(4).Artist, "Новый");
  EXPECT_EQ(device->Song(1).Title, "Первая");
  TCoverImage stored;
  EXPECT_TRUE(device->LoadTrackArtwork(4, stored));
  // The cover page shows a device track's artwork.
  form.TagEditor().SetCurrentPage(TEditorPage::Cover);
  // The caption reports the stored artwork's size, which the test takes from the device rather
  // than from the 90x90 image it gave.
  EXPECT_EQ(form.TagEditor().CoverCaption(), "Обложка " + std::to_string(stored.Width()) + "x" +
                                                 std::to_string(stored.Height()));
}

TEST_F(IPodPageTest, AnEditTheDeviceCannotTakeIsListedAndTheTracksStay) {
  // The tree is described as a phone, which the page reports as not writable.
  const std::string mount = Device("phone", kLibrary, test::kIPhone);
  Mounted({mount});
  page.Scan();
  ASSERT_FALSE(page.Device(0).Writable());
  form.ChoosePage(pgIPod);
  page.ChooseArtist(ArtistIndex("Артист"));
  form.lvIPod.SelectOnly(0);
  form.SelectionChanged();
  form.TagEditor().Field(TEditorField::Title).SetText("Исправленная");
  // The save fails with one message naming the device's ReadOnlyReason, and neither the device nor
  // the form's copy of the track changes.
  form.RunAction();
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_NE(ui.Messages[0].Text.find("Не удалось сохранить"), std::string::npos);
  EXPECT_NE(ui.Messages[0].Text.find(page.Device(0).ReadOnlyReason()), std::string::npos);
  EXPECT_EQ(Reopen(mount)->Song(1).Title, "Первая");
  EXPECT_EQ(form.SongsFromIPod[0][0].Title, "Первая");
}

TEST_F(IPodPageTest, EjectAsksTheSystemToUnmountTheSelectedDevice) {
  const std::string mount = Device("ipod", kLibrary);
  Mounted({mount});
  page.Scan();
  const std::string bin = (dir.Path() / "bin").string();
  // A script named udisksctl, alone on PATH, records its arguments in "called".
  const std::string tool = dir.WriteFile("bin/udisksctl", "#!/bin/sh\necho \"$*\" > '" + (dir / "called") + "'\n");
  chmod(tool.c_str(), 0755);
  const std::string savedPath = std::getenv("PATH");
  setenv("PATH", bin.c_str(), 1);
  const TWriteResult ejected = page.Eject();
  // PATH is restored before any expectation runs, so a failure cannot leave it changed for later
  // tests.
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_TRUE(ejected) << ejected.Reason();
  EXPECT_EQ(test::ReadWholeFile(dir / "called"), "unmount -b /dev/sdb1\n");
}

}  // namespace
}  // namespace bd
