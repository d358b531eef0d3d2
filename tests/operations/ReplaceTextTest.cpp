/*
 * These tests cover the replacement tables. A table is an INI section whose key=value pairs
 * rewrite text, and ApplyReplaceTable applies it by name. ReplaceTables() is one shared store, so
 * each test loads it from text or from ReplaceText.ini in the settings folder, and the fixture
 * empties it before and after. TRegRep builds a checkable list of the store's table names. It
 * applies the checked tables in name order, can then change letter case, and calls OnChange on
 * each change. The factory test loads the tables a new settings folder receives and tries each one
 * on a sample.
 */
#include "operations/ReplaceText.h"

#include "ReplaceTablesFile.h"
#include "TestSupport.h"
#include "base/BrevantDurovaConfig.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

using Names = std::vector<std::string>;
using test::ReplaceTablesFile;

// One table case: the lines go into section [T], and Expected is what applying T to Text gives.
struct TApplyCase {
  const char* Name;
  const char* Table;  // the lines of section [T]
  const char* Text;
  const char* Expected;
};

// Each pair works on the output of the pairs before it. A=B then B=C turns A into C, while the
// reverse order stops at B. A replacement is not searched again, so a=aa on "aa" gives "aaaa".
// Quotes keep blanks and a doubled quote stands for a quote. An unquoted pair is trimmed, and only
// the first "=" splits.
TEST_F(ReplaceTablesFile, PairsActInFileOrderOnTheRunningText) {
  const TApplyCase cases[] = {
      {"chain", "A=B\nB=C", "A", "C"},
      {"order matters", "B=C\nA=B", "A", "B"},
      {"empty replacement deletes", "feat.=\"\"", "Song feat. Guest", "Song  Guest"},
      {"quoted blank before the word", "\" live\"=\"\"", "Alive live", "Alive"},
      {"quotes keep trailing blanks", "\"-\"=\" - \"", "a-b", "a - b"},
      {"doubled quotes inside", "\"\"\"x\"\"\"=y", "say \"x\" and x", "say y and x"},
      {"exact letter case", "Rock=Рок", "Rock rock ROCK", "Рок rock ROCK"},
      {"Cyrillic", "Ё=Е\nёлка=ель", "Ёжик и ёлка", "Ежик и ель"},
      {"unquoted blanks are trimmed", "  a  =  b  ", "a a", "b b"},
      {"first = splits", "x=y=z", "x", "y=z"},
      {"lone quote stays", "\"=''", "say \"hi\"", "say ''hi''"},
      {"empty search text does nothing", "\"\"=z", "abc", "abc"},
      {"replacements are not rescanned", "a=aa", "aa", "aaaa"},
      {"comment lines are skipped", "; a=b\nc=d", "a c", "a d"},
  };
  for (const auto& c : cases) {
    // The [Other] section after T checks that applying T reads only its own section. Its A=Z would
    // change several results if it leaked in.
    ReplaceTables().LoadFromText(std::string("[T]\n") + c.Table + "\n[Other]\nA=Z\n");
    EXPECT_EQ(ApplyReplaceTable(c.Text, "T"), c.Expected) << c.Name;
  }
}

// A table applies only under its exact name. An unknown name, another letter case, or a table with
// no pairs returns the text unchanged.
TEST_F(ReplaceTablesFile, MissingTableOrOtherCaseOfItsNameLeavesTheText) {
  ReplaceTables().LoadFromText("[Clean]\na=b\n[Empty]\n");
  EXPECT_EQ(ApplyReplaceTable("aaa", "Nothing"), "aaa");
  EXPECT_EQ(ApplyReplaceTable("aaa", "clean"), "aaa");  // names are case-sensitive
  EXPECT_EQ(ApplyReplaceTable("aaa", "Empty"), "aaa");
  EXPECT_EQ(ApplyReplaceTable("aaa", "Clean"), "bbb");
}

// Sorting ignores letter case, so "Альфа" comes before "альфа2" and "бета" before "Бета2".
TEST_F(ReplaceTablesFile, NamesInLocaleOrderIgnoringCase) {
  ReplaceTables().LoadFromText("[бета]\n[Гамма]\n[Альфа]\n[Бета2]\n[альфа2]\n");
  EXPECT_EQ(ReplaceTableNames(), (Names{"Альфа", "альфа2", "бета", "Бета2", "Гамма"}));
}

TEST_F(ReplaceTablesFile, LoadAndSaveUseTheSettingsFolder) {
  // The file has a byte order mark, a comment line, CRLF, and a quoted key with blanks around it.
  dir_.WriteFile("ReplaceText.ini", "\xEF\xBB\xBF; мои замены\r\n[Чистка]\r\n \" _\" = \" \" \r\n[Пустая]\r\n");
  LoadReplaceTables();
  EXPECT_EQ(ReplaceTableNames(), (Names{"Пустая", "Чистка"}));
  EXPECT_EQ(ApplyReplaceTable("a _b", "Чистка"), "a b");

  ReplaceTables().WriteString("Пустая", "x", "y");
  // The store is emptied before it is loaded again, so the new pair can only come from the saved
  // file.
  ASSERT_TRUE(SaveReplaceTables());
  ReplaceTables().LoadFromText("");
  LoadReplaceTables();
  EXPECT_EQ(ReplaceTables().ReadSection("Пустая"), Names{"x"});
  EXPECT_EQ(ReplaceTables().ReadString("Чистка", "\" _\"", ""), "\" \"");

  // Loading with no tables file leaves no tables.
  std::filesystem::remove(TablesPath());
  LoadReplaceTables();
  EXPECT_TRUE(ReplaceTableNames().empty());
}

