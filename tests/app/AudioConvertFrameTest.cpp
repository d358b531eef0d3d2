// The conversion frame's choices: the options text each tool receives, the lists that
// follow other choices, the reshaping of the WAV, and what the settings keep.

#include "app/AudioConvertFrame.h"

#include "ScriptedUI.h"
#include "TestSupport.h"
#include "app/MainForm.h"
#include "base/BrevantDurovaConfig.h"
#include "model/SongFixtures.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

using C = TConvertControl;
using T = TConvertTarget;

// The Convert section is erased before and after every test, so choices saved in one test never
// become the defaults of the next. ui is registered as the scripted interface for each test.
class AudioConvertFrameTest : public ::testing::Test {
 protected:
  AudioConvertFrameTest() { Settings().EraseSection("Convert"); }
  ~AudioConvertFrameTest() override { Settings().EraseSection("Convert"); }

  // The index of `item` in a list of the format's layer.
  static int ItemIndex(const TfrAudioConvert& frame, TConvertTarget format, C control, const std::string& item) {
    // Picks an item by its visible text, so a renamed item fails here with a message. The -1 it
    // then returns is still handed to the caller.
    for (const TConvertChoice& choice : frame.Choices(format))
      if (choice.Control == control)
        for (size_t i = 0; i < choice.Items.size(); ++i)
          if (choice.Items[i] == item) return static_cast<int>(i);
    ADD_FAILURE() << item << " not offered";
    return -1;
  }

  static const TConvertChoice& ChoiceOf(const std::vector<TConvertChoice>& choices, C control) {
    for (const TConvertChoice& choice : choices)
      if (choice.Control == control) return choice;
    // Throwing beats returning a dangling reference, and gtest turns the uncaught exception into a
    // test failure.
    throw std::runtime_error("no such list");
  }

  test::TTempDir dir;
  test::TScriptedInterface ui;
};

TEST_F(AudioConvertFrameTest, EachFormatStartsWithItsDefaultOptions) {
  TfrAudioConvert frame;
  const std::pair<TConvertTarget, const char*> defaults[] = {
      {T::Wav, ""},
      {T::Mp3, "-b 192"},
      {T::Flac, "-5"},
      {T::Alac, ""},
      {T::Ape, "-c2000"},
      {T::Ogg, "-q3"},
      {T::Wma, "-c std -m cbr -b128"},
      {T::Aac, "-V91"},
  };
  for (const auto& [format, options] : defaults) {
    EXPECT_EQ(frame.OptionsText(format), options) << TargetCaption(format);
    // The defaults the command line starts with are the frame's.
    EXPECT_EQ(DefaultOptionsText(format), options) << TargetCaption(format);
  }
  EXPECT_EQ(TfrAudioConvert::FormatCaptions(),
            (std::vector<std::string>{"Wav", "Mp3", "Flac", "Alac", "Ape", "Ogg", "Wma", "Aac"}));
}

