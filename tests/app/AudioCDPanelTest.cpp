// The audio-CD page's source over BIN/CUE images standing for drives: the track rows,
// the disc's identifiers by the published algorithms, the look-up filling the titles,
// and the rips of tracks and of the whole disc with their files, sheet and log.

#include "CDImageFixture.h"
#include "LocalServer.h"
#include "MusicBrainzDiscAnswer.h"
#include "SongListFixture.h"
#include "app/AudioCDPanel.h"
#include "app/MainForm.h"
#include "app/WebSearchAlbum.h"
#include "base/BrevantDurovaConfig.h"
#include "base/UserInterface.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace bd {
namespace {

using nlohmann::json;
using test::MakeCDImage;
using test::Route;
using test::TCDImage;
using test::TImageTrack;
using test::TLocalServer;

// Extends the base song-list fixture, whose dir, view, songs and ui the tests use. The Convert and
// CDRip sections are erased around every test, so a rip's saved choices never leak into the next
// test.
class AudioCDPanelTest : public test::TSongListTest {
 protected:
  AudioCDPanelTest() { EraseSections(); }
  ~AudioCDPanelTest() override { EraseSections(); }
  static void EraseSections() {
    Settings().EraseSection("Convert");
    Settings().EraseSection("CDRip");
  }

