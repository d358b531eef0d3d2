// The converter page used as a user does: the page chosen in the header, a format on
// the strip, options picked in their lists, the folder and mask typed, the songs
// selected and "Конвертировать" pressed; the results are read back from disk.

#include "EditorWindowFixture.h"
#include "base/Progress.h"
#include "base/UserInterface.h"
#include "convert/AudioConverter.h"
#include "gui/AudioConvertFrame.h"
#include "gui/HeaderBar.h"
#include "gui/InfoPanel.h"
#include "model/SongFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <cstdlib>

namespace bd::test {
namespace {

using C = TConvertControl;
using T = TConvertTarget;

// The sample rate used for every tone, WAV and frame count in these tests.
constexpr uint32_t kRate = 44100;

// Stereo 16-bit PCM of a tone: silence would let an encoder hide a lost channel.
std::string Tone(double seconds) {
  std::string samples;
  // One second at 44100 Hz gives 44100 frames; each frame holds two 16-bit samples, so one second
  // is 176400 bytes.
  const auto frames = static_cast<uint32_t>(seconds * kRate);
  for (uint32_t i = 0; i < frames; ++i) {
    // A 440 Hz sine at amplitude 8000, well inside the 16-bit range, so no sample clips.
    const auto value = static_cast<int16_t>(8000 * std::sin(i * 2 * M_PI * 440 / kRate));
    // The same sample is appended little-endian to both channels.
    for (int channel = 0; channel < 2; ++channel) bytes::AppendU16LE(samples, static_cast<uint16_t>(value));
  }
  return samples;
}

// Adds to the editor-window fixture the steps of the converter page. The Convert section is erased
// both before and after each test, and `out` is the output folder under the temporary directory.
class AudioConvertFrameTest : public TEditorWindowTest {
 protected:
  AudioConvertFrameTest() : out((dir.Path() / "out").string()) {
    Settings().EraseSection("Convert");
    // The job's waiting lets the window draw and answer, as the program's loop does.
    SetProcessMessagesHook([] { QCoreApplication::processEvents(); });
  }
  ~AudioConvertFrameTest() override {
    // The hook is cleared, so nothing after the test runs it.
    SetProcessMessagesHook({});
    Settings().EraseSection("Convert");
  }

  // A tagged song file in the folder: a ".wav" as it is, a ".flac" made by flac.
  std::string AddSong(const std::string& file, const std::string& artist, const std::string& title,
                      const std::string& track, double seconds = 1) {
    // The song lives in the fixture's folder; a FLAC is encoded by the flac tool from a temporary
    // WAV (-s silent, -f overwrite), while a WAV is written in place.
    const std::string path = (std::filesystem::path(folder) / file).string();
    const std::string pcm = Wav(2, kRate, Tone(seconds));
    if (file.ends_with(".flac")) {
      const std::string wav = dir.WriteFile("source.wav", pcm);
      EXPECT_EQ(RunProgram({"flac", "-s", "-f", "-o", path, wav}).ExitCode, 0);
    } else {
      dir.WriteFile("music/" + file, pcm);
    }
    // The file is read back so that its existing song data is kept, and only artist, title and
    // track are replaced before it is written again.
    TSong song;
    EXPECT_TRUE(ReadSong(path, song));
    song.Artist = artist;
    song.Title = title;
    song.Track = track;
    EXPECT_TRUE(WriteSong(path, song).Ok()) << path;
    return path;
  }

  AudioConvertFrame& Frame() { return window->AudioConvert(); }

  void ChooseConverterPage() {
    auto& header = *window->findChild<HeaderBar*>();
    // The header's fifth label (index 4) opens the converter page, and PageSelected confirms the
    // switch.
    QTest::mouseClick(header.findChildren<QLabel*>().at(4), Qt::LeftButton);
    ASSERT_EQ(window->PageSelected(), 4);
  }

