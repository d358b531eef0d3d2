/*
 * Checks the track-number window, which writes a <track …> mask into the tag editor's Number field
 * through a callback, and the user genre list kept in Genres.txt beside the settings. NumbersFor
 * evaluates a mask for several songs with one shared counter, as the editor does. The genre tests
 * share process-wide state: the settings folder and the loaded user genres. Because of this, the
 * fixture points the settings at a temporary folder and reloads the genres after removing it, so
 * no test sees another's list.
 */
#include "operations/Genres.h"
#include "operations/ReplaceText.h"
#include "operations/TrackNumber.h"
#include "operations/UserLists.h"

#include "TestSupport.h"
#include "base/BrevantDurovaConfig.h"
#include "base/Text.h"
#include "formats/ID3v1.h"
#include "operations/TagNameGen.h"

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

using Names = std::vector<std::string>;

// --- track numbering ---

// The Number field's text for each song, evaluated as the tag editor does.
Names NumbersFor(const std::string& mask, const Names& tracks) {
  Names numbers;
  // One counter serves the whole list and is advanced after each song, so the row order is the
  // numbering order.
  TMaskCounter counter;
  for (const std::string& track : tracks) {
    TSong song;
    song.Track = track;
    numbers.push_back(MaskToText(mask, song, counter));
    counter.Next();
  }
  return numbers;
}

TEST(TrackNumber, ButtonsBuildTheMaskAndAnyOtherCloseRestoresTheField) {
  std::string field = "<track>";
  // The constructor rewrites the field at once. The callback is the only way the window changes
  // the field, and 3 is the total that SetTotal appends after /.
  TfTrackNumber window(field, 3, [&](const std::string& text) { field = text; });
  EXPECT_EQ(field, "<track 1d>");
  window.SetWidth(3);
  EXPECT_EQ(field, "<track 3d>");
  EXPECT_EQ(NumbersFor(field, {"7", "12/20", "A1"}), (Names{"007", "012", "A1"}));
  window.SetWidth(4);  // no such button
  EXPECT_EQ(field, "<track 3d>");
  // Closing without accepting writes back the field as it was before the window opened, and TexDef
  // keeps that text.
  window.Close(false);
  EXPECT_EQ(field, "<track>");
  EXPECT_EQ(window.TexDef(), "<track>");
}

TEST(TrackNumber, StartAndTotalNumberTheRowsInListOrder) {
  std::string field = "5";
  TfTrackNumber window(field, 3, [&](const std::string& text) { field = text; });
  window.SetWidth(2);
  window.SetStart(5);
  EXPECT_EQ(field, "<track 2d>");  // the number counts only while "Начать с:" is ticked
  window.SetStartChecked(true);
  EXPECT_EQ(field, "<track |5 2d>");
  // |5 numbers the three rows 05, 06 and 07 whatever their own tracks hold.
  EXPECT_EQ(NumbersFor(field, {"9", "", "1/3"}), (Names{"05", "06", "07"}));

  window.SetStart(1);
  window.SetTotal(true);
  // With the total on, each row gets "/3" after its padded number.
  EXPECT_EQ(NumbersFor(field, {"", "", ""}), (Names{"01/3", "02/3", "03/3"}));
  window.Close(true);
  EXPECT_EQ(field, "<track |1 2d>/3");
}

TEST(TrackNumber, StartStaysWithinItsField) {
  std::string field;
  TfTrackNumber window(field, 12, [&](const std::string& text) { field = text; });
  window.SetStartChecked(true);
  // Start is held to 1..9999: 0 and -5 become 1, and 10000 becomes 9999.
  const std::pair<int, const char*> cases[] = {{0, "<track |1 1d>"}, {-5, "<track |1 1d>"},
                                               {10000, "<track |9999 1d>"}, {42, "<track |42 1d>"}};
  for (const auto& [start, mask] : cases) {
    window.SetStart(start);
    EXPECT_EQ(field, mask) << start;
  }
}