  // Results go to "out" as WAV.
  void RipIntoOut(TfrAudioConvert& frame) const {
    // Ripping to WAV lets the tests compare the written files with the image's PCM directly.
    frame.SetSelected(static_cast<int>(TConvertTarget::Wav));
    frame.SetFolder(Out());
  }
  std::string Out() const { return dir / "out"; }
  std::vector<std::string> OutNames() const {
    std::vector<std::string> names;
    // A missing out folder means nothing was written, which the stopped-rip test relies on. Names
    // are sorted because directory order is unspecified.
    if (!std::filesystem::exists(Out())) return names;
    for (const auto& entry : std::filesystem::directory_iterator(Out())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Three tracks. The 75 in the second track is counted into the first track's length, as the
  // duration check below shows: (400 + 75) / 75 = 6 seconds.
  const std::vector<TImageTrack> kPlain = {{400, 0, false, 0}, {300, 75, false, 0}, {250, 0, false, 0}};
  // Lives for the whole test, so rips and look-ups report to it. It never cancels by itself; the
  // waiting look-up case cancels it through a hook.
  test::TScriptedProgress progress_;
};

TEST_F(AudioCDPanelTest, TheDiscsTracksBecomeCdaRows) {
  const TCDImage image = MakeCDImage(dir, "disc", kPlain);
  // Each cue path in the list stands for one drive.
  TfrAudioCD cd({image.Cue});
  EXPECT_EQ(cd.DriveCaptions(), std::vector<std::string>{"disc.cue"});
  cd.SelectDrive(0, view, songs);
  EXPECT_EQ(cd.Note(), "");
  ASSERT_EQ(view.Count(), 3);
  const std::vector<std::string> captions = {"Track01.cda", "Track02.cda", "Track03.cda"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(view.Caption(i), captions[static_cast<size_t>(i)]);
    // A row's data is its 1-based track number.
    EXPECT_EQ(view.Item(i).Data, i + 1);
    EXPECT_EQ(songs[static_cast<size_t>(i)].Track, std::to_string(i + 1));
  }
  // Integer division: 475 / 75 = 6 seconds for the first track and 250 / 75 = 3 for the last.
  EXPECT_EQ(songs[0].Performance.Duration, 475 / 75);  // the next track's pregap included
  EXPECT_EQ(songs[2].Performance.Duration, 250 / 75);
}

TEST_F(AudioCDPanelTest, ADriveWithoutAnAudioDiscAndNoDriveAtAllAreSaidPlainly) {
  // A cue path that does not exist stands for a drive with no disc.
  TfrAudioCD empty({dir / "no-disc.cue"});
  empty.SelectDrive(0, view, songs);
  EXPECT_EQ(view.Count(), 0);
  EXPECT_EQ(empty.Note(), "В приводе нет звукового компакт-диска");

  // The rest of the test needs a machine with no drive at all.
  if (TCDRip().CDROMCount() > 0) GTEST_SKIP() << "this machine has a CD drive";
  TfrLocalFiles localFiles;
  TMainForm form(localFiles, {});
  form.ChoosePage(pgAudioCD);
  EXPECT_EQ(form.AudioCD().Note(), "Приводы компакт-дисков не найдены");
  EXPECT_EQ(form.AudioCDROMIndex, -1);
  EXPECT_FALSE(form.RipOrConvertEnabled());
  EXPECT_EQ(form.lvAudioCD.Count(), 0);
}

// The identifiers of the table the page builds, by the published algorithms written
// out here: FreeDB's digit sums and MusicBrainz's SHA-1 of the hexadecimal table.
struct TExpectedIDs {
  std::string FreeDB;
  std::string MusicBrainz;
};

// Computes the FreeDB ID in C++ and the MusicBrainz ID with a Python script, so the expectation
// shares no code with the page. Every position in sectors is shifted by 150, which is two seconds
// at 75 sectors per second.
TExpectedIDs ReferenceIDs(const std::vector<int>& starts, int leadOut) {
  const auto digits = [](int n) {
    int sum = 0;
    // Digit sum: digits(123) = 6, and zero gives 0.
    for (; n > 0; n /= 10) sum += n % 10;
    return sum;
  };
  int sum = 0;
  // Worked example: a start of 400 gives (400 + 150) / 75 = 7 seconds, and its digit sum is 7.
  for (const int start : starts) sum += digits((start + 150) / 75);
  // The disc length in seconds, with the lead-out and the first start each rounded down separately
  // before subtracting.
  const int seconds = (leadOut + 150) / 75 - (starts.front() + 150) / 75;
  // The digit-sum total mod 255 goes in the top byte, the seconds in the middle bits and the track
  // count in the low byte. The result is printed as eight lower-case hex digits.
  const uint32_t id = static_cast<uint32_t>(sum % 255) << 24 | static_cast<uint32_t>(seconds) << 8 |
                      static_cast<uint32_t>(starts.size());
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08x", id);
  std::string script =
      "import hashlib,base64\n"
      "o=[" + std::to_string(leadOut + 150);
  for (const int start : starts) script += "," + std::to_string(start + 150);
  // The hashed text is the first and last track as two hex bytes, then 100 eight-digit upper-case
  // hex offsets padded with zeros. The base64 digest then has '+', '/' and '=' replaced.
  script += "]\n"
            "t='%02X%02X'%(1," + std::to_string(starts.size()) + ")+''.join('%08X'%x for x in o)+'%08X'%0*(100-len(o))\n"
            "d=base64.b64encode(hashlib.sha1(t.encode()).digest()).decode()\n"
            "print(d.replace('+','.').replace('/','_').replace('=','-'),end='')\n";
  // If Python cannot run, Out is empty and the size check in the test fails.
  const test::TCommandResult python = test::RunProgram({"/usr/bin/python3", "-c", script});
  return {hex, python.Out};
}

TEST_F(AudioCDPanelTest, DiscIDsFollowThePublishedAlgorithms) {
  const std::vector<std::pair<const char*, std::vector<TImageTrack>>> discs = {
      {"audio only", kPlain},
      {"Enhanced CD: the lead-out 11400 sectors before the data",
       {{400, 0, false, 0}, {300, 0, false, 0}, {100, 0, true, kSessionGapSectors}}},
  };
  for (const auto& [name, tracks] : discs) {
    SCOPED_TRACE(name);
    const TCDImage image = MakeCDImage(dir, "disc", tracks);
    TfrAudioCD cd({image.Cue});
    cd.SelectDrive(0, view, songs);
    // Starts and lead-out come from the image itself, so the data-track disc is judged by what the
    // image reports.
    const TExpectedIDs expected = ReferenceIDs(image.Starts, image.Ends.back());
    EXPECT_EQ(cd.FreeDBDiscID(), expected.FreeDB);
    // A 20-byte SHA-1 digest takes 28 base64 characters with padding, so a shorter string means
    // the Python run failed.
    ASSERT_EQ(expected.MusicBrainz.size(), 28u);
    EXPECT_EQ(cd.MusicBrainzDiscID(), expected.MusicBrainz);
  }
}

TEST_F(AudioCDPanelTest, SelectedTracksRipIntoNamedWavsWithTheirLog) {
  const TCDImage image = MakeCDImage(dir, "disc", kPlain);
  TfrAudioCD cd({image.Cue});
  cd.SelectDrive(0, view, songs);
  // Only rows 0 and 2 are selected, so Track02 must not be written.
  view.Select(0, true);
  view.Select(2, true);
  TfrAudioConvert frame;
  RipIntoOut(frame);
  const TCDRipReport report = cd.Rip(view, songs, frame);
  ASSERT_TRUE(report.AllDone()) << report.Text({});
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, "Конвертирование успешно завершено");
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"Track01.wav", "Track03.wav", "rip.log"}));
  EXPECT_TRUE(test::WavData(Out() + "/Track01.wav") == image.TrackPcm(0));
  EXPECT_TRUE(test::WavData(Out() + "/Track03.wav") == image.TrackPcm(2));
  const std::string log = test::ReadWholeFile(Out() + "/rip.log");
  EXPECT_NE(log.find("FreeDB Disc ID: " + cd.FreeDBDiscID()), std::string::npos) << log;
  EXPECT_NE(log.find("Трек 3: Track03.wav"), std::string::npos) << log;
  char crc[32];
  // The log must show this CRC as eight upper-case hex digits, which is what %08X produces.
  std::snprintf(crc, sizeof crc, "CRC32: %08X", report.Rips[1].Tracks[0].Crc32);
  EXPECT_NE(log.find(crc), std::string::npos) << log;
}