TEST_F(AudioConvertFrameTest, ChoicesGiveTheOptionsTextOfTheirTool) {
  struct TCase {
    TConvertTarget Format;
    std::vector<std::pair<C, std::string>> Picks;  // in order, by item text
    std::string Options;
  };
  const TCase cases[] = {
      {T::Mp3, {{C::Mp3Bitrate, "320"}}, "-b 320"},
      {T::Mp3, {{C::Mp3Bitrate, "8"}, {C::Mp3Channels, "Моно"}}, "-b 8 -m m"},
      {T::Mp3, {{C::Mp3Mode, "Переменный"}}, "-V 5"},
      {T::Mp3,
       {{C::Mp3Mode, "Переменный"}, {C::Mp3Quality, "0 - качество"}, {C::Mp3Channels, "Объеденное стерео"}},
       "-V 0 -m j"},
      {T::Mp3, {{C::Mp3Mode, "Переменный"}, {C::Mp3Quality, "9 - размер"}, {C::Mp3Channels, "Стерео"}}, "-V 9 -m s"},
      {T::Flac, {{C::FlacCompress, "8"}}, "-8"},
      {T::Flac, {{C::FlacCompress, "0"}}, "-0"},
      {T::Ape, {{C::ApeCompress, "быстрое"}}, "-c1000"},
      {T::Ape, {{C::ApeCompress, "безумное"}}, "-c5000"},
      {T::Ogg, {{C::OggQuality, "10 - Качество"}}, "-q10"},
      {T::Ogg, {{C::OggQuality, "0 - Размер"}}, "-q0"},
      {T::Wma, {{C::WmaBitrate, "320"}}, "-c std -m cbr -b320"},
      {T::Wma,
       {{C::WmaCodec, "Профессиональный"}, {C::WmaMode, "Переменный"}, {C::WmaQuality, "90"}},
       "-c pro -m vbr -q90"},
      {T::Wma, {{C::WmaMode, "Переменный"}}, "-c std -m vbr -q50"},
      {T::Wma, {{C::WmaCodec, "Без потерь"}}, "-c lsl"},
      {T::Aac, {{C::AacStep, "0"}}, "-V0"},
      {T::Aac, {{C::AacStep, "7"}}, "-V63"},
      {T::Aac, {{C::AacStep, "8"}}, "-V73"},
      {T::Aac, {{C::AacStep, "14"}}, "-V127"},
      {T::Aac, {{C::AacMode, "Постоянный"}}, "-c192"},
      {T::Aac, {{C::AacMode, "Постоянный"}, {C::AacBitrate, "64"}}, "-c64"},
      {T::Aac, {{C::AacCoder, "Nero AAC Codec"}}, "-q 0.5"},
      {T::Aac, {{C::AacCoder, "Nero AAC Codec"}, {C::NeroQuality, "1.0"}}, "-q 1.0"},
      {T::Aac, {{C::AacCoder, "Nero AAC Codec"}, {C::NeroQuality, "0.0"}}, "-q 0.0"},
  };
  // A fresh frame for every case, so picks cannot carry over. Picks are applied in the listed
  // order because some lists depend on earlier ones.
  for (const TCase& item : cases) {
    TfrAudioConvert frame;
    for (const auto& [control, text] : item.Picks)
      frame.SetChoice(item.Format, control, ItemIndex(frame, item.Format, control, text));
    EXPECT_EQ(frame.OptionsText(item.Format), item.Options) << item.Options;
  }
}

TEST_F(AudioConvertFrameTest, ListsFollowTheChoicesTheyDependOn) {
  TfrAudioConvert frame;
  EXPECT_TRUE(ChoiceOf(frame.Choices(T::Mp3), C::Mp3Bitrate).Visible);
  EXPECT_FALSE(ChoiceOf(frame.Choices(T::Mp3), C::Mp3Quality).Visible);
  // Mode index 1 is the variable mode, which swaps the bitrate list for the quality list.
  frame.SetChoice(T::Mp3, C::Mp3Mode, 1);
  EXPECT_FALSE(ChoiceOf(frame.Choices(T::Mp3), C::Mp3Bitrate).Visible);
  EXPECT_TRUE(ChoiceOf(frame.Choices(T::Mp3), C::Mp3Quality).Visible);

  // The professional codec stops at 256 kbit/s: a chosen 320 comes down with it.
  frame.SetChoice(T::Wma, C::WmaBitrate, ItemIndex(frame, T::Wma, C::WmaBitrate, "320"));
  // Codec index 1 is the one whose options read "-c pro".
  frame.SetChoice(T::Wma, C::WmaCodec, 1);
  EXPECT_EQ(ChoiceOf(frame.Choices(T::Wma), C::WmaBitrate).Items.back(), "256");
  EXPECT_EQ(frame.OptionsText(T::Wma), "-c pro -m cbr -b256");
  // Lossless has neither mode nor rate.
  frame.SetChoice(T::Wma, C::WmaCodec, 2);
  for (C control : {C::WmaMode, C::WmaBitrate, C::WmaQuality})
    EXPECT_FALSE(ChoiceOf(frame.Choices(T::Wma), control).Visible);

  // Coder index 1 hides the mode, bitrate and step lists and shows its own quality list instead.
  frame.SetChoice(T::Aac, C::AacCoder, 1);
  for (C control : {C::AacMode, C::AacBitrate, C::AacStep})
    EXPECT_FALSE(ChoiceOf(frame.Choices(T::Aac), control).Visible);
  EXPECT_TRUE(ChoiceOf(frame.Choices(T::Aac), C::NeroQuality).Visible);

  // An item that is not there changes nothing.
  frame.SetChoice(T::Flac, C::FlacCompress, 9);
  // A control from another format's layer is ignored as well, so FLAC stays at its default.
  frame.SetChoice(T::Flac, C::Mp3Mode, 1);
  EXPECT_EQ(frame.OptionsText(T::Flac), "-5");
}