// --- user genres ---

class UserGenresFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Settings and Genres.txt live in the temporary folder, so loading and saving never touch a
    // real profile.
    LoadSettings({dir_.Path().string(), "", dir_ / "settings.ini"});
    LoadUserGenres();
  }
  void TearDown() override {
    // The folder is removed first, so the reload finds no file and empties the list.
    std::filesystem::remove_all(dir_.Path());
    LoadUserGenres();  // no file: the next test starts without user genres
  }

  std::string GenresPath() const { return dir_ / "Genres.txt"; }
  // Starts the process over with this Genres.txt.
  void Given(const std::string& bytes) {
    dir_.WriteFile("Genres.txt", bytes);
    LoadUserGenres();
  }

  test::TTempDir dir_;
};

// Uses the same locale comparison the genre lists are sorted by.
bool InLocaleOrder(const Names& list) {
  return std::is_sorted(list.begin(), list.end(),
                        [](const std::string& a, const std::string& b) { return text::CompareLocale(a, b) < 0; });
}

TEST_F(UserGenresFile, LoadingSortsAndDropsBlankLinesAndDuplicatesInAnyEncoding) {
  // Case duplicates such as шансон and БАРД, blank or space-only lines, and padding spaces must
  // all vanish, and every encoding must yield the same three names.
  const std::pair<const char*, std::string> files[] = {
      {"UTF-8 with BOM", "\xEF\xBB\xBFШансон\r\n\r\n  \r\nБард\r\nшансон\r\nБард\r\nБард\r\n Авторская песня \r\n"},
      {"UTF-16LE", text::ToUtf16Bytes("\uFEFFШансон\nБард\nБАРД\nАвторская песня", false)},
      {"code page", "\xD8\xE0\xED\xF1\xEE\xED\r\n\xC1\xE0\xF0\xE4\r\n\xC0\xE2\xF2\xEE\xF0\xF1\xEA\xE0\xFF "
                    "\xEF\xE5\xF1\xED\xFF"},
  };
  for (const auto& [encoding, bytes] : files) {
    Given(bytes);
    EXPECT_EQ(UserGenres(), (Names{"Авторская песня", "Бард", "Шансон"})) << encoding;
  }
  // Without a file, loading leaves the list empty rather than keeping the last one.
  std::filesystem::remove(GenresPath());
  LoadUserGenres();
  EXPECT_TRUE(UserGenres().empty());
}

TEST_F(UserGenresFile, SavingWritesUtf8WithBomOnlyIntoAnExistingSettingsFolder) {
  // The blank entry and the case duplicate БАРД are dropped, and the rest are saved sorted.
  for (const char* genre : {"Шансон", "Бард", "  ", "БАРД"}) AddUserGenre(genre);
  ASSERT_TRUE(SaveUserGenres());
  EXPECT_EQ(test::ReadWholeFile(GenresPath()), "\xEF\xBB\xBFБард\r\nШансон\r\n");

  std::filesystem::remove_all(dir_.Path());
  // Saving needs the folder to exist already, and it never creates the folder.
  EXPECT_FALSE(SaveUserGenres());
  EXPECT_FALSE(std::filesystem::exists(dir_.Path()));
}

TEST_F(UserGenresFile, FieldListOffersTheStandardNamesThenTheUserGenresNotAmongThem) {
  Given("rock\nШансон\nanirne\n");
  const Names list = GenreFieldList();
  // Only Шансон is added beyond the standard names, so the user's rock and anirne matched standard
  // names without regard to case.
  EXPECT_EQ(list.size(), kID3v1GenreCount + 1);
  EXPECT_TRUE(InLocaleOrder(list));
  for (const char* offered : {"Anirne", "Psychedelic", "Rock", "Шансон"})
    EXPECT_EQ(std::count(list.begin(), list.end(), offered), 1) << offered;
  for (const char* replaced : {"Anime", "Psychadelic", "rock"})
    EXPECT_EQ(std::count(list.begin(), list.end(), replaced), 0) << replaced;
  EXPECT_EQ(UserGenres(), Names{"Шансон"});  // the standard names left the user's list
}