TEST_F(AudioCDPanelTest, TheLookUpNamesTheTracksAndTheImageSheetCarriesThem) {
  // The server answers the two requests in order: first a query with one match (200), then the
  // read of that entry (210) with the title, year, genre and three track titles.
  TLocalServer server({Route("/~cddb/cddb.cgi",
                             json::array({json{{"body", "200 rock 1a2b3c03 Band / Record\r\n"}},
                                          json{{"body", "210 rock 1a2b3c03\r\nDTITLE=Band / Record\r\nDYEAR=1999\r\n"
                                                        "DGENRE=Rock\r\nTTITLE0=One\r\nTTITLE1=Two\r\nTTITLE2=Three\r\n.\r\n"}}}))});
  ASSERT_TRUE(server.Running());
  test::TOnlineSettingsScope online;
  online.Set("FreeDB", server.Address());
  online.Set("CDDBEmail", "me@example.org");
  const TCDImage image = MakeCDImage(dir, "disc", kPlain);
  TfrAudioCD cd({image.Cue});
  cd.SelectDrive(0, view, songs);
  ASSERT_EQ(cd.LookUpFreeDB(view, songs, true, [](TfWebSearchAlbum&) { return true; }), wsrOK);
  // The query carries the computed ID, the track count 3 and the first offset 150, which is the
  // first start 0 shifted by 150.
  EXPECT_NE(server.Log()[0]["query"].get<std::string>().find("cddb+query+" + cd.FreeDBDiscID() + "+3+150+"),
            std::string::npos);
  ASSERT_EQ(songs.size(), 3u);
  EXPECT_EQ(songs[1].Title, "Two");
  // The artist comes from the part of DTITLE before " / ".
  EXPECT_EQ(songs[1].Artist, "Band");
  EXPECT_EQ(view.SubItems(1)[1], "Two");

  cd.ImageMode = true;  // no row selected: the whole disc
  TfrAudioConvert frame;
  RipIntoOut(frame);
  const TCDRipReport report = cd.Rip(view, songs, frame);
  ASSERT_TRUE(report.AllDone()) << report.Text({});
  EXPECT_EQ(ui.Messages.back().Text, "Грабинг успешно завершен");
  EXPECT_EQ(OutNames(), (std::vector<std::string>{"CDImage.cue", "CDImage.log", "CDImage.wav"}));
  EXPECT_TRUE(test::WavData(Out() + "/CDImage.wav") == image.AudioPcm());
  // Worked timings: track 1's 400 sectors are 5 s 25 frames, giving INDEX 00 of track 2 at
  // 00:05:25. Adding the 75-sector gap gives 475 = 6 s 25, and adding track 2's 300 sectors gives
  // 775 = 10 s 25.
  EXPECT_EQ(test::ReadWholeFile(Out() + "/CDImage.cue"),
            "REM DATE 1999\r\nREM GENRE \"Rock\"\r\nPERFORMER \"Band\"\r\nTITLE \"Record\"\r\n"
            "FILE \"CDImage.wav\" WAVE\r\n"
            "  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    PERFORMER \"Band\"\r\n    INDEX 01 00:00:00\r\n"
            "  TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n    PERFORMER \"Band\"\r\n"
            "    INDEX 00 00:05:25\r\n    INDEX 01 00:06:25\r\n"
            "  TRACK 03 AUDIO\r\n    TITLE \"Three\"\r\n    PERFORMER \"Band\"\r\n    INDEX 01 00:10:25\r\n");
}

