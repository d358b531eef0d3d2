/*
 * Checks TfrLocalFiles, the panel that lists a local folder, a CUE sheet or a hand-picked set of
 * files into its list view and keeps the matching songs in SongsFromDir or SongsFromList. The
 * fixture writes a small music tree into a temporary folder and drives the panel through ShowPath,
 * GoUp, OpenRow, Drop, OpenPaths and ConfigLoad. TScriptedInterface records message boxes and
 * answers the dialogs, and TScriptedProgress decides when a listing is stopped. Some tests also
 * watch process-wide state the panel touches (the current directory, HOME, XDG_CONFIG_HOME) and
 * restore it themselves.
 */
#include "app/LocalFilesPanel.h"

#include "ScriptedUI.h"
#include "TestSupport.h"
#include "model/FileControl.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

namespace bd {
namespace {

// Row captions in display order, the form in which these tests compare listings.
std::vector<std::string> Captions(const TListView& view) {
  std::vector<std::string> captions;
  for (int row = 0; row < view.Count(); ++row) captions.push_back(view.Caption(row));
  return captions;
}

// Sets HOME for the life of the object.
class THomeFolder {
 public:
  // Keeps the previous HOME, or an empty text when it was unset; the destructor sets that text
  // back, so an unset HOME comes back as an empty one.
  explicit THomeFolder(const std::string& home) : old_(std::getenv("HOME") ? std::getenv("HOME") : "") {
    ::setenv("HOME", home.c_str(), 1);
  }
  ~THomeFolder() { ::setenv("HOME", old_.c_str(), 1); }

 private:
  std::string old_;
};

class LocalFilesTest : public ::testing::Test {
 protected:
  // music/
  //   Rock/ (Deep/inner.flac, r1.mp3), Pop/ (p1.ogg), .hidden/ (h.mp3)
  //   album.cue, b.mp3, A.wav, .secret.mp3, readme.txt
  void SetUp() override {
    // root has no trailing slash, and the tests compare Path() with it exactly.
    root = (dir.Path() / "music").string();
    // The contents differ in length so that FileSize tells the songs apart (A.wav is 5 bytes);
    // album.cue names b.mp3 as its audio file.
    const std::pair<const char*, const char*> files[] = {
        {"Rock/Deep/inner.flac", "1"}, {"Rock/r1.mp3", "22"}, {"Pop/p1.ogg", "333"},
        {".hidden/h.mp3", ""},         {"album.cue", "FILE \"b.mp3\" MP3\n"},
        {"b.mp3", "4444"},             {"A.wav", "55555"},
        {".secret.mp3", ""},           {"readme.txt", ""},
    };
    for (const auto& [name, bytes] : files) dir.WriteFile(std::string("music/") + name, bytes);
  }

