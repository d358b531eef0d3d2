// The user's genres: Genres.txt in any encoding, the Genre field's list and its
// growth as tags are saved, and the user lists the front ends load and save.

#include "operations/Genres.h"
#include "operations/ReplaceText.h"
#include "operations/UserLists.h"

#include "TestSupport.h"
#include "UserGenresFile.h"
#include "base/BrevantDurovaConfig.h"
#include "base/Text.h"
#include "formats/ID3v1.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

using Names = std::vector<std::string>;
using test::InLocaleOrder;
using test::UserGenresFile;

// Each encoding carries the same names with noise: blank and blank-only lines, spaces around a
// name, and repeats that differ only in letter case. Loading must keep each name once, trimmed and
// sorted, and keep the first spelling seen, so "Шансон" wins over "шансон" and "Бард" over "БАРД".
TEST_F(UserGenresFile, LoadingSortsAndDropsBlankLinesAndDuplicatesInAnyEncoding) {
  const std::pair<const char*, std::string> files[] = {
      {"UTF-8 with BOM", "\xEF\xBB\xBFШансон\r\n\r\n  \r\nБард\r\nшансон\r\nБард\r\nБард\r\n Авторская песня \r\n"},
      {"UTF-16LE", text::ToUtf16Bytes("\uFEFFШансон\nБард\nБАРД\nАвторская песня", false)},
      {"code page", "\xD8\xE0\xED\xF1\xEE\xED\r\n\xC1\xE0\xF0\xE4\r\n\xC0\xE2\xF2\xEE\xF0\xF1\xEA\xE0\xFF "
                    "\xEF\xE5\xF1\xED\xFF"},
  };
  for (const auto& [encoding, bytes] : files) {
    Given(bytes);
    // The encoding label goes into the failure message, so a failing case names itself.
    EXPECT_EQ(UserGenres(), (Names{"Авторская песня", "Бард", "Шансон"})) << encoding;
  }
  // With the file gone, loading must clear the names the last case left. A missing file gives an
  // empty list, not the old one.
  std::filesystem::remove(GenresPath());
  LoadUserGenres();
  EXPECT_TRUE(UserGenres().empty());
}

TEST_F(UserGenresFile, SavingWritesUtf8WithBomOnlyIntoAnExistingSettingsFolder) {
  // The blank entry is dropped, and so is "БАРД", because "Бард" came first. The file gets the
  // remaining two sorted, after the UTF-8 byte order mark, with CRLF after every line including
  // the last.
  for (const char* genre : {"Шансон", "Бард", "  ", "БАРД"}) AddUserGenre(genre);
  ASSERT_TRUE(SaveUserGenres());
  EXPECT_EQ(test::ReadWholeFile(GenresPath()), "\xEF\xBB\xBFБард\r\nШансон\r\n");

  // Once the settings folder is gone, saving fails and must not create the folder again.
  std::filesystem::remove_all(dir_.Path());
  EXPECT_FALSE(SaveUserGenres());
  EXPECT_FALSE(std::filesystem::exists(dir_.Path()));
}

// "rock" and "anirne" match standard names when letter case is ignored. They add no entries and
// appear only in their standard spelling. Only "Шансон" is new, so the list is the standard count
// plus one.
TEST_F(UserGenresFile, FieldListOffersTheStandardNamesThenTheUserGenresNotAmongThem) {
  Given("rock\nШансон\nanirne\n");
  const Names list = GenreFieldList();
  EXPECT_EQ(list.size(), kID3v1GenreCount + 1);
  EXPECT_TRUE(InLocaleOrder(list));
  for (const char* offered : {"Anirne", "Psychedelic", "Rock", "Шансон"})
    EXPECT_EQ(std::count(list.begin(), list.end(), offered), 1) << offered;
  for (const char* replaced : {"Anime", "Psychadelic", "rock"})
    EXPECT_EQ(std::count(list.begin(), list.end(), replaced), 0) << replaced;
  // This also leaves the loaded user list holding just the name that is not a standard genre.
  EXPECT_EQ(UserGenres(), Names{"Шансон"});  // the standard names left the user's list
}

TEST_F(UserGenresFile, ASavedGenreGrowsTheListsOnlyWhenNewAndWhileGenreSaveIsOn) {
  Names list = GenreFieldList();
  // The padded name is trimmed and added. Each later call is refused and returns false: a case
  // variant of it, a standard name in other case, and a blank.
  EXPECT_TRUE(AddSavedGenre(list, " Шансон "));
  EXPECT_FALSE(AddSavedGenre(list, "шансон"));
  EXPECT_FALSE(AddSavedGenre(list, "ROCK"));
  EXPECT_FALSE(AddSavedGenre(list, "  "));
  EXPECT_EQ(list.size(), kID3v1GenreCount + 1);
  EXPECT_TRUE(InLocaleOrder(list));
  EXPECT_EQ(UserGenres(), Names{"Шансон"});

  // With Main/GenreSave off, even a new name is refused and neither list grows.
  Settings().WriteBool("Main", "GenreSave", false);
  EXPECT_FALSE(AddSavedGenre(list, "Бард"));
  EXPECT_EQ(list.size(), kID3v1GenreCount + 1);
  EXPECT_EQ(UserGenres(), Names{"Шансон"});
}

// One load reads both Genres.txt and ReplaceText.ini from the settings folder. The genre save
// writes sorted names with the byte order mark and CRLF.
TEST_F(UserGenresFile, FrontEndsLoadTheUserListsAtStartAndSaveTheGenresAtExit) {
  dir_.WriteFile("Genres.txt", "Шансон\n");
  dir_.WriteFile("ReplaceText.ini", "[Ё на Е]\nё=е\n");
  LoadUserLists();
  EXPECT_EQ(UserGenres(), Names{"Шансон"});
  EXPECT_EQ(ApplyReplaceTable("ёлка", "Ё на Е"), "елка");

  AddUserGenre("Бард");
  ASSERT_TRUE(SaveUserLists());
  EXPECT_EQ(test::ReadWholeFile(GenresPath()), "\xEF\xBB\xBFБард\r\nШансон\r\n");
  // The replace tables are one shared store, so they are emptied here for the tests that follow.
  ReplaceTables().LoadFromText("");
}

}  // namespace
}  // namespace bd