TEST_F(AudioCDPanelTest, TheMusicBrainzLookUpByDiscIDFillsTheTitlesOrSaysWhyNot) {
  const TCDImage image = MakeCDImage(dir, "disc", kPlain);
  TfrAudioCD cd({image.Cue});
  cd.SelectDrive(0, view, songs);
  const std::string id = cd.MusicBrainzDiscID();
  const auto xml = [](const std::string& text) {
    return json{{"body", text}, {"headers", {{"Content-Type", "application/xml; charset=utf-8"}}}};
  };
  // The disc is the second medium of a double album, and the only one of a reissue.
  const test::TMBDiscRelease double_{"rel-1", "Двойной", "Группа", "1989",
                                     {{{"other"}, {"Пролог"}}, {{id}, {"Раз", "Два", "Три"}}}};
  const test::TMBDiscRelease reissue{"rel-2", "Переиздание", "Группа", "2001", {{{id}, {"One", "Two", "Three"}}}};
  const std::vector<std::string> untouched = {"", "", ""};
  const struct {
    const char* name;
    json answer;
    int choose;  // the release picked in the album window; -1: the window must not show
    int result;
    std::vector<std::string> titles;
    std::string message;  // the start of what the user is told; empty: nothing
    bool cancel = false;
  } kCases[] = {
      {"one release", xml(test::MBDiscAnswer(id, {double_})), -1, wsrOK, {"Раз", "Два", "Три"}, ""},
      {"several releases", xml(test::MBDiscAnswer(id, {double_, reissue})), 1, wsrOK, {"One", "Two", "Three"}, ""},
      {"several, the window cancelled", xml(test::MBDiscAnswer(id, {double_, reissue})), 0, wsrCancelled, untouched, ""},
      {"unknown disc", json{{"status", 404}, {"body", "<error/>"}}, -1, wsrNotFound, untouched, "Не найдено"},
      {"no release", xml(test::MBDiscAnswer(id, {})), -1, wsrNotFound, untouched, "Не найдено"},
      {"connection closed", json{{"close", true}}, -1, wsrNotFound, untouched, "MusicBrainz Error\r\nMusicBrainz: "},
      {"cancelled while waiting", json{{"delay", 5}, {"body", ""}}, -1, wsrCancelled, untouched, "", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Reread clears the titles a previous case filled, which is why the failing cases expect three
    // empty titles.
    cd.Reread(view, songs);
    ui.Messages.clear();
    TLocalServer server({Route("/ws/2/discid/" + id, json::array({c.answer}), "inc=recordings+artist-credits")});
    ASSERT_TRUE(server.Running());
    test::TOnlineSettingsScope online;
    online.Set("MusicBrainz", server.Address());
    // For the delayed answer, the hook cancels the progress whenever messages are processed during
    // the wait, so the look-up must end as cancelled.
    if (c.cancel) SetProcessMessagesHook([this] { progress_.Cancel(); });
    int shown = 0;
    const int result = cd.LookUpMusicBrainz(view, songs, [&](TfWebSearchAlbum& window) {
      ++shown;
      EXPECT_FALSE(window.SearchesWhenShown());
      EXPECT_EQ(window.Albums(), (std::vector<std::string>{"Группа / Двойной (1989)", "Группа / Переиздание (2001)"}));
      window.ChooseAlbum(c.choose);
      // The window reports acceptance only when the case expects success, so the cancelled case
      // chooses album 0 and then declines.
      return c.result == wsrOK;
    });
    // The hook is cleared before the checks so it cannot cancel any later case.
    SetProcessMessagesHook({});
    EXPECT_EQ(result, c.result);
    // The window must appear exactly once when a choice is scripted, and never otherwise.
    EXPECT_EQ(shown, c.choose >= 0 ? 1 : 0);
    std::vector<std::string> titles;
    for (const TSong& song : songs) titles.push_back(song.Title);
    EXPECT_EQ(titles, c.titles);
    EXPECT_EQ(view.SubItems(2)[1], c.titles[2]);
    if (c.result == wsrOK) {
      EXPECT_EQ(songs[0].Album, c.choose == 1 ? "Переиздание" : "Двойной");
    }
    if (c.message.empty()) {
      EXPECT_TRUE(ui.Messages.empty()) << ui.Messages.front().Text;
    } else {
      ASSERT_EQ(ui.Messages.size(), 1u);
      // rfind(prefix, 0) == 0 checks that the message starts with the prefix.
      EXPECT_EQ(ui.Messages[0].Text.rfind(c.message, 0), 0u) << ui.Messages[0].Text;
    }
    // Every outcome, including errors and cancels, must leave the progress closed.
    EXPECT_FALSE(progress_.Running());
  }
}

TEST_F(AudioCDPanelTest, AStoppedRipLeavesNothingAndSaysNothing) {
  const TCDImage image = MakeCDImage(dir, "disc", {{3000, 0, false, 0}, {3000, 0, false, 0}});
  for (const bool wholeDisc : {false, true}) {
    SCOPED_TRACE(wholeDisc);
    TfrAudioCD cd({image.Cue});
    cd.SelectDrive(0, view, songs);
    view.Select(0, true);
    view.Select(1, true);
    cd.ImageMode = wholeDisc;
    TfrAudioConvert frame;
    RipIntoOut(frame);
    // Built after the fixture's progress_, this one takes over the registration. It cancels as
    // soon as the first item is named, and its destructor clears the registration before the next
    // pass builds a fresh one.
    test::TScriptedProgress stopAtOnce(0);
    const TCDRipReport report = cd.Rip(view, songs, frame);
    EXPECT_TRUE(report.Convert.Stopped);
    EXPECT_TRUE(ui.Messages.empty());
    // Not even a log or an empty out folder may remain.
    EXPECT_EQ(OutNames(), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace bd
