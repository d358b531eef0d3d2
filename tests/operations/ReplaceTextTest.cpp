#include "operations/ReplaceText.h"
#include "operations/ReplaceTextEditor.h"

#include "TestSupport.h"
#include "base/BrevantDurovaConfig.h"
#include "base/UserInterface.h"

#include <deque>
#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

using Names = std::vector<std::string>;

// A settings folder of its own, so that the tables file is the test's.
class ReplaceTablesFile : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadSettings({dir_.Path().string(), "", dir_ / "settings.ini"});
    ReplaceTables().LoadFromText("");
  }
  void TearDown() override { ReplaceTables().LoadFromText(""); }

  std::string TablesPath() const { return dir_ / "ReplaceText.ini"; }
  // What the tables file holds when it is read again.
  static TIniFile Reread(const std::string& path) {
    TIniFile file(TNameCase::Sensitive);
    file.LoadFromFile(path);
    return file;
  }

  test::TTempDir dir_;
};

struct TApplyCase {
  const char* Name;
  const char* Table;  // the lines of section [T]
  const char* Text;
  const char* Expected;
};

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
    ReplaceTables().LoadFromText(std::string("[T]\n") + c.Table + "\n[Other]\nA=Z\n");
    EXPECT_EQ(ApplyReplaceTable(c.Text, "T"), c.Expected) << c.Name;
  }
}

TEST_F(ReplaceTablesFile, MissingTableOrOtherCaseOfItsNameLeavesTheText) {
  ReplaceTables().LoadFromText("[Clean]\na=b\n[Empty]\n");
  EXPECT_EQ(ApplyReplaceTable("aaa", "Nothing"), "aaa");
  EXPECT_EQ(ApplyReplaceTable("aaa", "clean"), "aaa");  // names are case-sensitive
  EXPECT_EQ(ApplyReplaceTable("aaa", "Empty"), "aaa");
  EXPECT_EQ(ApplyReplaceTable("aaa", "Clean"), "bbb");
}

TEST_F(ReplaceTablesFile, NamesInLocaleOrderIgnoringCase) {
  ReplaceTables().LoadFromText("[бета]\n[Гамма]\n[Альфа]\n[Бета2]\n[альфа2]\n");
  EXPECT_EQ(ReplaceTableNames(), (Names{"Альфа", "альфа2", "бета", "Бета2", "Гамма"}));
}

TEST_F(ReplaceTablesFile, LoadAndSaveUseTheSettingsFolder) {
  dir_.WriteFile("ReplaceText.ini", "\xEF\xBB\xBF; мои замены\r\n[Чистка]\r\n \" _\" = \" \" \r\n[Пустая]\r\n");
  LoadReplaceTables();
  EXPECT_EQ(ReplaceTableNames(), (Names{"Пустая", "Чистка"}));
  EXPECT_EQ(ApplyReplaceTable("a _b", "Чистка"), "a b");

  ReplaceTables().WriteString("Пустая", "x", "y");
  ASSERT_TRUE(SaveReplaceTables());
  ReplaceTables().LoadFromText("");
  LoadReplaceTables();
  EXPECT_EQ(ReplaceTables().ReadSection("Пустая"), Names{"x"});
  EXPECT_EQ(ReplaceTables().ReadString("Чистка", "\" _\"", ""), "\" \"");

  std::filesystem::remove(TablesPath());
  LoadReplaceTables();
  EXPECT_TRUE(ReplaceTableNames().empty());
}

TEST(FactoryReplaceTables, ComeWithANewSettingsFolderAndDoWhatTheirNamesSay) {
  test::TTempDir dir;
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
  EXPECT_EQ(ReplaceTableNames().size(), std::size(cases));
  for (const auto& c : cases) EXPECT_EQ(ApplyReplaceTable(c.Text, c.Table), c.Expected) << c.Table;
  ReplaceTables().LoadFromText("");
}

