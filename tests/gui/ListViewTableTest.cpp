/*
 * Checks the Qt table that mirrors a core list view. Rows added by the core wait and reach the
 * model together in one batch. Selection is kept the same in both directions, and the Return,
 * Enter and Backspace keys open rows or go back. Cells with several values are joined on one line,
 * with a tooltip only where the cell is too narrow. Every row kind has its own picture.
 * QAbstractItemModelTester watches the model in fatal mode, so any inconsistent model signal ends
 * the test.
 */
#include "gui/ListViewTable.h"

#include "gui/ListImages.h"
#include "model/MetaData.h"
#include "model/SongListView.h"

#include <QAbstractItemModelTester>
#include <QHelpEvent>
#include <QMap>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

// SubItems are the texts of the columns after the first, so a row given fewer of them leaves the
// remaining columns empty.
bd::TListItem Row(std::string caption, int image, int data, std::vector<std::string> subItems = {}) {
  bd::TListItem row;
  row.Caption = std::move(caption);
  row.ImageIndex = image;
  row.Data = data;
  row.SubItems.assign(subItems.begin(), subItems.end());
  return row;
}

// Selection as the core holds it: one flag per core row, in row order.
std::vector<bool> CoreSelection(const bd::TListView& view) {
  std::vector<bool> selected;
  for (const bd::TListItem& row : view.Items()) selected.push_back(row.Selected);
  return selected;
}

// Selection as Qt's selection model shows it: one flag per row the model currently has.
std::vector<bool> ShownSelection(const ListViewTable& table) {
  std::vector<bool> selected;
  for (int row = 0; row < table.model()->rowCount(); ++row) selected.push_back(table.selectionModel()->isRowSelected(row));
  return selected;
}