TEST_F(UserGenresFile, ASavedGenreGrowsTheListsOnlyWhenNewAndWhileGenreSaveIsOn) {
  Names list = GenreFieldList();
  // Spaces are trimmed. Duplicates in another case, standard names and blanks are refused.
  EXPECT_TRUE(AddSavedGenre(list, " Шансон "));
  EXPECT_FALSE(AddSavedGenre(list, "шансон"));
  EXPECT_FALSE(AddSavedGenre(list, "ROCK"));
  EXPECT_FALSE(AddSavedGenre(list, "  "));
  EXPECT_EQ(list.size(), kID3v1GenreCount + 1);
  EXPECT_TRUE(InLocaleOrder(list));
  EXPECT_EQ(UserGenres(), Names{"Шансон"});

  // With GenreSave off in the settings, even a new genre is neither listed nor remembered.
  Settings().WriteBool("Main", "GenreSave", false);
  EXPECT_FALSE(AddSavedGenre(list, "Бард"));
  EXPECT_EQ(list.size(), kID3v1GenreCount + 1);
  EXPECT_EQ(UserGenres(), Names{"Шансон"});
}

TEST_F(UserGenresFile, TheWindowReplacesTheUserGenresWithTheMemoWithoutBlankLines) {
  Given("Шансон\nБард\n");
  Names list = GenreFieldList();
  TfGenreCtr::DelUserGenres(list);  // the tag editor opens the window
  EXPECT_EQ(list.size(), kID3v1GenreCount);

  TfGenreCtr window;
  EXPECT_EQ(window.MemoLines(), (Names{"Бард", "Шансон"}));
  EXPECT_TRUE(window.GenreSaveChecked());
  // The blanks and the duplicate романс disappear when the window closes, which leaves three
  // genres: Шансон, Романс and Blues.
  window.SetMemoLines({"Шансон", "", "   ", "Романс", "романс", "Blues"});
  window.SetGenreSaveChecked(false);
  window.Close();
  EXPECT_FALSE(GenreSave());
  EXPECT_EQ(UserGenres().size(), 3u);

  // Filling the list again drops Blues, which is already a standard name. That gives two user
  // genres, and the list grows by only two.
  TfGenreCtr::AddUserGenres(list);  // and fills its list again
  EXPECT_EQ(list.size(), kID3v1GenreCount + 2);
  EXPECT_TRUE(InLocaleOrder(list));
  EXPECT_EQ(UserGenres(), (Names{"Романс", "Шансон"}));

  ASSERT_TRUE(SaveUserGenres());
  EXPECT_EQ(test::ReadWholeFile(GenresPath()), "\xEF\xBB\xBFРоманс\r\nШансон\r\n");
}

TEST_F(UserGenresFile, FrontEndsLoadTheUserListsAtStartAndSaveTheGenresAtExit) {
  dir_.WriteFile("Genres.txt", "Шансон\n");
  dir_.WriteFile("ReplaceText.ini", "[Ё на Е]\nё=е\n");
  // One call loads both user lists, the genres and the replace tables.
  LoadUserLists();
  EXPECT_EQ(UserGenres(), Names{"Шансон"});
  EXPECT_EQ(ApplyReplaceTable("ёлка", "Ё на Е"), "елка");

  AddUserGenre("Бард");
  ASSERT_TRUE(SaveUserLists());
  EXPECT_EQ(test::ReadWholeFile(GenresPath()), "\xEF\xBB\xBFБард\r\nШансон\r\n");
  // The replace tables are global, so they are emptied to keep the next test from seeing this
  // table.
  ReplaceTables().LoadFromText("");
}

}  // namespace
}  // namespace bd
