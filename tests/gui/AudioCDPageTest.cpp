// The audio-CD page of the window with a BIN/CUE image as its drive: the drive's
// button, the track rows, the disc's identifiers, the rip button following the
// selection and the whole-disc toggle, a rip from the band, the MusicBrainz button
// naming the tracks, and a drive without a disc.

#include "../convert/CDImageFixture.h"
#include "LocalServer.h"
#include "MusicBrainzDiscAnswer.h"
#include "ScriptedUI.h"
#include "TestSupport.h"
#include "base/BrevantDurovaConfig.h"
#include "gui/AudioCDPage.h"
#include "gui/AudioConvertFrame.h"
#include "gui/HeaderBar.h"
#include "gui/ListViewTable.h"
#include "gui/MainWindow.h"

#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Each test begins and ends with the CDRip and Convert sections erased, so the image path and
// output folder set by one test never carry into the next.
class AudioCDPageTest : public ::testing::Test {
 protected:
  AudioCDPageTest() { EraseSections(); }
  ~AudioCDPageTest() override { EraseSections(); }
  static void EraseSections() {
    for (const char* section : {"CDRip", "Convert"}) bd::Settings().EraseSection(section);
  }

  // The window with `cue` standing for its drive, on the audio-CD page.
  std::unique_ptr<MainWindow> WindowWithDrive(const std::string& cue) {
    // The CDRip Image setting makes the window take the cue file as its drive; the Convert Dir
    // setting sends rips into dir/out, which must exist first.
    bd::Settings().WriteString("CDRip", "Image", cue);
    std::filesystem::create_directory(dir / "out");
    bd::Settings().WriteString("Convert", "Dir", dir / "out");
    auto window = std::make_unique<MainWindow>();
    window->show();
    // Emitting pageClicked switches to the audio-CD page the same way a click on the header does.
    emit window->Header()->pageClicked(bd::pgAudioCD);
    return window;
  }

  bd::test::TTempDir dir;
  // The messages the window shows are collected here and read by the tests through ui.Messages.
  bd::test::TScriptedInterface ui;
  bd::test::TScriptedProgress progress;
};

TEST_F(AudioCDPageTest, TheImageIsADriveWithItsTracksAndTheRipButtonFollowsTheSelection) {
  // The image has three tracks, so the table gets three rows and row 2 is ripped to Track03.wav.
  const bd::test::TCDImage image =
      bd::test::MakeCDImage(dir, "disc", {{400, 0, false, 0}, {300, 75, false, 0}, {250, 0, false, 0}});
  const auto window = WindowWithDrive(image.Cue);
  AudioCDPage& page = window->AudioCDPageWidget();
  ASSERT_TRUE(page.isVisible());
  ASSERT_EQ(page.DriveButtons().buttons().size(), 1);
  EXPECT_EQ(page.DriveButtons().button(0)->text(), "disc.cue");
  EXPECT_TRUE(page.DriveButtons().button(0)->isChecked());
  EXPECT_FALSE(page.NoteLabel().isVisible());
  EXPECT_TRUE(page.DiscLabel().text().contains(QString::fromStdString(window->Form().AudioCD().FreeDBDiscID())));
  EXPECT_TRUE(page.DiscLabel().text().contains(QString::fromStdString(window->Form().AudioCD().MusicBrainzDiscID())));
  // Rows can be pending in the model, so they are flushed before they are counted or read.
  page.Table().Model().FlushPendingRows();
  ASSERT_EQ(page.Table().model()->rowCount(), 3);
  EXPECT_EQ(page.Table().model()->index(1, 0).data().toString(), "Track02.cda");

  QPushButton* rip = window->RipOrConvertButton();
  EXPECT_EQ(rip->text(), "Грабинг");
  EXPECT_FALSE(rip->isEnabled());
  // The image button toggles whole-disc mode: the first click enables the rip button with nothing
  // selected, and the second click disables it again.
  QTest::mouseClick(&page.ImageButton(), Qt::LeftButton);
  EXPECT_TRUE(rip->isEnabled()) << "a whole disc needs no selection";
  QTest::mouseClick(&page.ImageButton(), Qt::LeftButton);
  EXPECT_FALSE(rip->isEnabled());

  // Selecting row 2 (the third track) is enough to enable the rip; its output must match
  // image.TrackPcm(2) byte for byte and come with a rip.log.
  page.Table().selectRow(2);
  EXPECT_TRUE(rip->isEnabled());
  QTest::mouseClick(rip, Qt::LeftButton);
  ASSERT_FALSE(ui.Messages.empty());
  EXPECT_EQ(ui.Messages.back().Text, "Конвертирование успешно завершено");
  EXPECT_TRUE(bd::test::WavData(dir / "out/Track03.wav") == image.TrackPcm(2));
  EXPECT_TRUE(std::filesystem::exists(dir / "out/rip.log"));
}

TEST_F(AudioCDPageTest, TheMusicBrainzButtonNamesTheRowsByTheDiscID) {
  const bd::test::TCDImage image = bd::test::MakeCDImage(dir, "disc", {{400, 0, false, 0}, {300, 0, false, 0}});
  const auto window = WindowWithDrive(image.Cue);
  const std::string id = window->Form().AudioCD().MusicBrainzDiscID();
  // The local server answers the disc-ID lookup path with an XML release whose one medium holds
  // two track titles and the album title.
  bd::test::TLocalServer server(
      {bd::test::Route("/ws/2/discid/" + id,
                       nlohmann::json{{"body", bd::test::MBDiscAnswer(id, {{"rel", "Альбом", "Группа", "2000",
                                                                            {{{id}, {"Первая", "Вторая"}}}}})},
                                      {"headers", {{"Content-Type", "application/xml; charset=utf-8"}}}})});
  ASSERT_TRUE(server.Running());
  // For as long as this scope lives, the MusicBrainz lookups go to the local server.
  bd::test::TOnlineSettingsScope online;
  online.Set("MusicBrainz", server.Address());
  AudioCDPage& page = window->AudioCDPageWidget();
  ASSERT_TRUE(page.MusicBrainzButton().isVisible());
  QTest::mouseClick(&page.MusicBrainzButton(), Qt::LeftButton);
  // The streamed text is built only when the expectation fails, so front() is read only when a
  // message exists.
  EXPECT_TRUE(ui.Messages.empty()) << ui.Messages.front().Text;
  page.Table().Model().FlushPendingRows();
  QStringList second;
  // Every column of the second row is gathered, so the test does not depend on which column holds
  // the title or the album.
  for (int column = 0; column < page.Table().model()->columnCount(); ++column)
    second << page.Table().model()->index(1, column).data().toString();
  EXPECT_TRUE(second.contains("Вторая")) << second.join('|').toStdString();
  EXPECT_TRUE(second.contains("Альбом")) << second.join('|').toStdString();
}

TEST_F(AudioCDPageTest, ADriveWithoutADiscSaysSoAndRipsNothing) {
  // No file exists at this cue path, which gives a drive with no disc in it.
  const auto window = WindowWithDrive(dir / "no-disc.cue");
  AudioCDPage& page = window->AudioCDPageWidget();
  EXPECT_TRUE(page.NoteLabel().isVisible());
  EXPECT_EQ(page.NoteLabel().text(), "В приводе нет звукового компакт-диска");
  EXPECT_FALSE(page.Table().isVisible());
  EXPECT_FALSE(window->RipOrConvertButton()->isEnabled());
  QTest::mouseClick(&page.ImageButton(), Qt::LeftButton);  // hidden: nothing to rip
  EXPECT_FALSE(window->RipOrConvertButton()->isEnabled());
}

}  // namespace