TEST_F(AudioConvertFrameTest, ChannelAndRateListsReshapeTheWav) {
  TfrAudioConvert frame;
  EXPECT_EQ(ChoiceOf(frame.Choices(T::Wav), C::Channels).Items,
            (std::vector<std::string>{"Из оригинала", "Моно", "Стерео", "Квадро", "5.1", "7.1"}));
  EXPECT_EQ(ChoiceOf(frame.Choices(T::Flac), C::Channels).Items.size(), 5U);
  EXPECT_EQ(ChoiceOf(frame.Choices(T::Alac), C::Channels).Items.size(), 3U);
  EXPECT_EQ(ChoiceOf(frame.Choices(T::Ogg), C::Channels).Items.size(), 6U);
  EXPECT_EQ(ChoiceOf(frame.Choices(T::Wav), C::Rate).Items,
            (std::vector<std::string>{"Из оригинала", "8000", "12000", "16000", "22050", "44100", "48000", "96000"}));

  const TWavShape untouched = frame.Shape(T::Wav);
  // Zero means the first item, which keeps the original value. An untouched shape is all zeros,
  // and the sum checks all three values at once.
  EXPECT_EQ(untouched.Channels + untouched.SampleRate + untouched.BitsPerSample, 0);
  frame.SetChoice(T::Wav, C::Channels, ItemIndex(frame, T::Wav, C::Channels, "5.1"));
  frame.SetChoice(T::Wav, C::Rate, ItemIndex(frame, T::Wav, C::Rate, "22050"));
  frame.SetChoice(T::Wav, C::Bits, ItemIndex(frame, T::Wav, C::Bits, "24"));
  const TWavShape shape = frame.Shape(T::Wav);
  // The 5.1 item gives six channels.
  EXPECT_EQ(shape.Channels, 6);
  EXPECT_EQ(shape.SampleRate, 22050);
  EXPECT_EQ(shape.BitsPerSample, 24);

  // Each layer keeps its own lists; the sample size is the WAV's alone.
  frame.SetChoice(T::Ogg, C::Channels, ItemIndex(frame, T::Ogg, C::Channels, "Моно"));
  // Ogg's own list gives 1 for mono while its sample size stays 0. FLAC and WMA were never touched
  // and stay at 0.
  EXPECT_EQ(frame.Shape(T::Ogg).Channels, 1);
  EXPECT_EQ(frame.Shape(T::Ogg).BitsPerSample, 0);
  EXPECT_EQ(frame.Shape(T::Flac).Channels, 0);
  EXPECT_EQ(frame.Shape(T::Wma).Channels, 0);
}