class ListViewTableTest : public ::testing::Test {
 protected:
  // Declared before the table, so the view is built first and destroyed last, after the table that
  // refers to it.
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
  // Right after Add the rows are only pending, so the model still counts zero.
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return model.rowCount() == 3; }));
  EXPECT_EQ(model.rowCount(), 3);
  // A single rowsInserted for all three rows shows they arrived as one batch.
  EXPECT_EQ(inserted.count(), 1);

  EXPECT_EQ(model.data(model.index(1, 0), Qt::DisplayRole).toString(), "01.mp3");
  EXPECT_EQ(model.data(model.index(1, 2), Qt::DisplayRole).toString(), "Звезда");
  EXPECT_EQ(model.data(model.index(2, 2), Qt::DisplayRole).toString(), "");  // a row with fewer texts
  // The folder row's image is the icon of column 0; other columns carry no decoration.
  EXPECT_FALSE(model.data(model.index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_FALSE(model.data(model.index(0, 1), Qt::DecorationRole).isValid());
  EXPECT_EQ(model.headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "Название");

  // Changing the texts of a row already in the model shows up at once, without waiting for a
  // batch.
  view.UpdateTexts(1, "01.mp3", {"1", "Кукушка"});
  EXPECT_EQ(model.data(model.index(1, 2), Qt::DisplayRole).toString(), "Кукушка");
  view.SetColumnTitle(0, "Файл");
  EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Файл");

  view.Add(Row("03.mp3", 1, 3));
  view.Clear();  // drops the rows still waiting too
  EXPECT_EQ(model.rowCount(), 0);
  // Waiting a while longer confirms the dropped row never arrives later.
  QTest::qWait(150);
  EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(ListViewTableTest, SelectionIsTheSameOnBothSides) {
  for (const char* name : {"a", "b", "c", "d"}) view.Add(Row(name, 1, 1));
  QSignalSpy edited(&table, &ListViewTable::selectionEdited);

  // The core selects a row that is still waiting for its batch.
  view.Select(2, true);
  // Four rows are shown although nothing was flushed, so a core selection first brings the waiting
  // rows into the model.
  EXPECT_EQ(ShownSelection(table), (std::vector<bool>{false, false, true, false}));
  view.SelectOnly(0);
  EXPECT_EQ(ShownSelection(table), (std::vector<bool>{true, false, false, false}));
  // Selections made by the core raise no selectionEdited; only the user's changes do.
  EXPECT_EQ(edited.count(), 0);

  // The user extends it.
  table.selectionModel()->select(QItemSelection(model.index(2, 0), model.index(3, 2)),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // The user's range covering rows 2 and 3 is added to row 0, and the core's flags follow it.
  EXPECT_EQ(CoreSelection(view), (std::vector<bool>{true, false, true, true}));
  EXPECT_EQ(edited.count(), 1);
  table.selectionModel()->select(model.index(0, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
  EXPECT_EQ(CoreSelection(view), (std::vector<bool>{false, false, true, true}));
}

TEST_F(ListViewTableTest, KeysOpenRowsAndGoBack) {
  for (const char* name : {"a", "b"}) view.Add(Row(name, bd::liFolder, 0));
  // Flushing puts both rows into the model, so the keys act on real rows.
  model.FlushPendingRows();
  QSignalSpy opened(&table, &ListViewTable::rowOpened);
  QSignalSpy back(&table, &ListViewTable::backRequested);

  view.MakeVisible(1);  // the current row follows
  QTest::keyClick(&table, Qt::Key_Return);
  QTest::keyClick(&table, Qt::Key_Enter);
  QTest::keyClick(&table, Qt::Key_Backspace);
  // Return and Enter each open the current row, which gives two rowOpened signals for row 1;
  // Backspace only asks to go back.
  ASSERT_EQ(opened.count(), 2);
  EXPECT_EQ(opened[0][0].toInt(), 1);
  EXPECT_EQ(back.count(), 1);
}

TEST_F(ListViewTableTest, SeveralValuesShowOnOneLineAndWholeInATooltip) {
  // Values joined by "\r\n" in one cell are shown separated by " / ", and the tooltip lists them
  // on separate lines.
  view.Add(Row("01.flac", 2, 1, {"1", "Кино\r\nАквариум\r\nДДТ"}));
  view.Add(Row("02.flac", 2, 2, {"2004-05-12T10:00:00", "Звезда"}));
  model.FlushPendingRows();
  const QModelIndex several = model.index(0, 2), longValue = model.index(1, 1), shortValue = model.index(0, 1);
  EXPECT_EQ(several.data(Qt::DisplayRole).toString(), "Кино / Аквариум / ДДТ");
  EXPECT_EQ(several.data(Qt::ToolTipRole).toString(), "Кино\nАквариум\nДДТ");
  EXPECT_EQ(longValue.data(Qt::ToolTipRole).toString(), "2004-05-12T10:00:00");
  EXPECT_FALSE(model.index(1, 6).data(Qt::ToolTipRole).isValid());  // no value, no tooltip

  // The tooltip comes where the cell does not show the whole value.
  table.setColumnWidth(1, 50);
  table.resize(700, 200);  // the last column takes the rest
  table.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
  // Hides any tooltip still shown and waits until it is gone. It then sends a tooltip help event
  // at the cell's centre and returns the text shown, or an empty string if no tooltip appeared.
  const auto tooltipAt = [&](const QModelIndex& index) {
    QToolTip::hideText();  // goes after a moment
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
    const QPoint at = table.visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, table.viewport()->mapToGlobal(at));
    QApplication::sendEvent(table.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
  };
  EXPECT_EQ(tooltipAt(several), "Кино\nАквариум\nДДТ");
  EXPECT_EQ(tooltipAt(longValue), "2004-05-12T10:00:00");
  // The value "1" fits in the 50-pixel column, so there is no tooltip.
  EXPECT_EQ(tooltipAt(shortValue), "");
  EXPECT_EQ(tooltipAt(model.index(1, 2)), "");  // "Звезда" fits
  EXPECT_EQ(tooltipAt(model.index(1, 0)), "");
  table.setColumnWidth(0, 60);  // the picture leaves too little room for the name
  EXPECT_EQ(tooltipAt(model.index(1, 0)), "02.flac");
  QToolTip::hideText();
}

// WCAG contrast ratio of two colours, 1 to 21.
double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of the picture have, among those fully opaque.
QColor MainColour(const QImage& image) {
  // Counts each colour among the fully opaque pixels only, so a transparent border or antialiased
  // edges cannot win.
  QMap<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) == 255) ++counts[image.pixel(x, y)];
  // Only a strictly greater count replaces the choice, so ties go to the lower colour value in map
  // order; an image with no opaque pixel yields black.
  QRgb most = 0;
  for (auto it = counts.begin(); it != counts.end(); ++it)
    if (it.value() > counts.value(most)) most = it.key();
  return QColor::fromRgb(most);
}

TEST(ListImages, EveryRowKindHasAPictureOfItsOwnThatASelectionDoesNotDim) {
  // Five fixed row kinds are listed first, followed by the picture of each audio format.
  std::vector<int> indexes{bd::liFolder, bd::liCueSheet, bd::liIPodTrack, bd::liCueTrack, bd::liAudioCDTrack};
  for (const bd::TSongFormat format :
       {bd::TSongFormat::Mp3, bd::TSongFormat::Flac, bd::TSongFormat::Ogg, bd::TSongFormat::Mp4, bd::TSongFormat::Ape,
        bd::TSongFormat::Wma, bd::TSongFormat::Wav})
    indexes.push_back(bd::ListImageOf(format));
  std::vector<QImage> images;
  for (const int index : indexes) {
    const QIcon icon = ListImageIcon(index);
    ASSERT_FALSE(icon.isNull()) << index;
    const QImage image = icon.pixmap(ListImageSize()).toImage();
    ASSERT_EQ(image.size(), ListImageSize()) << index;
    // The Selected-mode pixmap must equal the normal one, so a selected row does not tint its
    // picture.
    EXPECT_EQ(icon.pixmap(ListImageSize(), QIcon::Selected).toImage(), image) << index;
    // Each picture is compared with every earlier one, so no two listed kinds share a picture.
    for (size_t other = 0; other < images.size(); ++other)
      EXPECT_NE(images[other], image) << index << " looks like " << indexes[other];
    images.push_back(image);
  }
  // The badges carry white letters on a fill dark enough to read on any row.
  for (size_t i = 2; i < indexes.size(); ++i) EXPECT_GE(Contrast(MainColour(images[i]), Qt::white), 4.5) << indexes[i];
  // AIFF has no picture of its own and shows the WAV one.
  EXPECT_EQ(ListImageIcon(bd::ListImageOf(bd::TSongFormat::Aiff)).pixmap(ListImageSize()).toImage(),
            ListImageIcon(bd::ListImageOf(bd::TSongFormat::Wav)).pixmap(ListImageSize()).toImage());
}

}  // namespace
