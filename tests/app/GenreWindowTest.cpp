// The user-genres window: its memo replaces the user's genres when it closes.

#include "app/GenreWindow.h"

#include "TestSupport.h"
#include "formats/ID3v1.h"
#include "operations/Genres.h"
#include "operations/UserGenresFile.h"

#include <gtest/gtest.h>

namespace bd {
namespace {

using Names = std::vector<std::string>;
using test::InLocaleOrder;
using test::UserGenresFile;

TEST_F(UserGenresFile, TheWindowReplacesTheUserGenresWithTheMemoWithoutBlankLines) {
  Given("Шансон\nБард\n");
  Names list = GenreFieldList();
  DelUserGenres(list);  // the tag editor opens the window
  EXPECT_EQ(list.size(), kID3v1GenreCount);

  TfGenreCtr window;
  EXPECT_EQ(window.MemoLines(), (Names{"Бард", "Шансон"}));
  EXPECT_TRUE(window.GenreSaveChecked());
  window.SetMemoLines({"Шансон", "", "   ", "Романс", "романс", "Blues"});
  window.SetGenreSaveChecked(false);
  window.Close();
  EXPECT_FALSE(GenreSave());
  EXPECT_EQ(UserGenres().size(), 3u);

  AddUserGenres(list);  // and fills its list again
  EXPECT_EQ(list.size(), kID3v1GenreCount + 2);
  EXPECT_TRUE(InLocaleOrder(list));
  EXPECT_EQ(UserGenres(), (Names{"Романс", "Шансон"}));

  ASSERT_TRUE(SaveUserGenres());
  EXPECT_EQ(test::ReadWholeFile(GenresPath()), "\xEF\xBB\xBFРоманс\r\nШансон\r\n");
}

}  // namespace
}  // namespace bd