TEST(FactoryReplaceTables, ComeWithANewSettingsFolderAndDoWhatTheirNamesSay) {
  test::TTempDir dir;
  // /proc/self/exe gives the running executable's path, from which DefaultConfigLocations finds
  // the factory settings folder. The folder "new" does not exist yet.
  const std::string executable = std::filesystem::read_symlink("/proc/self/exe").string();
  LoadSettings({dir / "new", DefaultConfigLocations(executable).DefaultSettingsFolder, dir / "new/settings.ini"});
  LoadReplaceTables();
  struct {
    const char* Table;
    const char* Text;
    const char* Expected;
  } const cases[] = {
      {"Кавычки и тире", "«Мумий Тролль» — “Владивосток 2000”…", "\"Мумий Тролль\" - \"Владивосток 2000\"..."},
      {"Лишние пробелы", "a  b   c    d     e      f       g", "a b c d e f g"},
      {"Подчёркивания в пробелы", "01_Кино_-_Звезда", "01 Кино - Звезда"},
      {"HTML-символы", "Tom &amp; Jerry &quot;Live&quot; &lt;1&gt; a%20b &amp;amp;",
       "Tom & Jerry \"Live\" <1> a b &amp;"},
      {"Написание feat.", "Song (ft. Guest) Featuring X Soft. Feat. Y", "Song (feat. Guest) feat. X Soft. feat. Y"},
      {"Ё на Е", "Ёжик в тумане, ёлка", "Ежик в тумане, елка"},
  };
  // The count check makes sure every factory table has a case here.
  EXPECT_EQ(ReplaceTableNames().size(), std::size(cases));
  for (const auto& c : cases) EXPECT_EQ(ApplyReplaceTable(c.Text, c.Table), c.Expected) << c.Table;
  // Empties the shared store for later tests.
  ReplaceTables().LoadFromText("");
}

TEST_F(ReplaceTablesFile, CheckedTablesApplyInNameOrderWhateverTheCheckingOrder) {
  // "b" then "a" gives "c"; "a" then "b" would leave "b".
  ReplaceTables().LoadFromText("[Второй]\na=b\n[Первый]\nb=c\n[Третий]\nc=d\n");
  TRegRep regRep;
  // The names are taken from the store when TRegRep is built.
  ASSERT_EQ(regRep.Names(), (Names{"Второй", "Первый", "Третий"}));
  int changes = 0;
  regRep.OnChange = [&] { ++changes; };
  // Each successful check fires OnChange once. An unknown name returns false and fires nothing.
  EXPECT_TRUE(regRep.CheckByName("Первый"));
  EXPECT_TRUE(regRep.CheckByName("Второй"));
  EXPECT_FALSE(regRep.CheckByName("Четвёртый"));
  // Второй (a=b) runs before Первый (b=c): "a b" becomes "b b", then "c c". Третий is not checked.
  EXPECT_EQ(regRep.RepText("a b"), "c c");
  // Applying with RepText fires no change; only the two checks counted.
  EXPECT_EQ(changes, 2);

  regRep.SetRegIndex(2);
  // Case choice 2 raises the letters after the replacements: "c c ё" becomes "C C Ё". The change
  // of choice fires OnChange once.
  EXPECT_EQ(regRep.Apply("a b ё"), "C C Ё");
  regRep.SetRegIndex(7);  // not a case choice
  EXPECT_EQ(regRep.RegIndex(), 2);
  // The rejected index 7 fired nothing.
  EXPECT_EQ(changes, 3);

  regRep.UncheckAll();
  // With nothing checked the text passes unchanged, and clearing the checks fires one change.
  EXPECT_EQ(regRep.RepText("a"), "a");
  EXPECT_EQ(changes, 4);
}

TEST_F(ReplaceTablesFile, ReloadingTheNamesClearsEveryCheck) {
  ReplaceTables().LoadFromText("[B]\nx=y\n");
  TRegRep regRep;
  // Checks index 0, which is "B" while it is the only table. Adding "A" then moves "B" to index 1.
  regRep.SetChecked(0, true);
  ReplaceTables().WriteString("A", "x", "z");
  bool changed = false;
  regRep.OnChange = [&] { changed = true; };
  // Reloading the names clears every check and fires OnChange, so no table applies afterwards.
  regRep.UpdateReplaceText();
  EXPECT_TRUE(changed);
  EXPECT_EQ(regRep.Names(), (Names{"A", "B"}));
  EXPECT_FALSE(regRep.Checked(0));
  EXPECT_FALSE(regRep.Checked(1));
  EXPECT_EQ(regRep.RepText("x"), "x");
}

}  // namespace
}  // namespace bd