TEST_F(ReplaceTablesFile, CheckedTablesApplyInNameOrderWhateverTheCheckingOrder) {
  // "b" then "a" gives "c"; "a" then "b" would leave "b".
  ReplaceTables().LoadFromText("[Второй]\na=b\n[Первый]\nb=c\n[Третий]\nc=d\n");
  TRegRep regRep;
  ASSERT_EQ(regRep.Names(), (Names{"Второй", "Первый", "Третий"}));
  int changes = 0;
  regRep.OnChange = [&] { ++changes; };
  EXPECT_TRUE(regRep.CheckByName("Первый"));
  EXPECT_TRUE(regRep.CheckByName("Второй"));
  EXPECT_FALSE(regRep.CheckByName("Четвёртый"));
  EXPECT_EQ(regRep.RepText("a b"), "c c");
  EXPECT_EQ(changes, 2);

  regRep.SetRegIndex(2);
  EXPECT_EQ(regRep.Apply("a b ё"), "C C Ё");
  regRep.SetRegIndex(7);  // not a case choice
  EXPECT_EQ(regRep.RegIndex(), 2);
  EXPECT_EQ(changes, 3);

  regRep.UncheckAll();
  EXPECT_EQ(regRep.RepText("a"), "a");
  EXPECT_EQ(changes, 4);
}

TEST_F(ReplaceTablesFile, ReloadingTheNamesClearsEveryCheck) {
  ReplaceTables().LoadFromText("[B]\nx=y\n");
  TRegRep regRep;
  regRep.SetChecked(0, true);
  ReplaceTables().WriteString("A", "x", "z");
  bool changed = false;
  regRep.OnChange = [&] { changed = true; };
  regRep.UpdateReplaceText();
  EXPECT_TRUE(changed);
  EXPECT_EQ(regRep.Names(), (Names{"A", "B"}));
  EXPECT_FALSE(regRep.Checked(0));
  EXPECT_FALSE(regRep.Checked(1));
  EXPECT_EQ(regRep.RepText("x"), "x");
}

// --- the editor ---

// Answers from a script and keeps a transcript of every box: "caption: text" for
// messages, "caption? text" for questions, "caption [prompt] initial" for input boxes.
class TTranscriptInterface final : public TUserInterface {
 public:
  TTranscriptInterface() { SetUserInterface(this); }
  ~TTranscriptInterface() override { SetUserInterface(nullptr); }

  void ShowMessage(std::string_view text, std::string_view caption, TMessageKind) override {
    Transcript.push_back(std::string(caption) + ": " + std::string(text));
  }
  bool Ask(std::string_view text, std::string_view caption) override {
    Transcript.push_back(std::string(caption) + "? " + std::string(text));
    return Next(Answers, false);
  }
  std::optional<std::string> InputBox(std::string_view caption, std::string_view prompt,
                                      std::string_view initial) override {
    Transcript.push_back(std::string(caption) + " [" + std::string(prompt) + "] " + std::string(initial));
    return Next(Inputs, std::optional<std::string>());
  }
  std::vector<std::string> OpenFiles(std::string_view, std::string_view) override { return {}; }
  std::optional<std::string> SelectFolder(std::string_view) override { return {}; }

  Names Transcript;
  std::deque<bool> Answers;
  std::deque<std::optional<std::string>> Inputs;

 private:
  template <typename T>
  static T Next(std::deque<T>& queue, T fallback) {
    if (queue.empty()) return fallback;
    T answer = queue.front();
    queue.pop_front();
    return answer;
  }
};

class ReplaceTextEditor : public ReplaceTablesFile {
 protected:
  void SetUp() override {
    ReplaceTablesFile::SetUp();
    listener_ = AddReplaceTablesListener([this] { ++notifications_; });
  }
  void TearDown() override {
    RemoveReplaceTablesListener(listener_);
    ReplaceTablesFile::TearDown();
  }
  // Tables in memory and in the file.
  void Given(const std::string& tables) {
    dir_.WriteFile("ReplaceText.ini", tables);
    LoadReplaceTables();
  }

  TTranscriptInterface ui_;
  int notifications_ = 0;

 private:
  size_t listener_ = 0;
};