  void ChooseFormat(const QString& caption) {
    QTest::mouseClick(&ButtonIn<QToolButton>(*Frame().FormatStripBar(), caption), Qt::LeftButton);
  }

  // Steps through the list with the arrow keys, as a user does, until `item` shows.
  void ChooseItem(T format, C control, const QString& item) {
    QComboBox* box = Frame().ChoiceBox(format, control);
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible()) << item.toStdString();
    const int target = box->findText(item);
    ASSERT_GE(target, 0) << item.toStdString();
    box->setFocus();
    // Each arrow key moves the list one step toward the target; findText found it above, so the
    // loop ends.
    while (box->currentIndex() != target)
      QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
  }

  // On its square: a box may be wider than its caption.
  static void ClickBox(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }

  void TypeFolder(const std::string& path) {
    QLineEdit* edit = Frame().FolderEdit();
    Type(edit, QString::fromStdString(path));
    // Return commits the typed folder to the page.
    QTest::keyClick(edit, Qt::Key_Return);
  }

  void TypeMask(const QString& mask) {
    // A click toggles the box, so it is clicked only when unchecked; the mask is used only while
    // the box is checked.
    if (!Frame().FileNameBox()->isChecked()) ClickBox(Frame().FileNameBox());
    Type(Frame().FileNameMaskBox()->lineEdit(), mask);
  }

  void Convert() {
    // The shared button must be enabled and show the converter's caption rather than the rip
    // caption, which proves the converter page drives it.
    ASSERT_TRUE(window->RipOrConvertButton()->isEnabled());
    ASSERT_EQ(window->RipOrConvertButton()->text(), "Конвертировать");
    QTest::mouseClick(window->RipOrConvertButton(), Qt::LeftButton);
  }

  void ExpectSuccessMessage() {
    ASSERT_FALSE(ui.Messages.empty());
    EXPECT_EQ(ui.Messages.back().Text, "Конвертирование успешно завершено");
    EXPECT_EQ(ui.Messages.back().Caption, "Конвертирование");
    EXPECT_EQ(ui.Messages.back().Kind, TMessageKind::Information);
  }