  test::TTempDir dir;
  std::string root;
  test::TScriptedInterface ui;
  // Declared after ui, so the panel is built after the scripted interface and destroyed before it.
  TfrLocalFiles panel;
};

TEST_F(LocalFilesTest, FolderShowsSubfoldersCueSheetsThenSongs) {
  int goToDir = 0;
  panel.OnGoToDir = [&] { ++goToDir; };
  // The trailing slash is dropped: Path() and PreviewPath come back equal to root, and OnGoToDir
  // fires once.
  panel.ShowPath(root + "/");
  // Subfolders come first, then CUE sheets, then songs, each group in case-insensitive name order
  // ("A.wav" before "b.mp3"); hidden entries and readme.txt, which is not a song, are not listed.
  EXPECT_EQ(Captions(panel.ListView1), (std::vector<std::string>{"Pop", "Rock", "album.cue", "A.wav", "b.mp3"}));
  EXPECT_EQ(panel.Path(), root);
  EXPECT_EQ(panel.PreviewPath, root);
  EXPECT_EQ(goToDir, 1);
  EXPECT_TRUE(ui.Messages.empty());

  const TListItem& wav = panel.ListView1.Item(3);
  EXPECT_EQ(wav.ImageIndex, 10);
  // Data is a one-based index into SongsFromDir: Data 1 is SongsFromDir[0]. Folder and sheet rows
  // have Data 0.
  ASSERT_EQ(wav.Data, 1);
  EXPECT_EQ(panel.SongsFromDir[0].FileName, root + "/A.wav");
  EXPECT_EQ(panel.SongsFromDir[0].Performance.FileSize, 5);
  EXPECT_EQ(panel.ListView1.Item(0).Data, 0);
  EXPECT_EQ(panel.ListView1.Item(2).Data, 0);
  EXPECT_EQ(panel.InterfaceMode(), TInterfaceMode::imFiles);
}

TEST_F(LocalFilesTest, GoingUpSelectsTheFolderWeCameFrom) {
  panel.ShowPath(root + "/Rock/Deep");
  EXPECT_EQ(Captions(panel.ListView1), std::vector<std::string>{"inner.flac"});
  // GoUp lists the parent folder and selects only the row of the folder it came from.
  panel.GoUp();
  EXPECT_EQ(panel.Path(), root + "/Rock");
  ASSERT_EQ(Captions(panel.ListView1), (std::vector<std::string>{"Deep", "r1.mp3"}));
  EXPECT_TRUE(panel.ListView1.Item(0).Selected);
  EXPECT_FALSE(panel.ListView1.Item(1).Selected);
  panel.GoUp();
  // In root the rows are Pop, Rock and so on, so the Rock row is row 1.
  EXPECT_TRUE(panel.ListView1.Item(1).Selected);  // "Rock"
  EXPECT_EQ(panel.ListView1.SelectedCount(), 1);
}

TEST_F(LocalFilesTest, OpeningARowEntersTheFolder) {
  panel.ShowPath(root);
  // Row 0 of root is Pop.
  panel.OpenRow(0);
  EXPECT_EQ(panel.Path(), root + "/Pop");
  EXPECT_EQ(Captions(panel.ListView1), std::vector<std::string>{"p1.ogg"});
  panel.OpenRow(0);  // a song row opens nothing
  EXPECT_EQ(panel.Path(), root + "/Pop");
}

TEST_F(LocalFilesTest, SearchInSubfoldersGivesOneFlatListDeepestFirst) {
  panel.SearchInSubfolders = true;
  panel.ShowPath(root);
  // Subfolders are walked in name order, and each folder's own songs come after its subfolders'
  // songs: Pop's p1.ogg, then Rock/Deep's inner.flac before Rock's r1.mp3, then the root's own
  // songs. Hidden folders, folder rows and sheets are absent.
  EXPECT_EQ(Captions(panel.ListView1), (std::vector<std::string>{"p1.ogg", "inner.flac", "r1.mp3", "A.wav", "b.mp3"}));
  for (const TListItem& row : panel.ListView1.Items()) EXPECT_GT(row.Data, 0);
  EXPECT_EQ(panel.SongsFromDir.size(), 5u);
  EXPECT_EQ(panel.SongsFromDir[1].FileName, root + "/Rock/Deep/inner.flac");
}

// A scripted progress built with 1 stops after one song. Folders and sheets were already listed,
// so the list ends at A.wav; ShowFolder returns false and the progress window is opened and closed
// once.
TEST_F(LocalFilesTest, StoppingKeepsWhatWasListed) {
  {
    test::TScriptedProgress progress(1);
    EXPECT_FALSE(panel.ShowFolder(root, false));
    EXPECT_EQ(Captions(panel.ListView1), (std::vector<std::string>{"Pop", "Rock", "album.cue", "A.wav"}));
    EXPECT_EQ(progress.Inits, 1);
    EXPECT_EQ(progress.Closes, 1);
    EXPECT_TRUE(panel.ListIncomplete());
  }
  // The default progress never stops, and Handled records each song in the order it was listed.
  test::TScriptedProgress never;
  EXPECT_TRUE(panel.ShowFolder(root, false));
  EXPECT_EQ(never.Handled, (std::vector<std::string>{"A.wav", "b.mp3"}));
  EXPECT_FALSE(panel.ListIncomplete());

  panel.SearchInSubfolders = true;
  {
    // In the flat search, stopping after one song leaves only p1.ogg, the first song in
    // deepest-first order.
    test::TScriptedProgress inSubfolder(1);
    EXPECT_FALSE(panel.ShowFolder(root, false));
    EXPECT_EQ(Captions(panel.ListView1), std::vector<std::string>{"p1.ogg"});
    EXPECT_TRUE(panel.ListIncomplete());
  }
  // A CUE sheet is a new list, complete.
  panel.ShowPath(root + "/album.cue");
  EXPECT_FALSE(panel.ListIncomplete());
}

// Checks that OnFilesClick first fires with an empty list and no selection, before the new rows
// exist, so a listener never describes songs from the old list. Both a folder and a CUE sheet are
// rebuilt, and each ends with one row.
TEST_F(LocalFilesTest, RebuildingAListFirstTellsThatItIsEmpty) {
  // What the window is told while the new list is made: its rows, and whether a song
  // is selected (the information panel describes the selected songs).
  struct TTold {
    int Rows;
    bool SongSelected;
  };
  for (const std::string& path : {root + "/Pop", root + "/album.cue"}) {
    panel.ShowPath(root);
    // Row 3 of root is A.wav, so a song is selected before the new path is shown.
    panel.ListView1.Select(3, true);  // A.wav
    std::vector<TTold> told;
    panel.OnFilesClick = [&] { told.push_back({panel.ListView1.Count(), HasSelection(panel.ListView1)}); };
    panel.ShowPath(path);
    // At least two calls are needed: the empty one and one after the rows are added.
    ASSERT_GE(told.size(), 2u) << path;
    EXPECT_EQ(told.front().Rows, 0) << path;
    EXPECT_FALSE(told.front().SongSelected) << path;
    EXPECT_EQ(told.back().Rows, 1) << path;
    panel.OnFilesClick = nullptr;
  }
}

TEST_F(LocalFilesTest, LinksLeadTheSubfolderSearchToEachFolderAndFileOnce) {
  namespace fs = std::filesystem;
  fs::create_directory_symlink("../..", root + "/Rock/Deep/back");  // a loop to music
  fs::create_directory_symlink("Pop", root + "/Twin1");             // two links to one folder
  fs::create_directory_symlink(root + "/Pop", root + "/Twin2");
  fs::create_symlink("Rock/r1.mp3", root + "/z-link.mp3");  // a song reached twice
  fs::create_hard_link(root + "/Pop/p1.ogg", root + "/Rock/hard.ogg");

  panel.SearchInSubfolders = true;
  panel.ShowPath(root);
  EXPECT_EQ(Captions(panel.ListView1), (std::vector<std::string>{"p1.ogg", "inner.flac", "r1.mp3", "A.wav", "b.mp3"}));
  EXPECT_EQ(panel.SongsFromDir.size(), 5u);
  // The loop produces no error message.
  EXPECT_TRUE(ui.Messages.empty());

  // A link given as the folder itself is listed like the folder.
  panel.ShowPath(root + "/Twin1");
  EXPECT_EQ(Captions(panel.ListView1), std::vector<std::string>{"p1.ogg"});

  // The folder view shows every name as it is.
  panel.SearchInSubfolders = false;
  panel.ShowPath(root);
  // The folder view lists both Twin links as folders and z-link.mp3 as a song; "back" lies under
  // Rock/Deep and is not shown.
  EXPECT_EQ(Captions(panel.ListView1),
            (std::vector<std::string>{"Pop", "Rock", "Twin1", "Twin2", "album.cue", "A.wav", "b.mp3", "z-link.mp3"}));
}

TEST_F(LocalFilesTest, MissingPathIsReportedAndTheLastGoodPathKept) {
  panel.ShowPath(root);
  // The message quotes the path without its trailing slash, and Path() keeps the last good folder.
  panel.ShowPath(root + "/nowhere/");
  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages[0].Text, "Не удается найти \"" + root + "/nowhere\"");
  EXPECT_EQ(ui.Messages[0].Caption, "Ошибка");
  EXPECT_EQ(panel.Path(), root);