TEST_F(ReplaceTextEditor, SelectingATableShowsItsPairsAsStored) {
  Given("[Б]\n\"  x\"=\"\"\nb=c\n[А]\n");
  TfReplaceText editor(1);
  EXPECT_EQ(editor.Names(), (Names{"А", "Б"}));
  EXPECT_EQ(editor.Rows(), (std::vector<TReplacePair>{{"\"  x\"", "\"\""}, {"b", "c"}}));
  EXPECT_TRUE(editor.GridEditable());

  editor.SelectTable(0);
  EXPECT_TRUE(editor.TableSelected());
  EXPECT_FALSE(editor.GridEditable());  // an empty table
  editor.AddRow();
  EXPECT_TRUE(editor.GridEditable());

  editor.SelectTable(5);
  EXPECT_FALSE(editor.TableSelected());
  EXPECT_TRUE(editor.Rows().empty());
}

TEST_F(ReplaceTextEditor, RenamingToAnExistingNameIsAnErrorAndChangesNothing) {
  Given("[Старая]\na=b\n[Другая]\nc=d\n");
  const std::string before = test::ReadWholeFile(TablesPath());
  TfReplaceText editor(1);
  ASSERT_EQ(editor.SelectedIndex(), 1);
  editor.SetRow(0, {"a", "edited"});
  ui_.Inputs = {"Другая"};
  editor.RenameTable();
  EXPECT_EQ(ui_.Transcript,
            (Names{"Переименовать [Имя] Старая", "Ошибка: Имя замены \"Другая\" уже существует"}));
  EXPECT_EQ(ReplaceTables().ReadString("Другая", "c", ""), "d");
  EXPECT_EQ(ReplaceTables().ReadString("Старая", "a", ""), "b");
  EXPECT_EQ(test::ReadWholeFile(TablesPath()), before);
  EXPECT_EQ(notifications_, 0);
}

TEST_F(ReplaceTextEditor, RenamingStoresTheRowsAsTheyStandUnderTheNewName) {
  Given("[Старая]\na=b\nc=d\n[Другая]\n");
  TfReplaceText editor(1);
  editor.SetRow(1, {"c", "e"});
  editor.AddRow();  // left without a search text
  ui_.Inputs = {std::nullopt, "Старая", "  ", " Новая "};
  for (int i = 0; i < 4; ++i) editor.RenameTable();  // cancelled, unchanged, blank, then renamed
  EXPECT_EQ(notifications_, 1);
  EXPECT_EQ(editor.Names(), (Names{"Другая", "Новая"}));
  EXPECT_EQ(editor.SelectedIndex(), 1);
  EXPECT_EQ(editor.Rows(), (std::vector<TReplacePair>{{"a", "b"}, {"c", "e"}}));
  const TIniFile file = Reread(TablesPath());
  EXPECT_FALSE(file.SectionExists("Старая"));
  EXPECT_EQ(file.ReadSection("Новая"), (Names{"a", "c"}));
  EXPECT_EQ(file.ReadString("Новая", "c", ""), "e");
}

TEST_F(ReplaceTextEditor, DeletingATableAsksFirst) {
  Given("[Чистка]\na=b\n[Другая]\n");
  TfReplaceText editor(1);
  ui_.Answers = {false};
  editor.DeleteTable();
  EXPECT_EQ(ui_.Transcript, Names{"Подтверждение? Вы действительно хотите удалить \"Чистка\""});
  EXPECT_TRUE(Reread(TablesPath()).SectionExists("Чистка"));
  EXPECT_EQ(editor.Names().size(), 2u);
  EXPECT_EQ(notifications_, 0);

  ui_.Answers = {true};
  editor.DeleteTable();
  EXPECT_EQ(editor.Names(), Names{"Другая"});
  EXPECT_FALSE(editor.TableSelected());
  EXPECT_TRUE(editor.Rows().empty());
  EXPECT_EQ(Reread(TablesPath()).ReadSections(), Names{"Другая"});
  EXPECT_EQ(notifications_, 1);
}

