/*
 * Adapts a core TListView to a Qt table model by acting as its observer. The row count Qt sees
 * lags the core through shownRows_. Inserts only start a single-shot timer, and FlushPendingRows
 * announces every row appended since. It runs on the timer's timeout and before a selection or
 * scroll notice is passed on. Resets, cell changes and header changes go out at once.
 */
#include "gui/ListViewModel.h"

#include "gui/ListImages.h"
#include "model/SongListView.h"

#include <algorithm>

namespace {
// Long enough to gather many rows, short enough to look immediate.
constexpr int kBatchMilliseconds = 100;

// The whole value, each of its lines on a line of its own.
QVariant ToolTipText(std::string_view text) {
  // No tooltip for an empty value.
  if (text.empty()) return {};
  QString lines = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // Windows and old Mac line ends both become newlines, so a\r\nb\rc gives three lines.
  return lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

}  // namespace

ListViewModel::ListViewModel(bd::TListView& view, QObject* parent)
    : QAbstractTableModel(parent),
      view_(view),
      shownRows_(view.Count()) {
  batchTimer_.setSingleShot(true);
  batchTimer_.setInterval(kBatchMilliseconds);
  connect(&batchTimer_, &QTimer::timeout, this, &ListViewModel::FlushPendingRows);
  // Registers for the core's notices. The destructor clears this so the core is not left pointing
  // at a destroyed model.
  view_.SetObserver(this);
}

ListViewModel::~ListViewModel() { view_.SetObserver(nullptr); }

void ListViewModel::FlushPendingRows() {
  batchTimer_.stop();
  // Nothing has been appended since the last flush or reset.
  if (shownRows_ >= view_.Count()) return;
  // Example: with 40 rows shown and 55 in the core, this inserts rows 40 to 54 in one call.
  beginInsertRows({}, shownRows_, view_.Count() - 1);
  shownRows_ = view_.Count();
  endInsertRows();
}

int ListViewModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownRows_; }

int ListViewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(view_.Columns().size());
}

QVariant ListViewModel::data(const QModelIndex& index, int role) const {
  // The core empties its rows before it tells of the reset.
  if (!checkIndex(index, CheckIndexOption::IndexIsValid) || index.row() >= view_.Count()) return {};
  const auto column = static_cast<size_t>(index.column());
  switch (role) {
    case Qt::DisplayRole:
      // Several values, or lines, stay on the row's one line.
      return QString::fromStdString(bd::OneLineText(view_.Cell(index.row(), column)));
    case Qt::ToolTipRole:
      return ToolTipText(view_.Cell(index.row(), column));
    case Qt::DecorationRole:
      // Only the first column carries the row's picture.
      return column == 0 ? ListImageIcon(view_.Item(index.row()).ImageIndex) : QVariant();
    default:
      return {};
  }
}

QVariant ListViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Vertical headers, other roles and out-of-range sections get Qt's default.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount())
    return QAbstractTableModel::headerData(section, orientation, role);
  return QString::fromStdString(view_.Columns()[static_cast<size_t>(section)]);
}

void ListViewModel::RowsReset() {
  batchTimer_.stop();
  beginResetModel();
  shownRows_ = view_.Count();
  endResetModel();
}

void ListViewModel::RowsInserted(int, int) {
  // The first insert of a burst starts the timer, and later ones do not restart it. Rows therefore
  // appear at most kBatchMilliseconds after the burst begins.
  if (!batchTimer_.isActive()) batchTimer_.start();
}

void ListViewModel::RowsChanged(int first, int last) {
  // Clamps to the shown rows, so change notices for rows still waiting for a flush are dropped.
  // Those rows show current data once they are inserted.
  last = std::min(last, shownRows_ - 1);
  if (first <= last) emit dataChanged(index(first, 0), index(last, columnCount() - 1));
}

void ListViewModel::ColumnsChanged() {
  if (columnCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void ListViewModel::SelectionChanged() {
  // Flushed first so the rows the core selected exist in the model before the table mirrors them.
  FlushPendingRows();
  emit coreSelectionChanged();
}

void ListViewModel::ScrollTo(int row) {
  FlushPendingRows();
  emit scrollRequested(row);
}
