#include "gui/ListViewTable.h"

#include "model/MetaData.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

bd::TListItem Row(std::string caption, int image, int data, std::vector<std::string> subItems = {}) {
  bd::TListItem row;
  row.Caption = std::move(caption);
  row.ImageIndex = image;
  row.Data = data;
  row.SubItems = std::move(subItems);
  return row;
}

std::vector<bool> CoreSelection(const bd::TListView& view) {
  std::vector<bool> selected;
  for (const bd::TListItem& row : view.Items()) selected.push_back(row.Selected);
  return selected;
}

std::vector<bool> ShownSelection(const ListViewTable& table) {
  std::vector<bool> selected;
  for (int row = 0; row < table.model()->rowCount(); ++row) selected.push_back(table.selectionModel()->isRowSelected(row));
  return selected;
}

class ListViewTableTest : public ::testing::Test {
 protected:
  bd::TListView view{{"Имя", "Номер", "Название"}};
  ListViewTable table{view};
  ListViewModel& model = table.Model();
  QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(ListViewTableTest, RowsAppendedByTheCoreArriveInOneBatch) {
  QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
  view.Add(Row("Rock", bd::liFolder, 0));
  view.Add(Row("01.mp3", 1, 1, {"1", "Звезда"}));
  view.Add(Row("02.mp3", 1, 2, {"2"}));
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 3; }));
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(inserted.count(), 1);

  EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), "01.mp3");
  EXPECT_EQ(model.data(model.index(1, 2), Qt::DisplayRole).toString(), "Звезда");
  EXPECT_EQ(model.data(model.index(2, 2), Qt::DisplayRole).toString(), "");  // a row with fewer texts
  EXPECT_FALSE(model.data(model.index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_FALSE(model.data(model.index(0, 1), Qt::DecorationRole).isValid());
  EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Название");

  view.UpdateTexts(1, "01.mp3", {"1", "Кукушка"});
  EXPECT_EQ(model.data(model.index(1, 2), Qt::DisplayRole).toString(), "Кукушка");
  view.SetColumnTitle(0, "Файл");
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Файл");

  view.Add(Row("03.mp3", 1, 3));
  view.Clear();  // drops the rows still waiting too
  EXPECT_EQ(model.rowCount(), 0);
  QTest::qWait(150);
  EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ListViewTableTest, SelectionIsTheSameOnBothSides) {
  for (const char* name : {"a", "b", "c", "d"}) view.Add(Row(name, 1, 1));
  QSignalSpy edited(&table, &ListViewTable::selectionEdited);

  // The core selects a row that is still waiting for its batch.
  view.Select(2, true);
  EXPECT_EQ(ShownSelection(table), (std::vector<bool>{false, false, true, false}));
  view.SelectOnly(0);
  EXPECT_EQ(ShownSelection(table), (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(edited.count(), 0);

  // The user extends it.
  table.selectionModel()->select(QItemSelection(model.index(2, 0), model.index(3, 2)),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(CoreSelection(view), (std::vector<bool>{true, false, true, true}));
  EXPECT_EQ(edited.count(), 1);
  table.selectionModel()->select(model.index(0, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  EXPECT_EQ(CoreSelection(view), (std::vector<bool>{false, false, true, true}));
}

TEST_F(ListViewTableTest, KeysOpenRowsAndGoBack) {
  for (const char* name : {"a", "b"}) view.Add(Row(name, bd::liFolder, 0));
  model.FlushPendingRows();
  QSignalSpy opened(&table, &ListViewTable::rowOpened);
  QSignalSpy back(&table, &ListViewTable::backRequested);

  view.MakeVisible(1);  // the current row follows
  QTest::keyClick(&table, Qt::Key_Return);
  QTest::keyClick(&table, Qt::Key_Enter);
  QTest::keyClick(&table, Qt::Key_Backspace);
  ASSERT_EQ(opened.count(), 2);
  EXPECT_EQ(opened[0][0].toInt(), 1);
  EXPECT_EQ(back.count(), 1);
}

}  // namespace
