// The main window's logic: the tag-operation mode each page comes back to, the combo
// box and strips by the list shown, and the band's state for a selection.

#include "app/MainForm.h"

#include "ScriptedUI.h"
#include "TestSupport.h"
#include "model/MetaData.h"
#include "model/SongFixtures.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

using TItems = std::vector<std::string>;

// The fixture wires the panel's callbacks to the form as the program does, then lists root: Rock,
// album.cue, then the songs in name order. In album.cue the second track starts at 00:01:00, one
// second in, since CUE times are minutes, seconds and frames.
class MainFormTest : public ::testing::Test {
 protected:
  // music/: the folder Rock, the sheet album.cue over image.wav, and two songs.
  void SetUp() override {
    root = (dir.Path() / "music").string();
    dir.WriteFile("music/Rock/r1.mp3", test::MpegFrames(2));
    dir.WriteFile("music/a.mp3", test::MpegFrames(4));
    dir.WriteFile("music/b.mp3", test::MpegFrames(4));
    dir.WriteFile("music/image.wav", test::Wav(1, 8000, std::string(32000, '\0')));
    dir.WriteFile("music/album.cue",
                  "FILE \"image.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"one\"\n    INDEX 01 00:00:00\n"
                  "  TRACK 02 AUDIO\n    TITLE \"two\"\n    INDEX 01 00:01:00\n");
    files.OnGoToDir = [this] { form.GoneToDir(); };
    files.OnFilesClick = [this] { form.SelectionChanged(); };
    files.ShowPath(root);
  }

  // Selects the rows and tells the window, as a click does.
  void SelectRows(std::initializer_list<int> rows) {
    // Clears the selection, then selects the rows, then tells the form once, so it sees only the
    // final selection.
    files.ListView().ClearSelection();
    for (int row : rows) files.ListView().Select(row, true);
    form.SelectionChanged();
  }

  test::TTempDir dir;
  test::TScriptedInterface ui;
  test::TScriptedProgress progress;
  std::string root;
  TfrLocalFiles files;
  // form is built from files, so files must be declared before it.
  TMainForm form{files};
};

// Each page remembers its own tag-edit mode: the tag editor keeps temFileName and the iPod page
// keeps temTagFromName. The VK page hides the combo box and forces manual mode without changing
// either remembered choice; TagEditModeIndexForIPods holds the iPod's.
TEST_F(MainFormTest, EachPageComesBackToTheModeLastChosenOnIt) {
  EXPECT_EQ(form.TagEditModeItems(), (TItems{"Ручной", "Имя файла в тег", "Имя файла"}));
  form.ChooseTagEditMode(temFileName);
  EXPECT_EQ(form.ActionCaption(), "Переименовать");
  EXPECT_EQ(form.ShownStrip(), TModeStrip::Filename);

  // An iPod's tracks cannot be renamed: two items, and its own mode.
  form.ChoosePage(pgIPod);
  EXPECT_EQ(form.InterfaceMode(), TInterfaceMode::imIPod);
  EXPECT_EQ(form.TagEditModeItems(), (TItems{"Ручной", "Имя файла в тег"}));
  EXPECT_EQ(form.TagEditMode(), temManual);
  form.ChooseTagEditMode(temTagFromName);
  EXPECT_EQ(form.ShownStrip(), TModeStrip::Auto);
  EXPECT_EQ(form.StripCaptions(TModeStrip::Auto), (TItems{"Из тега", "Импорт"})) << "no file names";
  EXPECT_EQ(form.ActionCaption(), "Сохранить");

  form.ChoosePage(pgTagEditor);
  EXPECT_EQ(form.TagEditModeItems().size(), size_t{3});
  EXPECT_EQ(form.TagEditMode(), temFileName);
  form.ChoosePage(pgIPod);
  EXPECT_EQ(form.TagEditMode(), temTagFromName);

  // The VK page always edits by hand, without the combo box, and remembers nothing.
  form.ChoosePage(pgVK);
  EXPECT_FALSE(form.TagEditModeVisible());
  EXPECT_EQ(form.TagEditMode(), temManual);
  form.ChoosePage(pgTagEditor);
  EXPECT_TRUE(form.TagEditModeVisible());
  EXPECT_EQ(form.TagEditMode(), temFileName);
  EXPECT_EQ(form.TagEditModeIndexForIPods, temTagFromName);
}

TEST_F(MainFormTest, ACueSheetOffersRenamingWithoutItsSourceStrip) {
  // Visiting the two-item iPod page first shows that the sheet rebuilds the three-item list rather
  // than keeping the last one.
  form.ChoosePage(pgIPod);  // two items
  form.ChoosePage(pgTagEditor);
  files.ShowPath(root + "/album.cue");
  EXPECT_EQ(form.InterfaceMode(), TInterfaceMode::imCUE);
  EXPECT_EQ(form.TagEditor().InterfaceMode(), TInterfaceMode::imCUE);
  EXPECT_EQ(form.TagEditModeItems(), (TItems{"Ручной", "Имя файла в тег", "Имя файла"}));
  form.ChooseTagEditMode(temFileName);
  // A CUE sheet's rename mode shows no strip, and its manual strip has no cover page.
  EXPECT_EQ(form.ShownStrip(), TModeStrip::None);
  EXPECT_EQ(form.ActionCaption(), "Переименовать");
  form.ChooseTagEditMode(temManual);
  SelectRows({0});
  EXPECT_EQ(form.StripCaptions(TModeStrip::Manual), (TItems{"Стандартные поля", "Слова песни"})) << "no cover";
}

