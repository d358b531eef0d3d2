/*
 * Checks the path helpers and folder listings of model/FileControl against real temporary folders.
 * Paths are trimmed, split and joined as plain strings, and names are cleaned of forbidden
 * characters or made unique. TStringFileList is built with a mask and type flags, is asked to keep
 * identities before it is filled when they are wanted, and is then filled by SetDirectory or by
 * one shared ListFolder pass. A fill that fails reports the system's error text and leaves the
 * list empty.
 */
#include "model/FileControl.h"

#include "TestSupport.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace bd {
namespace {

TEST(FileControl, NormalizePath) {
  // Each pair is an input and its expected result. Surrounding spaces go, runs of slashes become
  // one, and a trailing slash goes unless it is the whole path, so "//" ends as "/" and an
  // all-space input as empty. The Cyrillic bytes pass through untouched.
  const std::pair<const char*, const char*> cases[] = {
      {"  /music//Кино///Звезда/  ", "/music/Кино/Звезда"},
      {"/music/", "/music"},
      {"/", "/"},
      {"//", "/"},
      {"", ""},
      {"   ", ""},
      {"relative//dir/", "relative/dir"},
      {"/a\\b", "/a\\b"},  // a backslash is an ordinary character of Linux names
  };
  // The input is printed in quotes so that a failure on a blank or space-only case stays visible.
  for (const auto& [input, expected] : cases) EXPECT_EQ(NormalizePath(input), expected) << '"' << input << '"';
}

TEST(FileControl, SplitPathAndParentFolder) {
  // A leading slash yields an empty first part, while empty parts from doubled or trailing slashes
  // are dropped; "/" alone is one empty part and "" is no parts at all.
  EXPECT_EQ(SplitPath("/music//rock/"), (std::vector<std::string>{"", "music", "rock"}));
  EXPECT_EQ(SplitPath(""), std::vector<std::string>{});
  EXPECT_EQ(SplitPath("/"), std::vector<std::string>{""});
  // ParentFolder keeps the trailing slash of a parent below the root, gives "/" for a top-level
  // name and for the root itself, and returns a name with no slash unchanged.
  EXPECT_EQ(ParentFolder("/music/rock/song.mp3"), "/music/rock/");
  EXPECT_EQ(ParentFolder("/music"), "/");
  EXPECT_EQ(ParentFolder("/"), "/");
  EXPECT_EQ(ParentFolder("song.mp3"), "song.mp3");
  // JoinPath puts no second slash after the root: "/" and "a" give "/a", while "/m" and "a" give
  // "/m/a".
  EXPECT_EQ(JoinPath("/", "a"), "/a");
  EXPECT_EQ(JoinPath("/m", "a"), "/m/a");
}

TEST(FileControl, ReplaceInvalidCharsTouchesOnlyTheNine) {
  std::string name = "AC/DC: \"Back\" <in> *Black*? a\\b|c — Ёж";
  ReplaceInvalidChars(name, '_');
  EXPECT_EQ(name, "AC_DC_ _Back_ _in_ _Black__ a_b_c — Ёж");
}

TEST(FileControl, UniqueFileNameCountsOnlyFiles) {
  test::TTempDir dir;
  // A free name comes back as given; once it is taken, " (n)" goes before the extension, counting
  // up from 1.
  EXPECT_EQ(UniqueFileName(dir / "song.mp3"), dir / "song.mp3");
  dir.WriteFile("song.mp3", "");
  EXPECT_EQ(UniqueFileName(dir / "song.mp3"), dir / "song (1).mp3");
  dir.WriteFile("song (1).mp3", "");
  EXPECT_EQ(UniqueFileName(dir / "song.mp3"), dir / "song (2).mp3");
  // A folder named like the next candidate does not count as taken, so "song (2).mp3" is still
  // offered.
  std::filesystem::create_directory(dir / "song (2).mp3");
  EXPECT_EQ(UniqueFileName(dir / "song.mp3"), dir / "song (2).mp3");
  dir.WriteFile("noext", "");
  // Without an extension the counter goes at the end of the name.
  EXPECT_EQ(UniqueFileName(dir / "noext"), dir / "noext (1)");
}

TEST(FileControl, ListingFollowsMaskTypeAndLocaleOrder) {
  test::TTempDir dir;
  for (const char* name : {"b.mp3", "A.MP3", "в.flac", "Б.ogg", "c.mp3.bak", ".hidden.mp3", "notes.txt", "noext"})
    dir.WriteFile(name, "");
  for (const char* folder : {"Zeta", "alpha", ".git", "Ёлки"}) std::filesystem::create_directory(dir / folder);
  ::symlink((dir / "alpha").c_str(), (dir / "link-to-alpha").c_str());

  // Of the eight files, the mask keeps the four song extensions in any letter case. "c.mp3.bak"
  // fails because a pattern must cover the whole name, and ".hidden.mp3" fails because ftHidden is
  // not set.
  TStringFileList songs("*.mp3;*.flac;*.ogg", ftNormal);
  ASSERT_TRUE(songs.SetDirectory(dir.Path().string()));
  EXPECT_EQ(songs.Names(), (std::vector<std::string>{"A.MP3", "b.mp3", "Б.ogg", "в.flac"}));

  TStringFileList folders("*", ftDirectory);
  ASSERT_TRUE(folders.SetDirectory(dir.Path().string() + "/"));
  // ftDirectory lists the folders and the symlink to one, leaves out the hidden ".git", and sorts
  // without regard to case: "alpha" and "link-to-alpha" come before "Zeta", which byte order would
  // put first.
  EXPECT_EQ(folders.Names(), (std::vector<std::string>{"alpha", "link-to-alpha", "Zeta", "Ёлки"}));
  // The trailing slash given to SetDirectory is not kept in Directory().
  EXPECT_EQ(folders.Directory(), dir.Path().string());

  TStringFileList everything;  // "*.*" takes names without an extension too
  ASSERT_TRUE(everything.SetDirectory(dir.Path().string()));
  // Seven is the eight files less the hidden one; no folder and no link to a folder is counted.
  EXPECT_EQ(everything.Count(), 7);

  std::string error;
  TStringFileList missing;
  // A missing folder returns false, puts the system's text for a missing file in error, and leaves
  // the list with no names.
  EXPECT_FALSE(missing.SetDirectory(dir / "nowhere", &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_EQ(missing.Count(), 0);
}

TEST(FileControl, MaskPatternsMatchIgnoringCaseWithWildcardsAnywhere) {
  test::TTempDir dir;
  for (const char* name : {"a.MP3", "b.Mp3", "c.mp3.bak", "mp3", ".mp3", "d.mp", "Песня.FLAC", "е.flaс" /* Cyrillic с */,
                           "track01.wav", "track1.wav", "x.ogg", "y.oGg", "z.aiff", "w.aif"})
    dir.WriteFile(name, "");
  struct TCase {
    const char* Mask;
    std::vector<std::string> Names;
  };
  const TCase cases[] = {
      {"*.mp3", {"a.MP3", "b.Mp3"}},
      {"*.flac;*.aif", {"w.aif", "Песня.FLAC"}},
      {"track??.wav;*.[o]gg", {"track01.wav", "x.ogg", "y.oGg"}},
      {"*mp3*", {"a.MP3", "b.Mp3", "c.mp3.bak", "mp3"}},
  };
  for (const TCase& c : cases) {
    TStringFileList list(c.Mask, ftNormal);
    ASSERT_TRUE(list.SetDirectory(dir.Path().string()));
    EXPECT_EQ(list.Names(), c.Names) << c.Mask;
  }
  // With ftHidden the literal ".mp3" pattern matches the hidden file of that name, which sorts
  // first.
  TStringFileList hidden(".mp3;*.mp3", ftNormal | ftHidden);
  ASSERT_TRUE(hidden.SetDirectory(dir.Path().string()));
  EXPECT_EQ(hidden.Names(), (std::vector<std::string>{".mp3", "a.MP3", "b.Mp3"})) << "a bare extension is a name too";
}

TEST(FileControl, KeptIdentitiesAreTheFilesThroughLinksAndNames) {
  test::TTempDir dir;
  const std::string song = dir.WriteFile("song.mp3", "");
  const std::string other = dir.WriteFile("other.mp3", "");
  std::filesystem::create_hard_link(song, dir / "hard.mp3");
  std::filesystem::create_symlink("song.mp3", dir / "soft.mp3");
  std::filesystem::create_symlink("nowhere.mp3", dir / "dangling.mp3");

  TStringFileList songs("*.mp3", ftNormal);
  songs.KeepIdentities();
  ASSERT_TRUE(songs.SetDirectory(dir.Path().string()));
  // The dangling symlink is left out of the names, while the live symlink and the hard link are
  // listed.
  EXPECT_EQ(songs.Names(), (std::vector<std::string>{"hard.mp3", "other.mp3", "soft.mp3", "song.mp3"}));
  for (const std::string& name : songs.Names()) EXPECT_EQ(songs.IdentityOf(name), FileIdentityOf(dir / name)) << name;
  // A hard link and a symlink to the same file share that file's identity, which equals
  // FileIdentityOf on the path.
  EXPECT_EQ(songs.IdentityOf("hard.mp3"), songs.IdentityOf("soft.mp3"));
  EXPECT_NE(songs.IdentityOf("song.mp3"), songs.IdentityOf("other.mp3"));
  // A name that is not listed has no identity, so IdentityOf gives a false value.
  EXPECT_FALSE(songs.IdentityOf("dangling.mp3"));

  TStringFileList plain("*.mp3", ftNormal);
  ASSERT_TRUE(plain.SetDirectory(dir.Path().string()));
  EXPECT_FALSE(plain.IdentityOf("song.mp3")) << "kept only when asked for";
}

// One pass over a folder gives each list what a listing of its own gives, kept identities
// only where asked for; a folder that cannot be opened leaves every list empty.
TEST(FileControl, OneListingServesSeveralListsAsTheirOwnListingsDo) {
  test::TTempDir dir;
  for (const char* name : {"b.mp3", "A.MP3", "Б.ogg", "sheet.cue", ".hidden.mp3", "notes.txt", "cue.mp3.d"})
    dir.WriteFile(name, "");
  for (const char* folder : {"Zeta", "alpha", ".git", "folder.mp3", "cue.mp3.d2"})
    std::filesystem::create_directory(dir / folder);
  std::filesystem::create_symlink("b.mp3", dir / "link.mp3");
  std::filesystem::create_symlink("alpha", dir / "link-to-alpha");
  const auto makeLists = [] {
    // The four lists differ in mask and flags, and only the third keeps identities, so the single
    // pass must apply each list's own rules.
    std::vector<TStringFileList> lists{TStringFileList("*", ftDirectory), TStringFileList("*.cue", ftNormal),
                                       TStringFileList("*.mp3;*.ogg", ftNormal),
                                       TStringFileList("*.mp3", ftNormal | ftHidden | ftDirectory)};
    lists[2].KeepIdentities();
    return lists;
  };

  std::vector<TStringFileList> together = makeLists();
  // The folder is given with a trailing slash, yet each list reports it without one.
  ASSERT_TRUE(TStringFileList::ListFolder(dir.Path().string() + "/",
                                          {&together[0], &together[1], &together[2], &together[3]}));
  std::vector<TStringFileList> alone = makeLists();
  for (size_t i = 0; i < alone.size(); ++i) {
    ASSERT_TRUE(alone[i].SetDirectory(dir.Path().string()));
    EXPECT_EQ(together[i].Names(), alone[i].Names()) << i;
    EXPECT_EQ(together[i].Directory(), dir.Path().string()) << i;
    for (const std::string& name : alone[i].Names())
      EXPECT_EQ(together[i].IdentityOf(name), alone[i].IdentityOf(name)) << i << " " << name;
  }
  // Folders are taken by name like any other entry, so "cue.mp3.d2" and "folder.mp3" are listed
  // while ".git" stays out.
  EXPECT_EQ(together[0].Names(), (std::vector<std::string>{"alpha", "cue.mp3.d2", "folder.mp3", "link-to-alpha", "Zeta"}));
  // Without ftDirectory the folder "folder.mp3" is left out. The symlink "link.mp3" is listed and
  // carries the identity of the file it points to.
  EXPECT_EQ(together[2].Names(), (std::vector<std::string>{"A.MP3", "b.mp3", "link.mp3", "Б.ogg"}));
  EXPECT_EQ(together[2].IdentityOf("link.mp3"), FileIdentityOf(dir / "b.mp3"));
  EXPECT_FALSE(together[3].IdentityOf("b.mp3")) << "kept only where asked for";
  // With hidden and folder flags, the list takes ".hidden.mp3" and the folder "folder.mp3", but
  // not "cue.mp3.d" or "cue.mp3.d2", whose names do not end in ".mp3".
  EXPECT_EQ(together[3].Names(), (std::vector<std::string>{".hidden.mp3", "A.MP3", "b.mp3", "folder.mp3", "link.mp3"}));

  std::string error;
  // A failed pass empties lists that were filled before, and their kept identities go with them.
  EXPECT_FALSE(TStringFileList::ListFolder(dir / "nowhere", {&together[0], &together[2]}, &error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_EQ(together[0].Count(), 0);
  EXPECT_EQ(together[2].Count(), 0);
  EXPECT_FALSE(together[2].IdentityOf("b.mp3"));
}

}  // namespace
}  // namespace bd