  // Paths are relative to `out` and sorted, and subfolders made by a mask are included (for
  // example "Кино/01 - ….mp3"); when `out` was never created, the list is empty.
  std::vector<std::string> OutFiles() const {
    std::vector<std::string> names;
    if (!std::filesystem::exists(out)) return names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(out))
      if (entry.is_regular_file()) names.push_back(std::filesystem::relative(entry.path(), out).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string out;
};

TEST_F(AudioConvertFrameTest, ConvertsTheSelectedSongsIntoTheFolderByTheMaskWithTheChosenOptions) {
  BD_REQUIRE_TOOL_OR_SKIP("flac");
  BD_REQUIRE_TOOL_OR_SKIP("lame");
  AddSong("one.flac", "Кино", "Группа крови", "1");
  AddSong("two.flac", "Кино", "Звезда по имени Солнце", "2");
  AddSong("three.flac", "Кино", "Не выбрана", "3");
  Start();
  ChooseConverterPage();
  EXPECT_FALSE(window->RipOrConvertButton()->isEnabled());

  ChooseFormat("Mp3");
  EXPECT_TRUE(Frame().ChoiceBox(T::Mp3, C::Mp3Bitrate)->isVisible());
  ChooseItem(T::Mp3, C::Mp3Mode, "Переменный");
  // Switching the mode to variable hides the bitrate list, because a fixed bitrate no longer
  // applies.
  EXPECT_FALSE(Frame().ChoiceBox(T::Mp3, C::Mp3Bitrate)->isVisible());
  ChooseItem(T::Mp3, C::Mp3Quality, "2");
  ChooseItem(T::Mp3, C::Mp3Channels, "Моно");
  // The chosen list items add up to the encoder's command-line options: quality 2 gives -V 2 and
  // mono gives -m m.
  EXPECT_EQ(window->Form().AudioConvert().OptionsText(T::Mp3), "-V 2 -m m");
  TypeFolder(out);
  // The backslash in the mask makes a folder per artist, and <track 2d> pads the track to two
  // digits, so track "1" becomes "01".
  TypeMask("<artist>\\<track 2d> - <title>");
  // Only two of the three songs are selected, so the third must not appear among the outputs.
  SelectRows({RowOf("one.flac"), RowOf("two.flac")});
  Convert();

  ExpectSuccessMessage();
  EXPECT_EQ(OutFiles(),
            (std::vector<std::string>{"Кино/01 - Группа крови.mp3", "Кино/02 - Звезда по имени Солнце.mp3"}));
  const TSong first = ReadBack(out + "/Кино/01 - Группа крови.mp3");
  EXPECT_EQ(first.Title, "Группа крови");
  EXPECT_EQ(first.Artist, "Кино");
  EXPECT_EQ(first.Track, "1");
  // The encoded length may differ slightly from the one-second source, so 0.05 s of slack is
  // allowed.
  EXPECT_NEAR(first.Performance.Duration, 1.0, 0.05);
  EXPECT_EQ(first.Performance.Channel, "Mono");
  EXPECT_TRUE(first.Performance.BitRate.starts_with("VBR")) << first.Performance.BitRate;

  // The choices made stay for the next start.
  EXPECT_EQ(Settings().ReadInteger("Convert", "Selected", -1), static_cast<int>(T::Mp3));
  EXPECT_EQ(Settings().ReadString("Convert", "Dir", ""), out);
  EXPECT_EQ(Settings().ReadString("Convert", "FileName", ""), "<artist>\\<track 2d> - <title>");
}

TEST_F(AudioConvertFrameTest, EveryFormatShowsItsListsWithTheirCaptionsInFull) {
  Start();
  ChooseConverterPage();
  // The band fits the smallest window, or the lists would be squeezed.
  EXPECT_LE(window->ConvertBandInfoPanel()->parentWidget()->minimumSizeHint().width(), window->minimumWidth());
  for (const std::string& caption : TfrAudioConvert::FormatCaptions()) {
    SCOPED_TRACE(caption);
    ChooseFormat(QString::fromStdString(caption));
    // The shown layer is laid out as the window draws it.
    QCoreApplication::processEvents();
    // The format that a caption selects is read from the form, so the caption can be checked
    // against its target.
    const auto format = static_cast<T>(window->Form().AudioConvert().Selected());
    EXPECT_EQ(TargetCaption(format), caption);
    for (const TConvertChoice& choice : window->Form().AudioConvert().Choices(format)) {
      QComboBox* box = Frame().ChoiceBox(format, choice.Control);
      ASSERT_NE(box, nullptr) << choice.Caption;
      EXPECT_EQ(box->isVisible(), choice.Visible) << choice.Caption;
      if (!choice.Visible) continue;
      // Each list's caption label sits in the same parent widget as the list.
      const auto* label = qobject_cast<QLabel*>(box->parentWidget()->findChild<QLabel*>());
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text().toStdString(), choice.Caption);
      // A width at least equal to the size hint means the caption and the list show in full, not
      // cut off.
      EXPECT_GE(label->width(), label->sizeHint().width()) << choice.Caption;
      EXPECT_GE(box->width(), box->sizeHint().width()) << choice.Caption;
      EXPECT_EQ(box->currentIndex(), choice.Index);
    }
  }
}

TEST_F(AudioConvertFrameTest, ResultsBesideTheirSourcesOverwriteNothingAndJoinTheList) {
  BD_REQUIRE_TOOL_OR_SKIP("sox");
  AddSong("a.wav", "Artist", "Title", "1");
  Start();
  ChooseConverterPage();
  ChooseFormat("Wav");
  ASSERT_TRUE(Frame().PutInFolderBox()->isVisible());
  // With this box checked, results go beside their sources, so the folder field is disabled.
  ClickBox(Frame().PutInFolderBox());
  EXPECT_FALSE(Frame().FolderEdit()->isEnabled());
  ChooseItem(T::Wav, C::Channels, "Моно");

  // Converting the same file twice gives a (1) and then a (2), each time a new name; looking the
  // name up after the flush shows that the new file joined the list.
  for (const char* expected : {"a (1).wav", "a (2).wav"}) {
    SelectRows({RowOf("a.wav")});
    Convert();
    ExpectSuccessMessage();
    Table().Model().FlushPendingRows();
    RowOf(expected);
  }
  EXPECT_EQ(ReadBack(folder + "/a (1).wav").Title, "Title");
  EXPECT_EQ(ReadBack(folder + "/a (2).wav").Performance.Channel, "Mono");
  // The source keeps both channels, so it was not overwritten by the mono result.
  EXPECT_EQ(ReadBack(folder + "/a.wav").Performance.Channel, "Stereo");
}

TEST_F(AudioConvertFrameTest, AMissingEncoderIsNamedOnThePageAndInTheReport) {
  AddSong("a.wav", "Artist", "Title", "1");
  Start();
  ChooseConverterPage();
  // No tool can be found on an empty PATH.
  const std::string path = std::getenv("PATH");
  const std::string empty = (dir.Path() / "no-tools").string();
  std::filesystem::create_directories(empty);
  // An empty folder on PATH hides every tool; PATH is restored at once, so only the lookup sees
  // the empty PATH.
  setenv("PATH", empty.c_str(), 1);
  ChooseFormat("Mp3");
  const std::optional<std::string> missing = TargetUnavailable(T::Mp3);
  setenv("PATH", path.c_str(), 1);
  ASSERT_TRUE(missing.has_value());
  EXPECT_TRUE(Frame().NoteLabel(T::Mp3)->isVisible());
  EXPECT_EQ(Frame().NoteLabel(T::Mp3)->text().toStdString(), *missing);
  EXPECT_NE(missing->find("lame"), std::string::npos) << *missing;

  TypeFolder(out);
  SelectRows({RowOf("a.wav")});
  // PATH is emptied again only around the conversion, so the job also fails to find the encoder.
  setenv("PATH", empty.c_str(), 1);
  Convert();
  setenv("PATH", path.c_str(), 1);
  ASSERT_FALSE(ui.Messages.empty());
  EXPECT_EQ(ui.Messages.back().Kind, TMessageKind::Warning);
  EXPECT_EQ(ui.Messages.back().Caption, "Конвертирование");
  // The report lists each failed file with the reason in parentheses, and its lines end in \r\n.
  EXPECT_EQ(ui.Messages.back().Text, "Ошибка\r\n" + folder + "/a.wav (" + *missing + ")\r\n");
  EXPECT_TRUE(OutFiles().empty());
}

TEST_F(AudioConvertFrameTest, StoppingLeavesNoResultAndSaysNothing) {
  BD_REQUIRE_TOOL_OR_SKIP("oggenc");
  // A 30-second song gives the job something to stop.
  AddSong("long.wav", "Artist", "Long", "1", 30);
  Start();
  ChooseConverterPage();
  ChooseFormat("Ogg");
  TypeFolder(out);
  SelectRows({RowOf("long.wav")});
  // This scripted progress is then checked to have been stopped, set up once and closed once, and
  // to have left no message and no output.
  TScriptedProgress stopAtFirstFile(0);
  Convert();

  EXPECT_TRUE(stopAtFirstFile.Stop());
  EXPECT_EQ(stopAtFirstFile.Inits, 1);
  EXPECT_EQ(stopAtFirstFile.Closes, 1);
  EXPECT_TRUE(ui.Messages.empty()) << ui.Messages.front().Text;
  EXPECT_TRUE(OutFiles().empty());
}

TEST_F(AudioConvertFrameTest, TheWindowAnswersWhileTheJobRuns) {
  BD_REQUIRE_TOOL_OR_SKIP("oggenc");
  AddSong("a.wav", "Artist", "Title", "1", 5);
  Start();
  ChooseConverterPage();
  ChooseFormat("Ogg");
  TypeFolder(out);
  SelectRows({RowOf("a.wav")});
  bool answeredDuringJob = false;
  // A zero-delay timer fires only when events are processed; the hook calls processEvents while
  // the job waits, so the callback sees Progress().Running() as true.
  QTimer::singleShot(0, window.get(), [&] { answeredDuringJob = Progress().Running(); });
  Convert();
  EXPECT_TRUE(answeredDuringJob);
  EXPECT_FALSE(Progress().Running());
  ExpectSuccessMessage();
  EXPECT_EQ(OutFiles(), std::vector<std::string>{"a.ogg"});
}

TEST_F(AudioConvertFrameTest, TheTracksOfACueSheetAreCutFromItsImage) {
  // Two tracks of one second each in a two-second image.
  dir.WriteFile("music/image.wav", Wav(2, kRate, Tone(2)));
  // Cue times are minutes:seconds:frames, so INDEX 01 00:01:00 starts track two at 1 s and splits
  // the two-second image into two one-second tracks.
  dir.WriteFile("music/album.cue",
                "PERFORMER \"Band\"\nTITLE \"Album\"\nFILE \"image.wav\" WAVE\n"
                "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:00\n");
  Start();
  // The cue sheet is opened directly, so its two tracks become rows 0 and 1.
  window->LocalFiles().Files().ShowPath(folder + "/album.cue");
  Table().Model().FlushPendingRows();
  ChooseConverterPage();
  ChooseFormat("Wav");
  TypeFolder(out);
  SelectRows({0, 1});
  Convert();

  ExpectSuccessMessage();
  // No mask is set here, so the tracks get the page's default names: the padded track number, a
  // dash and the title.
  ASSERT_EQ(OutFiles(), (std::vector<std::string>{"01-One.wav", "02-Two.wav"}));
  for (const char* name : {"01-One.wav", "02-Two.wav"}) {
    SCOPED_TRACE(name);
    const TSong track = ReadBack(out + "/" + name);
    // The cuts fall on exact sample counts, so each duration comes back as exactly 1.0 s.
    EXPECT_DOUBLE_EQ(track.Performance.Duration, 1.0);
    EXPECT_EQ(track.Artist, "Band");
    EXPECT_EQ(track.Album, "Album");
  }
}

TEST_F(AudioConvertFrameTest, ARealFlacOfTheCorpusBecomesOggWithItsTags) {
  BD_REQUIRE_CORPUS_OR_SKIP();
  BD_REQUIRE_TOOL_OR_SKIP("flac");
  BD_REQUIRE_TOOL_OR_SKIP("oggenc");
  // The songs are read from the corpus folder in place, and only `out` receives files.
  folder = (CorpusDir() / "music-metadata").string();
  const std::string name = "MusicBrainz - Beth Hart - Sinner's Prayer.flac";
  Start();
  ChooseConverterPage();
  ChooseFormat("Ogg");
  ChooseItem(T::Ogg, C::OggQuality, "1");
  TypeFolder(out);
  SelectRows({RowOf(name)});
  Convert();

  ExpectSuccessMessage();
  const TSong source = ReadBack(folder + "/" + name);
  const TSong result = ReadBack(out + "/MusicBrainz - Beth Hart - Sinner's Prayer.ogg");
  EXPECT_EQ(result.Title, source.Title);
  EXPECT_EQ(result.Artist, source.Artist);
  EXPECT_EQ(result.Album, source.Album);
  // A re-encoded file may differ slightly in length, so 0.03 s of slack is allowed.
  EXPECT_NEAR(result.Performance.Duration, source.Performance.Duration, 0.03);
}

}  // namespace
}  // namespace bd::test