TEST_F(MainFormTest, OnlyFolderRowsSelectedLeaveNothingToDo) {
  ASSERT_EQ(files.ListView().Caption(0), "Rock");
  // A folder and a sheet give the editor no song, so the action, the band and the editor pages
  // stay off.
  SelectRows({0, 1});  // the folder and the sheet
  EXPECT_FALSE(form.ActionEnabled());
  EXPECT_TRUE(form.TagBandInfo().empty());
  EXPECT_FALSE(form.EditorPagesVisible());
  EXPECT_EQ(form.ShownStrip(), TModeStrip::None);
}

TEST_F(MainFormTest, SelectedSongsOpenTheEditorUntilAnotherFolderIsShown) {
  const int lastRow = files.ListView().Count() - 1;
  // One selected song among the rows is enough to enable the action and open the editor pages.
  SelectRows({0, lastRow});
  EXPECT_TRUE(form.ActionEnabled());
  EXPECT_TRUE(form.EditorPagesVisible());
  EXPECT_EQ(form.ShownStrip(), TModeStrip::Manual);
  EXPECT_EQ(form.StripCaptions(TModeStrip::Manual), (TItems{"Стандартные поля", "Слова песни", "Обложка"}));
  ASSERT_FALSE(form.TagBandInfo().empty());
  EXPECT_EQ(form.TagBandInfo().back().Name, "Размер");

  form.ChooseTagEditMode(temTagFromName);
  EXPECT_TRUE(form.ActionEnabled());
  EXPECT_EQ(form.StripCaptions(TModeStrip::Auto), (TItems{"Имя файла", "Из тега", "Импорт"}));
  EXPECT_FALSE(form.TagBandInfo().empty());
  form.ChooseTagEditMode(temManual);
  // Switching modes refreshes the page but keeps the selection.
  EXPECT_TRUE(form.ActionEnabled()) << "the page refresh keeps the selection";

  // Opening the folder lists Rock, which clears the song selection and with it the editor.
  files.OpenRow(0);
  EXPECT_FALSE(form.ActionEnabled());
  EXPECT_FALSE(form.EditorPagesVisible());
  EXPECT_TRUE(form.TagBandInfo().empty());
}

TEST_F(MainFormTest, EachModeActsOnTheSelectedSongs) {
  int a = 0;
  while (a < files.ListView().Count() && files.ListView().Caption(a) != "a.mp3") ++a;
  const int b = a + 1;
  ASSERT_EQ(files.ListView().Caption(b), "b.mp3");
  SelectRows({a, b});

  form.ChooseTagEditMode(temTagFromName);
  // The "<title>" mask on file names writes each file's base name into its title tag, so b.mp3
  // gets the title "b".
  form.TagGenerator().SetMask(TfrTagGenerator::frMaskFile1, "<title>");
  form.RunAction();
  TSong song;
  ASSERT_TRUE(ReadSong(root + "/b.mp3", song));
  EXPECT_EQ(song.Title, "b");

  form.ChooseTagEditMode(temFileName);
  form.RenameGenerator().SetMask("<title> (<num>)");
  // SelectionChanged is needed for the preview: b.mp3 is the second selected song, so <num> is 2
  // and the row shows "b (2).mp3".
  form.SelectionChanged();
  EXPECT_EQ(files.ListView().Caption(b), "b (2).mp3") << "the new name previewed";
  form.RunAction();
  EXPECT_TRUE(std::filesystem::exists(root + "/b (2).mp3"));
  EXPECT_FALSE(std::filesystem::exists(root + "/b.mp3"));
  EXPECT_TRUE(ui.Messages.empty()) << ui.Messages.front().Text;
}

// With a song selected, each page whose device is absent shows the cleared state. The converter
// page keeps the local files' list view and describes them in its own band.
TEST_F(MainFormTest, PagesWithoutTheirDeviceShowTheClearedState) {
  SelectRows({files.ListView().Count() - 1});
  ASSERT_TRUE(form.ActionEnabled());
  for (int page : {pgIPod, pgAudioCD, pgVK}) {
    SCOPED_TRACE(page);
    form.ChoosePage(page);
    EXPECT_FALSE(form.ActionEnabled());
    EXPECT_FALSE(form.EditorPagesVisible());
    EXPECT_TRUE(form.TagBandInfo().empty());
    EXPECT_TRUE(form.ConvertBandInfo().empty());
  }
  // The converter works on the local files, described in its own band.
  form.ChoosePage(pgConverter);
  EXPECT_EQ(form.LowerBand(), TLowerBand::RipConvert);
  EXPECT_EQ(&form.CurrentListView(), &files.ListView());
  EXPECT_TRUE(form.TagBandInfo().empty());
  EXPECT_FALSE(form.ConvertBandInfo().empty());
  EXPECT_EQ(form.ShownStrip(), TModeStrip::None);
}

}  // namespace
}  // namespace bd