TEST_F(ReplaceTextEditor, AddingATableSavesItEmptyAndKeepsTheSelection) {
  Given("[Б]\nx=y\n");
  TfReplaceText editor(0);
  ui_.Inputs = {std::nullopt, " А ", "Б", "a=b"};
  for (int i = 0; i < 4; ++i) editor.AddTable();  // cancelled, added, existing, unstorable
  EXPECT_EQ(ui_.Transcript, (Names{"Новый [Имя] ", "Новый [Имя] ", "Новый [Имя] ",
                                   "Ошибка: Имя замены \"Б\" уже существует", "Новый [Имя] ",
                                   "Ошибка: Имя замены \"a=b\" не может содержать \"=\""}));
  EXPECT_EQ(notifications_, 1);
  EXPECT_EQ(editor.Names(), (Names{"А", "Б"}));
  EXPECT_EQ(editor.SelectedIndex(), 1);
  EXPECT_EQ(editor.Rows(), (std::vector<TReplacePair>{{"x", "y"}}));
  LoadReplaceTables();
  EXPECT_EQ(ReplaceTableNames(), (Names{"А", "Б"}));
  EXPECT_TRUE(ReplaceTables().ReadSection("А").empty());
}

TEST_F(ReplaceTextEditor, SavingDropsBlankRowsAndKeepsWhatReadsBack) {
  Given("[T]\nold=x\n");
  TfReplaceText editor(0);
  editor.SetRow(0, {"old", "  "});
  const std::vector<TReplacePair> typed = {
      {"  ", "lost"}, {"feat.", "ft."}, {"\" bonus\"", "\"\""}, {";", ","}, {"feat.", "featuring"}};
  for (const TReplacePair& pair : typed) {
    editor.AddRow();
    editor.SetRow(editor.Rows().size() - 1, pair);
  }
  editor.SaveChanges();
  EXPECT_EQ(notifications_, 0);  // the list of tables is the same
  EXPECT_EQ(editor.Rows(),
            (std::vector<TReplacePair>{{"feat.", "featuring"}, {"\" bonus\"", "\"\""}, {"\";\"", ","}}));
  LoadReplaceTables();
  EXPECT_EQ(ApplyReplaceTable("a; feat. b bonus", "T"), "a, featuring b");

  // With every row dropped the table stays, empty.
  TfReplaceText again(0);
  again.SetRow(0, {"", ""});
  again.SetRow(1, {"x", ""});
  again.SetRow(2, {"", "y"});
  again.SaveChanges();
  EXPECT_TRUE(again.Rows().empty());
  EXPECT_TRUE(Reread(TablesPath()).SectionExists("T"));
  EXPECT_TRUE(Reread(TablesPath()).ReadSection("T").empty());
}

TEST_F(ReplaceTextEditor, DeletingAPairAsksWithItsSearchText) {
  Given("[T]\na=b\nc=d\n");
  TfReplaceText editor(0);
  editor.SetRow(1, {"c", "unsaved"});
  ui_.Answers = {false, true};
  editor.DeleteRow(0);
  EXPECT_EQ(Reread(TablesPath()).ReadSection("T"), (Names{"a", "c"}));
  editor.DeleteRow(0);
  EXPECT_EQ(ui_.Transcript, (Names{"Подтверждение? Вы действительно хотите удалить \"a\"",
                                   "Подтверждение? Вы действительно хотите удалить \"a\""}));
  EXPECT_EQ(Reread(TablesPath()).ReadSection("T"), Names{"c"});
  EXPECT_EQ(editor.Rows(), (std::vector<TReplacePair>{{"c", "d"}}));  // reloaded: the edit is gone
}

TEST_F(ReplaceTextEditor, AFailedWriteIsReported) {
  Given("[T]\na=b\n");
  TfReplaceText editor(0);
  std::filesystem::remove_all(dir_.Path());
  editor.SaveChanges();
  EXPECT_EQ(ui_.Transcript, Names{"Ошибка: Не удалось сохранить ReplaceText.ini"});
}

}  // namespace
}  // namespace bd
