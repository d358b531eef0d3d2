// The editor of the replacement tables through its widgets: the list of tables, the
// grid of pairs, and what its buttons leave in the tables file.

#include "ScriptedUI.h"
#include "gui/ReplaceTextWindow.h"
#include "operations/ReplaceTablesFile.h"

#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

namespace bd::test {
namespace {

// Two tables: "Мусор", with a quoted key and an empty value, and "Альбомы".
class ReplaceTextGuiTest : public ReplaceTablesFile {
 protected:
  void SetUp() override {
    ReplaceTablesFile::SetUp();
    ReplaceTables().LoadFromText(
        "[Мусор]\n"
        "\" feat.\"=\"\"\n"
        "(Live)=\n"
        "[Альбомы]\n"
        "Vol.=Том\n");
  }

  // Both columns of each grid row, in row order.
  std::vector<std::pair<QString, QString>> GridRows(const ReplaceTextWindow& window) {
    std::vector<std::pair<QString, QString>> rows;
    for (int row = 0; row < window.Grid()->rowCount(); ++row)
      rows.emplace_back(window.Grid()->item(row, 0)->text(), window.Grid()->item(row, 1)->text());
    return rows;
  }

  TScriptedInterface ui;
};

// With no table chosen, only adding one is possible. "Альбомы" sorts before "Мусор", so row 1 is
// "Мусор", whose grid keeps the quotes as stored.
TEST_F(ReplaceTextGuiTest, ChosenTableShowsItsPairsAsStoredAndEnablesItsButtons) {
  TfReplaceText tables;
  ReplaceTextWindow window(tables);
  ASSERT_EQ(window.Tables()->count(), 2);
  EXPECT_EQ(window.Tables()->item(0)->text(), QStringLiteral("Альбомы")) << "sorted by name";
  for (QPushButton* button : {window.DeleteTableButton(), window.RenameTableButton(), window.AddRowButton(),
                              window.DeleteRowButton(), window.SaveChangesButton()})
    EXPECT_FALSE(button->isEnabled()) << button->text().toStdString() << ": no table chosen";
  EXPECT_TRUE(window.AddTableButton()->isEnabled());

  window.Tables()->setCurrentRow(1);
  using TRows = std::vector<std::pair<QString, QString>>;
  EXPECT_EQ(GridRows(window), (TRows{{QStringLiteral("\" feat.\""), QStringLiteral("\"\"")},
                                     {QStringLiteral("(Live)"), QString()}}))
      << "in file order, quotes included";
  EXPECT_TRUE(window.SaveChangesButton()->isEnabled());
  EXPECT_NE(window.Grid()->editTriggers(), QAbstractItemView::NoEditTriggers);
}

TEST_F(ReplaceTextGuiTest, SavedGridBecomesTheTableInTheFile) {
  // Index 1 of the sorted list chooses "Мусор".
  TfReplaceText tables(1);
  ReplaceTextWindow window(tables);
  window.Grid()->item(1, 1)->setText(QStringLiteral("(Концерт)"));
  window.AddRowButton()->click();
  ASSERT_EQ(window.Grid()->rowCount(), 3);
  // A row without a replacement is dropped on save, so the grid goes back to 2 rows.
  window.Grid()->item(2, 0)->setText(QStringLiteral("Remix"));  // no replacement: dropped
  window.SaveChangesButton()->click();

  const TIniFile stored = Reread(TablesPath());
  EXPECT_EQ(stored.ReadSection("Мусор"), (std::vector<std::string>{"\" feat.\"", "(Live)"}));
  EXPECT_EQ(stored.ReadString("Мусор", "(Live)", ""), "(Концерт)");
  EXPECT_EQ(window.Grid()->rowCount(), 2) << "the grid shows what was stored";
  // The quoted " feat." keeps its leading space and is replaced by nothing, so "Song feat. X
  // (Live)" becomes "Song X (Концерт)".
  EXPECT_EQ(ApplyReplaceTable("Song feat. X (Live)", "Мусор"), "Song X (Концерт)");
}

TEST_F(ReplaceTextGuiTest, RenamingOntoAnotherTableSaysSoAndChangesNothing) {
  // Index 0 chooses "Альбомы", which is then renamed onto the existing "Мусор".
  TfReplaceText tables(0);
  ReplaceTextWindow window(tables);
  ui.Inputs.push_back("Мусор");
  window.RenameTableButton()->click();

  ASSERT_EQ(ui.Messages.size(), 1u);
  EXPECT_EQ(ui.Messages.front().Text, "Имя замены \"Мусор\" уже существует");
  EXPECT_EQ(ui.Messages.front().Caption, "Ошибка");
  EXPECT_EQ(ReplaceTables().ReadString("Альбомы", "Vol.", ""), "Том");
  EXPECT_EQ(window.Tables()->currentItem()->text(), QStringLiteral("Альбомы"));
}

TEST_F(ReplaceTextGuiTest, DeletedTableLeavesTheListAndTheFileOnlyWhenConfirmed) {
  TfReplaceText tables(0);
  ReplaceTextWindow window(tables);
  // The first confirmation is refused, so nothing is deleted. The second is accepted, and
  // "Альбомы" leaves both the list and the file.
  ui.Answers.push_back(false);
  window.DeleteTableButton()->click();
  EXPECT_EQ(window.Tables()->count(), 2);

  ui.Answers.push_back(true);
  window.DeleteTableButton()->click();
  ASSERT_EQ(window.Tables()->count(), 1);
  EXPECT_EQ(window.Tables()->item(0)->text(), QStringLiteral("Мусор"));
  EXPECT_FALSE(Reread(TablesPath()).SectionExists("Альбомы"));
  EXPECT_FALSE(window.SaveChangesButton()->isEnabled()) << "no table chosen any more";
}

}  // namespace
}  // namespace bd::test
