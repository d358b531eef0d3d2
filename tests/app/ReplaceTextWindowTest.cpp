// The editor of the replacement tables: its list, its grid and the commands of its
// buttons, each written to the tables file at once.

#include "app/ReplaceTextWindow.h"

#include "base/UserInterface.h"
#include "operations/ReplaceTablesFile.h"
#include "operations/ReplaceText.h"

#include <deque>
#include <filesystem>

#include <gtest/gtest.h>

namespace bd {
namespace {

using Names = std::vector<std::string>;
using test::ReplaceTablesFile;

// Answers from a script and keeps a transcript of every box: "caption: text" for
// messages, "caption? text" for questions, "caption [prompt] initial" for input boxes.
class TTranscriptInterface final : public TUserInterface {
 public:
  // Construction makes this object the global interface and destruction clears it, so the fixture
  // member ui_ serves exactly for one test's lifetime.
  TTranscriptInterface() { SetUserInterface(this); }
  ~TTranscriptInterface() override { SetUserInterface(nullptr); }

  void ShowMessage(std::string_view text, std::string_view caption, TMessageKind) override {
    Transcript.push_back(std::string(caption) + ": " + std::string(text));
  }
  // Each question is recorded, then answered from Answers; with the script used up the answer is
  // "no".
  bool Ask(std::string_view text, std::string_view caption) override {
    Transcript.push_back(std::string(caption) + "? " + std::string(text));
    return Next(Answers, false);
  }
  // With Inputs used up the box behaves as cancelled and returns no value.
  std::optional<std::string> InputBox(std::string_view caption, std::string_view prompt,
                                      std::string_view initial) override {
    Transcript.push_back(std::string(caption) + " [" + std::string(prompt) + "] " + std::string(initial));
    return Next(Inputs, std::optional<std::string>());
  }
  // The file and folder dialogs always come back empty, as if cancelled.
  std::vector<std::string> OpenFiles(std::string_view, std::string_view) override { return {}; }
  std::optional<std::string> SelectFolder(std::string_view) override { return {}; }
  std::optional<std::string> SaveFile(std::string_view, std::string_view, std::string_view,
                                      std::string_view) override {
    return {};
  }

  Names Transcript;
  std::deque<bool> Answers;
  std::deque<std::optional<std::string>> Inputs;

 private:
  // Next pops the front of the script, or returns the fallback when the script is empty, so an
  // unscripted box never fails the test by itself.
  template <typename T>
  static T Next(std::deque<T>& queue, T fallback) {
    if (queue.empty()) return fallback;
    T answer = queue.front();
    queue.pop_front();
    return answer;
  }
};

// The listener counts change notifications, so a test can see whether the list of tables was
// announced as changed; it is removed before the base TearDown runs.
class ReplaceTextWindow : public ReplaceTablesFile {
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
    // Writing the file before loading keeps the tables in memory and on disk the same at the start
    // of each test.
    dir_.WriteFile("ReplaceText.ini", tables);
    LoadReplaceTables();
  }

  TTranscriptInterface ui_;
  int notifications_ = 0;

 private:
  size_t listener_ = 0;
};

// Names are sorted, so "А" comes first although "Б" is written first; rows keep their quotes as
// stored. An empty table is not editable until a row is added, and an index past the end selects
// nothing and shows no rows.
TEST_F(ReplaceTextWindow, SelectingATableShowsItsPairsAsStored) {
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

// The clash is reported after the input box; both tables, the file's bytes and the unsaved edit of
// row 0 stay as they were, and no notification is sent.
TEST_F(ReplaceTextWindow, RenamingToAnExistingNameIsAnErrorAndChangesNothing) {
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

// Of the four inputs only the last renames: a cancel, the same name and a blank name change
// nothing. " Новая " is trimmed, the rowless pair added by AddRow is dropped, and the edited "c=e"
// is stored under the new name.
TEST_F(ReplaceTextWindow, RenamingStoresTheRowsAsTheyStandUnderTheNewName) {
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

// A "no" answer leaves the file, the list and the count as they were; a "yes" removes the table
// and clears the selection.
TEST_F(ReplaceTextWindow, DeletingATableAsksFirst) {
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

// The inputs are a cancel, " А " (trimmed and added), "Б" (taken) and "a=b" (holds '='). The
// selection stays on "Б", which moves to index 1 because "А" sorts first.
TEST_F(ReplaceTextWindow, AddingATableSavesItEmptyAndKeepsTheSelection) {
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

// Rows with a blank search or blank replacement are dropped; for the duplicate "feat." the later
// value wins in the first one's place, and ";" is stored quoted. Trace: "a; feat. b bonus" becomes
// "a, featuring b" once ";", "feat." and " bonus" are replaced.
TEST_F(ReplaceTextWindow, SavingDropsBlankRowsAndKeepsWhatReadsBack) {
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
  // With every row blank on one side, all three are dropped, yet the section itself is kept in the
  // file.
  again.SetRow(0, {"", ""});
  again.SetRow(1, {"x", ""});
  again.SetRow(2, {"", "y"});
  again.SaveChanges();
  EXPECT_TRUE(again.Rows().empty());
  EXPECT_TRUE(Reread(TablesPath()).SectionExists("T"));
  EXPECT_TRUE(Reread(TablesPath()).ReadSection("T").empty());
}

// The question names the row's search text; the first answer "no" keeps both pairs, the second
// removes "a", and the rows are then reloaded from the file, losing the unsaved edit of "c".
TEST_F(ReplaceTextWindow, DeletingAPairAsksWithItsSearchText) {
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

// Removing the folder makes the write fail, which is reported by one error naming the tables file.
TEST_F(ReplaceTextWindow, AFailedWriteIsReported) {
  Given("[T]\na=b\n");
  TfReplaceText editor(0);
  std::filesystem::remove_all(dir_.Path());
  editor.SaveChanges();
  EXPECT_EQ(ui_.Transcript, Names{"Ошибка: Не удалось сохранить ReplaceText.ini"});
}

}  // namespace
}  // namespace bd