  panel.ShowPath(root + "/Rock/Deep");
  std::filesystem::remove_all(root + "/Rock");
  // Neither Rock/Deep nor Rock exists any more, so the panel falls back to root, the nearest
  // ancestor still present, and relists it without Rock.
  panel.ShowPath(root + "/Rock/Deep/nowhere");
  EXPECT_EQ(panel.Path(), root) << "the nearest folder still there";
  EXPECT_EQ(Captions(panel.ListView1),
            (std::vector<std::string>{"Pop", "album.cue", "A.wav", "b.mp3"})) << "and its list under it";
}

// "~" stands for HOME. Surrounding spaces are trimmed, doubled slashes collapse, and the trailing
// slash goes even though HOME is set with one.
TEST_F(LocalFilesTest, TildeIsTheHomeFolder) {
  const std::string home = (dir.Path() / "home").string();
  dir.WriteFile("home/Music/Rock/m.mp3", "");
  const THomeFolder homeFolder(home + "/");
  const std::pair<const char*, std::string> shown[] = {
      {"~", home},
      {"~/", home},
      {" ~/Music//Rock/ ", home + "/Music/Rock"},
  };
  for (const auto& [typed, path] : shown) {
    EXPECT_TRUE(panel.ShowPath(typed)) << typed;
    EXPECT_EQ(panel.Path(), path) << typed;
  }
  EXPECT_EQ(Captions(panel.ListView1), std::vector<std::string>{"m.mp3"});

  // Only a leading "~" alone or before "/" names the home folder.
  for (const std::string& typed : std::vector<std::string>{"~/nowhere", "~Music", root + "/~"})
    EXPECT_FALSE(panel.ShowPath(typed)) << typed;
  // Each failed path gives one message: "~/nowhere" is reported with the tilde expanded, "~Music"
  // as typed.
  ASSERT_EQ(ui.Messages.size(), 3u);
  EXPECT_EQ(ui.Messages[0].Text, "Не удается найти \"" + home + "/nowhere\"");
  EXPECT_EQ(ui.Messages[1].Text, "Не удается найти \"~Music\"");
  // The failures leave the last folder that was shown.
  EXPECT_EQ(panel.Path(), home + "/Music/Rock");
}

// Locked gets mode 0. The check runs in a child process that, when running as root, switches to an
// unprivileged user and group, exiting with 3 if that fails. It exits with 0 only if ShowPath
// returns false, one "Не удалось открыть" message names the folder with its system error and "\r"
// separators, and the path, the preview path, the list and the OnGoToDir count all stay as they
// were for Pop.
TEST_F(LocalFilesTest, UnreadableFolderIsReportedAndTheLastGoodListStays) {
  dir.WriteFile("music/Locked/l.mp3", "");
  ASSERT_EQ(::chmod((root + "/Locked").c_str(), 0), 0);
  // Root reads every folder: check as an ordinary user in a child process.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
        panel.ShowPath(root + "/Pop");
        int goToDir = 0;
        panel.OnGoToDir = [&] { ++goToDir; };
        const bool shown = panel.ShowPath(root + "/Locked");
        const std::string expected = "Не удалось открыть:\r" + root + "/Locked (Permission denied)\r";
        const bool reported = ui.Messages.size() == 1 && ui.Messages[0].Text == expected;
        const bool kept = panel.Path() == root + "/Pop" && panel.PreviewPath == root + "/Pop" &&
                          Captions(panel.ListView1) == std::vector<std::string>{"p1.ogg"} && goToDir == 0;
        std::_Exit(!shown && reported && kept ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A sheet path switches to imCUE mode with the sheet as PreviewPath. GoUp returns to the folder
// and selects the sheet's row, row 2 after Pop and Rock.
TEST_F(LocalFilesTest, CueSheetPathSwitchesTheMode) {
  panel.ShowPath(root + "/album.cue");
  EXPECT_EQ(panel.InterfaceMode(), TInterfaceMode::imCUE);
  EXPECT_EQ(panel.PreviewPath, root + "/album.cue");
  panel.GoUp();
  EXPECT_EQ(panel.InterfaceMode(), TInterfaceMode::imFiles);
  EXPECT_TRUE(panel.ListView1.Item(2).Selected);  // the sheet's row
}

// In the flat search an unreadable subfolder gives a single message, and the five readable songs
// are still listed.
TEST_F(LocalFilesTest, UnreadableSubfolderIsReportedOnceAndTheRestListed) {
  dir.WriteFile("music/Locked/l.mp3", "");
  ASSERT_EQ(::chmod((root + "/Locked").c_str(), 0), 0);
  // Root reads every folder: check as an ordinary user in a child process.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
        panel.SearchInSubfolders = true;
        panel.ShowPath(root);
        const std::string expected = "Не удалось открыть:\r" + root + "/Locked (Permission denied)\r";
        const bool reported = ui.Messages.size() == 1 && ui.Messages[0].Text == expected;
        const bool listed = panel.SongsFromDir.size() == 5;
        std::_Exit(reported && listed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// On the arbitrary-files tab, "//b.mp3" counts as the same file as "/b.mp3", while readme.txt (not
// a song) and the missing file are skipped. ListView() and Songs() follow the current tab, here
// SongsFromList.
TEST_F(LocalFilesTest, ArbitraryFilesAreAddedOnceAndOnlySongs) {
  panel.SetTab(TfrLocalFiles::tabArbitraryFiles);
  panel.AddArbitraryFile(root + "/b.mp3");
  panel.AddArbitraryFile(root + "//b.mp3");
  panel.AddArbitraryFile(root + "/readme.txt");
  panel.AddArbitraryFile(root + "/missing.mp3");
  EXPECT_EQ(Captions(panel.ListView()), std::vector<std::string>{"b.mp3"});
  EXPECT_EQ(&panel.Songs(), &panel.SongsFromList);

  ui.FolderChoices.push_back(root + "/Rock");
  // AddFolder asks for a folder under the title "Выберите каталог" and adds only the songs
  // directly in it: r1.mp3, not Deep/inner.flac.
  panel.AddFolder();
  EXPECT_EQ(ui.FolderTitles, std::vector<std::string>{"Выберите каталог"});
  ui.FileChoices.push_back({root + "/A.wav", root + "/b.mp3"});
  // A.wav is appended while b.mp3, already listed, is not, so rows keep the order of addition.
  panel.AddFiles();
  EXPECT_EQ(Captions(panel.ListView()), (std::vector<std::string>{"b.mp3", "r1.mp3", "A.wav"}));
  EXPECT_EQ(panel.SongsFromList.size(), 3u);

  // Clearing empties the rows, SongsFromList and ArbitraryFiles alike.
  panel.ClearArbitraryFiles();
  EXPECT_EQ(panel.ListView().Count(), 0);
  EXPECT_TRUE(panel.SongsFromList.empty());
  EXPECT_TRUE(panel.ArbitraryFiles.empty());
}

TEST_F(LocalFilesTest, DroppedPaths) {
  // On the folder tab only the first dropped path counts, and a file stands for its folder.
  panel.Drop({root + "/Rock/r1.mp3", root + "/Pop"});  // folder tab: the first path's folder
  EXPECT_EQ(panel.Path(), root + "/Rock");

  panel.SetTab(TfrLocalFiles::tabArbitraryFiles);
  // On the arbitrary tab a dropped folder adds its songs and a non-song is skipped.
  panel.Drop({root + "/Pop", root + "/b.mp3", root + "/readme.txt"});
  EXPECT_EQ(Captions(panel.ListView()), (std::vector<std::string>{"p1.ogg", "b.mp3"}));
}

TEST_F(LocalFilesTest, PathsOnTheCommandLine) {
  const std::string cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(root);
  std::vector<std::pair<std::string, int>> listing;  // the path told and the rows by then
  panel.OnListingPath = [&](const std::string& path) { listing.emplace_back(path, panel.ListView1.Count()); };
  // OnListingPath fires once, with the absolute path, before any row is added.
  panel.OpenPaths({"Rock/"});  // relative to where the program was started
  EXPECT_EQ(panel.Tab(), TfrLocalFiles::tabFolders);
  EXPECT_EQ(panel.Path(), root + "/Rock");
  // Told before the listing, so that the path bar shows the folder while it is listed.
  EXPECT_EQ(listing, (std::vector<std::pair<std::string, int>>{{root + "/Rock", 0}}));

  // The current directory is reset because showing a folder changes it, as the next test checks.
  std::filesystem::current_path(root);
  panel.OpenPaths({"album.cue"});
  EXPECT_EQ(panel.InterfaceMode(), TInterfaceMode::imCUE);

  std::filesystem::current_path(root);
  // A mix of files and a folder opens the arbitrary-files tab; the non-song and the missing file
  // are dropped.
  panel.OpenPaths({"b.mp3", root + "/Pop", "readme.txt", "gone.mp3"});
  EXPECT_EQ(panel.Tab(), TfrLocalFiles::tabArbitraryFiles);
  EXPECT_EQ(Captions(panel.ListView()), (std::vector<std::string>{"b.mp3", "p1.ogg"}));
  EXPECT_EQ(panel.SongsFromList.front().FileName, root + "/b.mp3");
  std::error_code ignored;
  // The error code keeps a failure to restore the directory from throwing.
  std::filesystem::current_path(cwd, ignored);
}

// Showing a folder makes it the current directory, and a CUE sheet makes its folder the current
// one; a path that fails leaves the directory unchanged. The arbitrary tab moves to the music
// folder under HOME, or "/" when there is none, and the folder tab moves back to the shown folder.
TEST_F(LocalFilesTest, TheShownFolderIsWhereTheFileDialogsOpen) {
  const std::string cwd = std::filesystem::current_path().string();
  panel.ShowPath(root + "/Pop");
  EXPECT_EQ(std::filesystem::current_path(), root + "/Pop");
  panel.ShowPath(root + "/album.cue");
  EXPECT_EQ(std::filesystem::current_path(), root) << "a CUE sheet's folder";
  panel.ShowPath(root + "/nowhere");
  EXPECT_EQ(std::filesystem::current_path(), root) << "a path not shown changes nothing";
  const THomeFolder home(dir.Path() / "home");
  panel.SetTab(TfrLocalFiles::tabArbitraryFiles);
  EXPECT_EQ(std::filesystem::current_path(), "/") << "no music folder";
  panel.SetTab(TfrLocalFiles::tabFolders);
  EXPECT_EQ(std::filesystem::current_path(), root);
  std::error_code ignored;
  std::filesystem::current_path(cwd, ignored);
}

TEST_F(LocalFilesTest, StartUpFallsBackToTheMusicFolder) {
  const std::string home = (dir.Path() / "home").string();
  dir.WriteFile("home/Music/m.mp3", "");
  dir.WriteFile("home/.config/user-dirs.dirs", "");
  const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  // A configured path that is gone falls back to HOME/Music when user-dirs.dirs sets no music
  // folder, and reports nothing.
  panel.ConfigLoad(root + "/gone");
  EXPECT_EQ(panel.Path(), home + "/Music");
  // XDG_MUSIC_DIR wins once it is set, with $HOME expanded.
  dir.WriteFile("home/.config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/Музыка\"\n");
  std::filesystem::create_directory(home + "/Музыка");
  panel.ConfigLoad("");
  EXPECT_EQ(panel.Path(), home + "/Музыка");
  // A configured folder that exists is used after trimming its spaces and trailing slash.
  panel.ConfigLoad(" " + root + "/Pop/ ");
  EXPECT_EQ(panel.Path(), root + "/Pop");
  ::setenv("HOME", oldHome.c_str(), 1);
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_TRUE(ui.Messages.empty());
}

}  // namespace
}  // namespace bd