TEST_F(AudioConvertFrameTest, TheSettingsKeepTheFormatTheFolderAndTheMask) {
  const std::string folder = dir.Path().string();
  {
    TfrAudioConvert frame;
    EXPECT_EQ(frame.Selected(), T::Wav);
    EXPECT_EQ(frame.FileNameMask(), "<filename>");
    EXPECT_FALSE(frame.FileNameChecked());
    frame.SetSelected(static_cast<int>(T::Ogg));
    frame.SetFolder(folder);
    frame.SetFileNameChecked(true);
    frame.SetFileNameMask("<artist> - <title>");
    // No codec option is kept.
    frame.SetChoice(T::Ogg, C::OggQuality, 7);
  }
  TfrAudioConvert again;
  EXPECT_EQ(again.Selected(), T::Ogg);
  EXPECT_EQ(again.Folder(), folder);
  EXPECT_TRUE(again.FileNameChecked());
  EXPECT_EQ(again.FileNameMask(), "<artist> - <title>");
  // -q3 is Ogg's default, which shows that the quality 7 picked earlier was not saved.
  EXPECT_EQ(again.OptionsText(T::Ogg), "-q3");
  const TConvertSettings settings = again.CurrentSettings();
  EXPECT_EQ(settings.Target, T::Ogg);
  EXPECT_EQ(settings.Options, "-q3");
  EXPECT_TRUE(settings.UseFolder);
  EXPECT_EQ(settings.Folder, folder);
  EXPECT_EQ(again.CurrentMask(), "<artist> - <title>");

  // Unchecking "Имя файла" sets the mask back.
  again.SetFileNameChecked(false);
  EXPECT_EQ(again.FileNameMask(), "<filename>");
  EXPECT_EQ(Settings().ReadString("Convert", "FileName", ""), "<filename>");

  // A folder that has gone, or a format out of range, is not taken.
  Settings().WriteString("Convert", "Dir", folder + "/gone");
  // 12 is beyond the eight formats, so the frame falls back to WAV.
  Settings().WriteInteger("Convert", "Selected", 12);
  TfrAudioConvert stale;
  EXPECT_NE(stale.Folder(), folder + "/gone");
  // A folder that has gone is replaced rather than cleared.
  EXPECT_FALSE(stale.Folder().empty());
  EXPECT_EQ(stale.Selected(), T::Wav);
}

TEST_F(AudioConvertFrameTest, TheFolderIsUsedWhileCheckedAndAlwaysOnTheCDPage) {
  TfrAudioConvert frame;
  frame.SetFolder(dir.Path().string());
  // In mode 4 the put-in-folder box is shown and its state decides UseFolder. In mode 3 the box is
  // hidden and the folder is used even though it was unchecked.
  frame.Mode(4);
  EXPECT_TRUE(frame.PutInFolderVisible());
  EXPECT_TRUE(frame.CurrentSettings().UseFolder);
  frame.SetPutInFolder(false);
  EXPECT_FALSE(frame.CurrentSettings().UseFolder);
  frame.Mode(3);
  EXPECT_FALSE(frame.PutInFolderVisible());
  EXPECT_TRUE(frame.CurrentSettings().UseFolder);
  EXPECT_EQ(frame.CurrentSettings().Folder, dir.Path().string());

  // The folder dialog: a choice is taken, a cancel keeps the folder.
  ui.FolderChoices = {std::string("/tmp"), std::nullopt};
  EXPECT_TRUE(frame.ChooseFolder());
  EXPECT_EQ(frame.Folder(), "/tmp");
  EXPECT_FALSE(frame.ChooseFolder());
  EXPECT_EQ(frame.Folder(), "/tmp");
}

TEST_F(AudioConvertFrameTest, ResultNamesMakeFoldersOnlyWhereTheMaskSaysSo) {
  TSong song;
  song.FileName = "/music/01 a b.flac";
  song.Artist = "AC/DC";
  song.Album = "Back\\In Black";
  song.Title = "Hells Bells";
  song.Track = "1";
  const std::pair<const char*, const char*> cases[] = {
      {"<filename>", "01 a b"},
      {"<artist> - <title>", "AC_DC - Hells Bells"},
      {"<artist>\\<album>\\<track 2d>-<title>", "AC_DC/Back\\In Black/01-Hells Bells"},
      {"<artist>/<title>", "AC_DC/Hells Bells"},
  };
  for (const auto& [mask, name] : cases) EXPECT_EQ(ConvertResultName(mask, song, {}), name) << mask;

  // The tracks of a sheet would all be named after its image.
  TfrAudioConvert frame;
  EXPECT_EQ(frame.CurrentMask(), "<filename>");
  frame.CueSheet = "/music/album.cue";
  EXPECT_EQ(frame.CurrentMask(), "<track 2d>-<title>");
  // A checked custom mask still wins over the sheet's default.
  frame.SetFileNameChecked(true);
  frame.SetFileNameMask("<title>");
  EXPECT_EQ(frame.CurrentMask(), "<title>");
}

