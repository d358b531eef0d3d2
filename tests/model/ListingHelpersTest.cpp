/*
 * Tests four listing helpers: OneLineText turning line breaks into " / " separators, ExpandHome
 * replacing only a leading tilde with HOME, FileIdentityOf giving one identity to a file however
 * it is reached and none for a missing target, and FolderOpenError giving an empty string for a
 * listable folder or the system message for the error that stops it.
 */
#include "model/FileControl.h"
#include "model/SongListView.h"

#include "TestSupport.h"
#include "base/Result.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

TEST(ListingHelpers, OneLineTextJoinsTheLinesOfAValue) {
  const std::pair<const char*, const char*> cases[] = {
      {"Кино\r\nАквариум", "Кино / Аквариум"},
      {"a\r\nb\r\nc", "a / b / c"},
      {"a\nb", "a / b"},
      {"a\rb", "a / b"},
      {"a\r\n\r\nb", "a /  / b"},  // an empty value between two keeps its place
      {"1994\r\n", "1994 / "},
      {"2004-05-12T10:00:00", "2004-05-12T10:00:00"},
      {"", ""},
  };
  // Each of \r\n, \n and a lone \r counts as one break, so a trailing break leaves an empty last
  // part after the separator.
  for (const auto& [value, line] : cases) EXPECT_EQ(OneLineText(value), line) << ::testing::PrintToString(value);
}

TEST(ListingHelpers, ExpandHomeTakesOnlyALeadingTilde) {
  const char* oldHome = std::getenv("HOME");
  // The real HOME is kept so that the cases can run under a known one and it can be put back
  // afterwards; an unset HOME is put back as an empty string.
  const std::string saved = oldHome ? oldHome : "";
  ::setenv("HOME", "/home/ольга", 1);
  const std::pair<const char*, const char*> cases[] = {
      {"~", "/home/ольга"},
      {"~/", "/home/ольга/"},
      {"~/Музыка/Rock", "/home/ольга/Музыка/Rock"},
      {"~ольга/Музыка", "~ольга/Музыка"},
      {"/music/~", "/music/~"},
      {"", ""},
  };
  // A tilde followed by a user name is left as it is, so only a bare "~" or a "~/" prefix expands.
  for (const auto& [path, expanded] : cases) EXPECT_EQ(ExpandHome(path), expanded) << path;
  ::setenv("HOME", saved.c_str(), 1);
}

TEST(ListingHelpers, FileIdentityIsTheSameThroughEveryLink) {
  namespace fs = std::filesystem;
  test::TTempDir dir;
  const std::string song = dir.WriteFile("Rock/song.mp3", "1");
  const std::string other = dir.WriteFile("Rock/other.mp3", "1");
  fs::create_symlink(song, dir / "link.mp3");
  fs::create_hard_link(song, dir / "hard.mp3");
  fs::create_directory_symlink(dir / "Rock", dir / "RockLink");

  // Symlinks, hard links and a linked folder within the path all lead to the same identity, while
  // a link to a folder matches the folder and not a file inside it.
  const auto identity = FileIdentityOf(song);
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(FileIdentityOf(dir / "link.mp3"), identity);
  EXPECT_EQ(FileIdentityOf(dir / "hard.mp3"), identity);
  EXPECT_EQ(FileIdentityOf(dir / "RockLink/song.mp3"), identity);
  EXPECT_NE(FileIdentityOf(other), identity);
  EXPECT_EQ(FileIdentityOf(dir / "RockLink"), FileIdentityOf(dir / "Rock"));
  EXPECT_NE(FileIdentityOf(dir / "RockLink"), identity);
  EXPECT_FALSE(FileIdentityOf(dir / "missing").has_value());
  // A dangling link gives no identity, just like the missing target it names.
  fs::create_symlink(dir / "missing", dir / "dangling.mp3");
  EXPECT_FALSE(FileIdentityOf(dir / "dangling.mp3").has_value());
}

TEST(ListingHelpers, FolderOpenErrorSaysWhyAFolderCannotBeListed) {
  test::TTempDir dir;
  dir.WriteFile("Open/a.mp3", "1");
  EXPECT_EQ(FolderOpenError(dir / "Open"), "");
  EXPECT_EQ(FolderOpenError(dir / "missing"), SystemErrorMessage(ENOENT));
  dir.WriteFile("Locked/a.mp3", "1");
  dir.WriteFile("NamesOnly/a.mp3", "1");
  ASSERT_EQ(::chmod((dir / "Locked").c_str(), 0), 0);
  ASSERT_EQ(::chmod((dir / "NamesOnly").c_str(), 0444), 0);  // names readable, entries unreachable
  // Root opens every folder: check as an ordinary user in a child process.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(3);
        const bool refused = FolderOpenError(dir / "Locked") == SystemErrorMessage(EACCES) &&
                             FolderOpenError(dir / "NamesOnly") == SystemErrorMessage(EACCES);
        std::_Exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace bd