// The page over a folder, as the main window drives it.
class ConverterPageTest : public AudioConvertFrameTest {
 protected:
  void SetUp() override {
    root = (dir.Path() / "music").string();
    out = (dir.Path() / "out").string();
    // A short WAV and a one-track sheet naming it, both placed in the music folder.
    dir.WriteFile("music/a.wav", test::Wav(1, 8000, std::string(16000, '\x10')));
    dir.WriteFile("music/album.cue",
                  "FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"one\"\n    INDEX 01 00:00:00\n");
    // The callbacks are wired before ShowPath, so the form hears about the first folder shown.
    files.OnGoToDir = [this] { form.GoneToDir(); };
    files.OnFilesClick = [this] { form.SelectionChanged(); };
    files.ShowPath(root);
    form.ChoosePage(pgConverter);
    form.AudioConvert().SetFolder(out);
  }

  // Selecting rows does not notify the form by itself, so SelectionChanged stands in for the
  // click.
  void SelectAll() {
    for (int row = 0; row < files.ListView().Count(); ++row) files.ListView().Select(row, true);
    form.SelectionChanged();
  }

  // Members are built in declaration order, so the progress is registered before files and form
  // exist and outlives both. form is built from files, which is declared before it.
  test::TScriptedProgress progress;
  std::string root;
  std::string out;
  TfrLocalFiles files;
  TMainForm form{files};
};

TEST_F(ConverterPageTest, TheButtonConvertsTheSelectedSongsAndSaysSo) {
  EXPECT_EQ(form.RipOrConvertCaption(), "Конвертировать");
  // With nothing selected, the button is disabled and pressing it anyway shows nothing.
  EXPECT_FALSE(form.RipOrConvertEnabled());
  form.RipOrConvert();
  EXPECT_TRUE(ui.Messages.empty());

  SelectAll();
  ASSERT_TRUE(form.RipOrConvertEnabled());
  EXPECT_FALSE(form.ConvertBandInfo().empty());
  const int initsBefore = progress.Inits;
  form.RipOrConvert();
  ASSERT_EQ(ui.Messages.size(), 1U);
  EXPECT_EQ(ui.Messages[0].Text, "Конвертирование успешно завершено");
  // Exactly one progress run, with every init matched by a close.
  EXPECT_EQ(progress.Inits, initsBefore + 1);
  EXPECT_EQ(progress.Closes, progress.Inits);
  EXPECT_TRUE(std::filesystem::exists(out + "/a.wav"));
}

TEST_F(ConverterPageTest, ASheetThatHasGoneIsSaidAndNothingIsConverted) {
  files.ShowPath(root + "/album.cue");
  SelectAll();
  ASSERT_TRUE(form.RipOrConvertEnabled());
  // The sheet vanishes after selection, so the problem must be noticed at conversion time. No
  // progress starts and the out folder is never made.
  std::filesystem::remove(root + "/album.cue");
  const int initsBefore = progress.Inits;
  form.RipOrConvert();
  ASSERT_EQ(ui.Messages.size(), 1U);
  EXPECT_EQ(ui.Messages[0].Text, "Лист CUE не прочитан: " + root + "/album.cue");
  EXPECT_EQ(ui.Messages[0].Kind, TMessageKind::Warning);
  EXPECT_EQ(progress.Inits, initsBefore);
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace bd
